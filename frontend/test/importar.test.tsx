// @vitest-environment jsdom
// The import dialog: "Importar" counts only a preview of the values now in the fields; a
// check that ends while its cancel is on the way adopts nothing, because the user has
// already said no.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { PilhaDialogos } from '../src/componentes/dialogos/PilhaDialogos';
import type { Store } from '../src/store/Store';
import { desmontar, montar } from './montar';
import { nativo } from './nativo';

let raiz: HTMLDivElement;
let loja: Store;

const dialogo = () => document.querySelector('[data-dialogo="importar"]');
const botao = (texto: string) =>
  [...(dialogo()?.querySelectorAll('button') ?? [])].find((b) => b.textContent?.trim() === texto) as HTMLButtonElement | undefined;

const campo = (rotulo: string) =>
  [...(dialogo()?.querySelectorAll('label') ?? [])].find((l) => l.textContent?.startsWith(rotulo))?.querySelector('input') as
    | HTMLInputElement
    | undefined;
const mensagem = () => dialogo()?.querySelector('.imp-mensagem, .caixa-erro')?.textContent ?? '';

beforeEach(async () => {
  nativo.reiniciar();
  raiz = await montar(<PilhaDialogos />, (l) => (loja = l));
  await vi.waitFor(() => expect(loja.s.ativa).toBeGreaterThan(0));
  // The tab in front holds a wheel, so an adoption would open a new tab.
  const id = loja.s.ativa;
  nativo.abas.get(id)!.wheel_len = 3;
  await act(() => loja.d({ tipo: 'snap', aba: id, snap: nativo.snapshot(id) }));
  await act(() =>
    loja.d({ tipo: 'matriz', matriz: { caminho: '/tmp/m.txt', info: { jogos: 3, k: 6, maior: 15, repetidos: 0, cabecalho: null } } }),
  );
  await vi.waitFor(() => expect(botao('Importar')?.disabled).toBe(false));
});

afterEach(() => desmontar(raiz));

describe('a prévia', () => {
  test('mudar Condição antes da resposta: nem a frase antiga nem "Importar" valem para os valores novos', async () => {
    expect(mensagem()).toBe('A matriz precisa garantir: frase.');
    nativo.segurar.add('preview_params');
    const m = campo('Condição')!;
    await act(() => {
      m.value = '6';
      m.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await vi.waitFor(() => expect(nativo.segurados.map((s) => s.cmd)).toContain('preview_params'));
    expect(botao('Importar')!.disabled).toBe(true);
    expect(mensagem()).not.toContain('frase');
    // Enter in a field obeys the same rule.
    await act(() => void m.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(nativo.contar('matriz_conferir')).toBe(0);
    await act(async () => {
      for (const s of nativo.segurados) s.soltar();
    });
    await vi.waitFor(() => expect(botao('Importar')!.disabled).toBe(false));
    const pedidos = nativo.chamadas.filter((c) => c.cmd === 'preview_params');
    expect(pedidos[pedidos.length - 1].args).toMatchObject({ p: { v: 15, k: 6, t: 4, m: 6 } });
  });
});

describe('a conferência', () => {
  beforeEach(async () => {
    nativo.segurar.add('matriz_conferir');
    await act(() => botao('Importar')!.click());
    await vi.waitFor(() => expect(dialogo()?.textContent).toContain('Conferindo a garantia…'));
  });

  const soltarConferencia = async () => {
    await vi.waitFor(() => expect(nativo.segurados.map((s) => s.cmd)).toContain('matriz_conferir'));
    await act(async () => {
      for (const s of nativo.segurados) s.soltar();
    });
  };

  test('Cancelar antes da resposta de uma conferência que passou: volta ao formulário e nada é adotado', async () => {
    await act(() => botao('Cancelar')!.click());
    expect(nativo.contar('matriz_cancelar')).toBe(1);
    await soltarConferencia();
    await vi.waitFor(() => expect(dialogo()?.querySelector('.imp-campos')).not.toBeNull());
    // The form that comes back takes the focus its busy frame had, so Enter submits again.
    await vi.waitFor(() => expect(document.activeElement?.closest('.imp-campo')?.textContent).toBe('Dezenas'));
    expect(dialogo()?.querySelector('.caixa-erro')).toBeNull();
    expect(nativo.contar('nova_aba')).toBe(0);
    expect(nativo.contar('matriz_adotar')).toBe(0);
    expect(loja.s.abas).toHaveLength(1);
  });

  test('sem Cancelar, a conferência que passou adota a matriz numa aba nova', async () => {
    await soltarConferencia();
    await vi.waitFor(() => expect(dialogo()).toBeNull());
    expect(nativo.contar('nova_aba')).toBe(1);
    expect(nativo.chamadas.find((c) => c.cmd === 'matriz_adotar')?.args).toMatchObject({ path: '/tmp/m.txt', p: { v: 15, k: 6, t: 4, m: 5 } });
    expect(loja.s.abas).toHaveLength(2);
    expect(loja.s.aviso?.texto).toMatch(/^Matriz importada: 3 jogos, garantia conferida\./);
  });
});
