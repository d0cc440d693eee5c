// @vitest-environment jsdom
// The "Sistema" panel reads the machine once a second. Hidden whole under a dialog's frame it
// keeps the readings without drawing them; shown again, it draws the newest at once.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { PainelSistema } from '../src/componentes/vista/PainelSistema';
import type { Store } from '../src/store/Store';
import { desmontar, montar } from './montar';
import { nativo } from './nativo';

let raiz: HTMLDivElement;
let loja: Store;
let quadro: HTMLDivElement;
const caixaOriginal = HTMLElement.prototype.getBoundingClientRect;

/** jsdom lays nothing out: the panel and the frame get the boxes of the real window. */
function caixas(quadroCobre: () => boolean) {
  HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
    const [l, t, r, b] = this.classList.contains('janela')
      ? quadroCobre()
        ? [321, 137, 1279, 863]
        : [700, 300, 1100, 600]
      : this.classList.contains('painel-sistema')
        ? [420, 530, 675, 850]
        : [0, 0, 0, 0];
    return { left: l, top: t, right: r, bottom: b, x: l, y: t, width: r - l, height: b - t, toJSON: () => ({}) } as DOMRect;
  };
}
const cpu = () => document.querySelector('.carga-valor')?.textContent;
const segundo = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(1000);
  });

let cobre = false;
beforeEach(async () => {
  vi.useFakeTimers();
  nativo.reiniciar();
  cobre = false;
  caixas(() => cobre);
  quadro = document.createElement('div');
  document.body.appendChild(quadro);
  raiz = await montar(<PainelSistema />, (l) => (loja = l));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
});

afterEach(() => {
  desmontar(raiz);
  quadro.remove();
  HTMLElement.prototype.getBoundingClientRect = caixaOriginal;
  vi.useRealTimers();
});

test('sob a tabela o painel guarda as leituras sem desenhá-las, e ao fechá-la desenha a última', async () => {
  await segundo();
  expect(cpu()).toBe(`${nativo.leituras}%`);
  const antes = cpu();

  // A dialog's frame over the whole panel: readings go on, the panel stays as it was.
  quadro.className = 'janela';
  cobre = true;
  const lidas = nativo.leituras;
  await segundo();
  await segundo();
  expect(nativo.leituras).toBeGreaterThan(lidas);
  expect(cpu()).toBe(antes);

  // The dialog closes (the store changes): the newest reading is drawn at once.
  quadro.className = '';
  await act(() => loja.d({ tipo: 'painel', painel: loja.s.painel === 'dezenas' ? 'evolucao' : 'dezenas' }));
  expect(cpu()).toBe(`${nativo.leituras}%`);
});

test('um diálogo que deixa parte do painel à vista não o faz esperar', async () => {
  quadro.className = 'janela';
  cobre = false;
  await segundo();
  await segundo();
  expect(cpu()).toBe(`${nativo.leituras}%`);
});
