// @vitest-environment jsdom
// @vitest-environment-options {"url": "http://127.0.0.1:4321/?token=abc123"}
// The test host's transport: POST /cmd with the token, 200 answers, 409 error texts, other
// statuses as transport failures.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { emShell, invocar, transporte } from '../src/bridge';

const resposta = (status: number, texto: string) => Promise.resolve(new Response(texto, { status }));

afterEach(() => vi.restoreAllMocks());

describe('host de teste', () => {
  test('escolhe o host de teste pelo endereço e o token', () => {
    expect(transporte).toBe('teste');
    expect(emShell).toBe(true);
  });

  test.each<[number, string, unknown, string | null]>([
    [200, '[1,2]', [1, 2], null],
    [200, '18446744073709551615', 18446744073709551615n, null],
    [409, 'Nada para limpar agora.', null, 'Nada para limpar agora.'],
    [401, '', null, 'falha no transporte (401): clear'],
    [404, 'x', null, 'falha no transporte (404): clear'],
  ])('status %i', async (status, corpo, valor, erro) => {
    const fetch = vi.spyOn(globalThis, 'fetch').mockImplementation(() => resposta(status, corpo));
    const p = invocar('clear', { aba: 1 });
    if (erro) await expect(p).rejects.toThrow(erro);
    else expect(await p).toEqual(valor);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('/cmd');
    expect(init?.method).toBe('POST');
    expect((init?.headers as Record<string, string>)['X-Korvex-Token']).toBe('abc123');
    expect(JSON.parse(init?.body as string)).toEqual({ cmd: 'clear', args: '{"aba":1}' });
  });
});
