// @vitest-environment jsdom
// The title bar's theme button under the "sistema" theme follows the desktop when it switches
// between light and dark: its tooltip names the other theme, and its first click goes there.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { BarraTitulo } from '../src/componentes/BarraTitulo';
import type { Store } from '../src/store/Store';
import { desmontar, montar } from './montar';
import { nativo } from './nativo';

// The desktop's colour preference, as the page's media query sees it.
const desktop = {
  escuro: false,
  ouvintes: new Set<(e: { matches: boolean }) => void>(),
  mudar(escuro: boolean) {
    this.escuro = escuro;
    for (const f of this.ouvintes) f({ matches: escuro });
  },
};

let raiz: HTMLDivElement;
let loja: Store;
const botao = () => raiz.querySelector('.titulo-tema') as HTMLButtonElement;

beforeEach(() => {
  nativo.reiniciar();
  desktop.ouvintes.clear();
  window.matchMedia = ((media: string) => ({
    media,
    get matches() {
      return desktop.escuro;
    },
    addEventListener: (_: string, f: (e: { matches: boolean }) => void) => desktop.ouvintes.add(f),
    removeEventListener: (_: string, f: (e: { matches: boolean }) => void) => desktop.ouvintes.delete(f),
  })) as unknown as typeof window.matchMedia;
});

afterEach(() => desmontar(raiz));

test.each([
  { antes: false, depois: true, dica: 'Mudar para tema claro', clique: 'claro', tema: 'light' },
  { antes: true, depois: false, dica: 'Mudar para tema escuro', clique: 'escuro', tema: 'dark' },
] as const)('o desktop passa de escuro=$antes a escuro=$depois: $dica, e o clique escolhe $clique', async (c) => {
  desktop.escuro = c.antes;
  raiz = await montar(<BarraTitulo />, (l) => (loja = l));
  expect(loja.s.tema).toBe('sistema');
  expect(botao().title).toBe(c.antes ? 'Mudar para tema claro' : 'Mudar para tema escuro');

  await act(() => desktop.mudar(c.depois));
  expect(botao().title).toBe(c.dica);
  expect(botao().getAttribute('aria-label')).toBe(c.dica);

  await act(() => botao().click());
  expect(loja.s.tema).toBe(c.clique);
  expect(document.documentElement.getAttribute('data-theme')).toBe(c.tema);
});
