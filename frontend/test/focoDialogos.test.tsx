// @vitest-environment jsdom
// Keys and focus in dialogs that draw something above themselves or swap their content: the
// export dialog's number picker takes Tab alone, and the guarantee report's OK takes the
// focus when the result replaces the progress, so that Enter reaches it.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { ligarDialogos } from '../src/componentes/dialogos/ligacoes';
import { PilhaDialogos } from '../src/componentes/dialogos/PilhaDialogos';
import type { Store } from '../src/store/Store';
import { desmontar, montar } from './montar';
import { nativo } from './nativo';

let raiz: HTMLDivElement;
let loja: Store;

const dialogo = (id: string) => document.querySelector(`[data-dialogo="${id}"]`);
const botao = (dentro: ParentNode | null, texto: string) =>
  [...(dentro?.querySelectorAll('button') ?? [])].find((b) => b.textContent?.trim() === texto) as HTMLButtonElement | undefined;
const focado = () => (document.activeElement as HTMLElement | null)?.textContent?.trim();
// The two forms of Shift+Tab: Chromium names the key, WebKitGTK leaves it unidentified.
const SHIFT_TAB = {
  chromium: { key: 'Tab', code: 'Tab', shiftKey: true },
  webkit: { key: 'Unidentified', code: 'Tab', shiftKey: true },
};
const pressionar = (init: KeyboardEventInit) =>
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
  });

beforeEach(async () => {
  nativo.reiniciar();
  ligarDialogos();
  raiz = await montar(<PilhaDialogos />, (l) => (loja = l));
  await vi.waitFor(() => expect(loja.s.ativa).toBeGreaterThan(0));
  const id = loja.s.ativa;
  nativo.abas.get(id)!.wheel_len = 3;
  await act(() => loja.d({ tipo: 'snap', aba: id, snap: nativo.snapshot(id) }));
});

afterEach(() => desmontar(raiz));

describe('o seletor "Minhas dezenas" do Exportar', () => {
  const abrirSeletor = async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'exportar' }));
    await act(() => (dialogo('exportar')!.querySelector('[aria-label="Usar minhas dezenas"]') as HTMLElement).click());
    await act(() => botao(dialogo('exportar'), 'Escolher')!.click());
    const seletor = () => [...document.querySelectorAll('[role="dialog"]')].find((j) => j.getAttribute('aria-label') === 'Minhas dezenas');
    await vi.waitFor(() => expect(seletor()).toBeDefined());
    expect(focado()).toBe('OK');
    return seletor()!;
  };

  test.each(Object.entries(SHIFT_TAB))('Tab anda uma dezena por vez, e Shift+Tab (%s) volta uma', async (_forma, shiftTab) => {
    await abrirSeletor();
    await pressionar({ key: 'Tab', code: 'Tab' });
    expect(focado()).toBe('01');
    await pressionar({ key: 'Tab', code: 'Tab' });
    expect(focado()).toBe('02');
    await pressionar({ key: 'Tab', code: 'Tab' });
    expect(focado()).toBe('03');
    await pressionar(shiftTab);
    expect(focado()).toBe('02');
  });

  test('Escape fecha só o seletor, e o Exportar volta a ter as teclas', async () => {
    await abrirSeletor();
    await pressionar({ key: 'Escape', code: 'Escape' });
    expect(document.querySelector('[aria-label="Minhas dezenas"]')).toBeNull();
    expect(loja.s.dialogos).toEqual(['exportar']);
    expect(dialogo('exportar')!.contains(document.activeElement)).toBe(true);
    await pressionar({ key: 'Escape', code: 'Escape' });
    expect(loja.s.dialogos).toEqual([]);
  });
});

test('Acertos: quando o resultado substitui o progresso, o OK fica com o foco', async () => {
  nativo.segurar.add('hits');
  await act(() => loja.d({ tipo: 'abrir', dialogo: 'acertos' }));
  await vi.waitFor(() => expect(dialogo('acertos')?.textContent).toContain('Varrendo formações…'));
  expect(focado()).toBe('Cancelar');
  await vi.waitFor(() => expect(nativo.segurados.map((s) => s.cmd)).toContain('hits'));
  await act(async () => {
    for (const s of nativo.segurados) s.soltar();
  });
  await vi.waitFor(() => expect(dialogo('acertos')?.textContent).toContain('Melhor acerto:'));
  await vi.waitFor(() => expect(focado()).toBe('OK'));
  expect(dialogo('acertos')!.contains(document.activeElement)).toBe(true);
});
