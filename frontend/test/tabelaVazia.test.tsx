// @vitest-environment jsdom
// The results table of a tab without a wheel: while the tab runs its wheel is on its way and
// the table waits for it; stopped, it says how to make one.
import { act } from 'preact/test-utils';
import { afterEach, beforeAll, expect, test } from 'vitest';
import { App } from '../src/componentes/App';
import type { Store } from '../src/store/Store';
import { frente } from './fixtures';
import { desmontar, montar } from './montar';

let raiz: HTMLDivElement | null = null;
let loja: Store;

beforeAll(() => {
  // The document of the tests measures nothing.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

afterEach(() => {
  if (raiz) desmontar(raiz);
  raiz = null;
});

const vazia = () => document.querySelector('[data-dialogo="tabela"] .tab-vazia');

test.each([
  [true, 'Aguardando o fechamento…', true],
  [false, 'Ainda sem fechamento. Tecle F9 ou F8.', false],
])('rodando %s: "%s"', async (running, texto, animada) => {
  raiz = await montar(<App />, (l) => (loja = l));
  await act(() => loja.d({ tipo: 'ativar', frente: frente(7, { running, wheel_len: 0, best: running ? 14562 : null }) }));
  await act(() => loja.d({ tipo: 'abrir', dialogo: 'tabela' }));
  expect(vazia()?.textContent).toContain(texto);
  expect(vazia()?.querySelector('.anim-processo') !== null).toBe(animada);
});
