// @vitest-environment jsdom
// The window transport: requests as {cmd, args-as-text}, answers parsed with exact integers,
// error texts, repeated answers, events (also those queued before the bridge loaded).
import { beforeAll, describe, expect, test, vi } from 'vitest';

const postMessage = vi.fn<(m: { cmd: string; args: string }) => Promise<unknown>>();
let ponte: typeof import('../src/bridge');
const vistos: unknown[] = [];

beforeAll(async () => {
  window.webkit = { messageHandlers: { korvex: { postMessage } } };
  window.__korvexEventos = [['aba-terminou', '{"aba":1,"snap":null}']];
  vi.resetModules();
  ponte = await import('../src/bridge');
});

describe('janela', () => {
  test('escolhe a janela', () => {
    expect(ponte.transporte).toBe('janela');
    expect(ponte.emShell).toBe(true);
  });

  test('pedido com args em texto; inteiros grandes exatos nos dois sentidos', async () => {
    postMessage.mockResolvedValueOnce('{"full_wheel":1832624140942590534,"v":64}');
    const r = await ponte.invocar('preview_params', { seed: 18446744073709551615n, p: { v: 64 } });
    expect(postMessage).toHaveBeenLastCalledWith({ cmd: 'preview_params', args: '{"seed":18446744073709551615,"p":{"v":64}}' });
    expect(r).toEqual({ full_wheel: 1832624140942590534n, v: 64 });
  });

  test.each<[string, unknown, string]>([
    ['Error', new Error('Esta aba já foi fechada.'), 'Esta aba já foi fechada.'],
    ['texto', 'Ação indisponível agora.', 'Ação indisponível agora.'],
    ['objeto com message', { message: 'Command x not found' }, 'Command x not found'],
  ])('falha como %s vira Error com o texto', async (_n, motivo, texto) => {
    postMessage.mockRejectedValueOnce(motivo);
    await expect(ponte.invocar('stop', { aba: 1 })).rejects.toThrow(texto);
  });

  test('resposta que não é texto é falha', async () => {
    postMessage.mockResolvedValueOnce({ a: 1 });
    await expect(ponte.invocar('snapshot', { aba: 9 })).rejects.toThrow('resposta inválida de snapshot');
  });

  test('a mesma resposta de um comando de consulta devolve o mesmo valor; outra, um novo', async () => {
    postMessage.mockResolvedValue('{"total":1}');
    const a = await ponte.invocar('snapshot', { aba: 1 });
    const b = await ponte.invocar('snapshot', { aba: 1 });
    const c = await ponte.invocar('snapshot', { aba: 2 });
    postMessage.mockResolvedValue('{"total":2}');
    const d = await ponte.invocar('snapshot', { aba: 1 });
    const e1 = await ponte.invocar('mark', { aba: 1 });
    const e2 = await ponte.invocar('mark', { aba: 1 });
    postMessage.mockReset();
    expect(b).toBe(a);
    expect(c).not.toBe(a);
    expect(d).toEqual({ total: 2 });
    expect(e2).not.toBe(e1);
  });

  test('eventos: os que chegaram antes de alguém ouvir vão ao primeiro assinante, em ordem', async () => {
    window.__korvexEvent!('update-progress', '{"done":1,"total":null}');
    window.__korvexEvent!('update-progress', '{"done":2,"total":null}');
    const fimA = ponte.assinar('aba-terminou', (p) => vistos.push(p));
    const fimU = ponte.assinar('update-progress', (p) => vistos.push(p));
    await Promise.resolve();
    window.__korvexEvent!('aba-terminou', '{"aba":2,"snap":{"wheel_len":18446744073709551615}}');
    window.__korvexEvent!('aba-terminou', 'não é JSON');
    fimA();
    fimU();
    window.__korvexEvent!('aba-terminou', '{"aba":3}');
    expect(vistos).toEqual([
      { aba: 1, snap: null },
      { done: 1, total: null },
      { done: 2, total: null },
      { aba: 2, snap: { wheel_len: 18446744073709551615n } },
    ]);
  });

  test('operações do shell pelo nome do protocolo', async () => {
    postMessage.mockResolvedValue('null');
    await ponte.shell.fundo(23, 25, 27);
    await ponte.shell.redimensionar('se');
    expect(postMessage.mock.calls.map((c) => c[0])).toEqual([
      { cmd: 'shell.window.set_background', args: '{"r":23,"g":25,"b":27,"a":255}' },
      { cmd: 'shell.window.start_resize', args: '{"edge":"se"}' },
    ]);
  });
});
