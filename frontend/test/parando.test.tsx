// @vitest-environment jsdom
// The stopping dialog: it shows after 300 ms, leaves by itself once the run ends, and after
// 10 s offers a way out of the wait that leaves the run alone.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { App } from '../src/componentes/App';
import type { Store } from '../src/store/Store';
import { frente, snap } from './fixtures';
import { desmontar, montar } from './montar';

let raiz: HTMLDivElement;
let loja: Store;

const dialogo = () => document.querySelector('[data-dialogo="parando"]');
const saida = () =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === 'Esperar sem esta janela');

beforeEach(async () => {
  vi.useFakeTimers();
  raiz = await montar(<App />, (l) => (loja = l));
  await act(() => loja.d({ tipo: 'ativar', frente: frente(7, { running: true }) }));
  await act(() => loja.d({ tipo: 'empilhar', dialogo: 'parando' }));
});

afterEach(() => {
  desmontar(raiz);
  vi.useRealTimers();
});

test('aparece depois de 300 ms e oferece a saída só depois de 10 s, sem mexer no cálculo', async () => {
  expect(dialogo()?.textContent ?? '').not.toContain('Parando');
  await act(() => {
    vi.advanceTimersByTime(300);
  });
  expect(dialogo()?.textContent).toContain('Parando o cálculo…');
  expect(saida()).toBeUndefined();
  await act(() => {
    vi.advanceTimersByTime(9_700);
  });
  expect(saida()).toBeDefined();
  await act(() => saida()!.click());
  expect(loja.s.dialogos).toEqual([]);
  expect(loja.s.snap?.running).toBe(true);
});

test('sai sozinho quando o cálculo termina', async () => {
  await act(() => {
    vi.advanceTimersByTime(300);
  });
  await act(() => loja.d({ tipo: 'snap', aba: 7, snap: snap({ running: false }) }));
  expect(loja.s.dialogos).toEqual([]);
});
