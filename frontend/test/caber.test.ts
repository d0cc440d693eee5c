// @vitest-environment jsdom
// Texts shrunk until they fit their box: the sizes reached, and the page laid out once a step
// however many texts there are (a read of a width after a write forces a layout).
import { afterEach, describe, expect, test, vi } from 'vitest';
import { encolherAteCaber } from '../src/componentes/caber';

const BASE = 14;
const CAIXA = 40;

// A text of `n` characters, each 0.6 of the font size wide, in a box of CAIXA pixels; every
// write to its style and every read of a width goes to `registro`.
function texto(n: number, registro: string[]): HTMLElement {
  const el = document.createElement('span');
  const estilo = el.style;
  const tamanho = () => (estilo.fontSize ? parseFloat(estilo.fontSize) : BASE);
  Object.defineProperty(el, 'style', {
    value: new Proxy(estilo, {
      get(alvo, chave) {
        const v = Reflect.get(alvo, chave);
        if (chave === 'removeProperty' || chave === 'setProperty')
          return (...args: string[]) => {
            registro.push('w');
            return (v as (...a: string[]) => string).apply(alvo, args);
          };
        return typeof v === 'function' ? v.bind(alvo) : v;
      },
      set(alvo, chave, valor) {
        registro.push('w');
        return Reflect.set(alvo, chave, valor);
      },
    }),
  });
  Object.defineProperty(el, 'clientWidth', { get: () => (registro.push('r'), CAIXA) });
  Object.defineProperty(el, 'scrollWidth', { get: () => (registro.push('r'), Math.max(CAIXA, Math.ceil(n * 0.6 * tamanho()))) });
  return el;
}
const largura = (n: number, el: HTMLElement) => n * 0.6 * (el.style.fontSize ? parseFloat(el.style.fontSize) : BASE);
// Layouts: reads that come after a write.
const layouts = (registro: string[]) => registro.filter((op, i) => op === 'r' && registro.lastIndexOf('w', i) > registro.lastIndexOf('r', i - 1)).length;

afterEach(() => vi.restoreAllMocks());

describe('textos encolhidos até caber na caixa', () => {
  test.each([
    // characters, size drawn ('' = the style's own), whole text fits
    [4, '', true],
    [5, '13px', true],
    [6, '10.5px', true],
    [7, '9px', true],
    [12, '7px', false], // never under the smallest size, even when it does not fit
  ])('%i caracteres: %s', (n, tamanho, cabe) => {
    vi.spyOn(window, 'getComputedStyle').mockReturnValue({ fontSize: `${BASE}px` } as CSSStyleDeclaration);
    const el = texto(n, []);
    el.style.fontSize = '3px'; // a size left from a longer text before
    encolherAteCaber([el], 7);
    expect(el.style.fontSize).toBe(tamanho);
    expect(largura(n, el) <= CAIXA).toBe(cabe);
  });

  test('vinte e dois textos: três leiautes, não um por texto', () => {
    vi.spyOn(window, 'getComputedStyle').mockReturnValue({ fontSize: `${BASE}px` } as CSSStyleDeclaration);
    const registro: string[] = [];
    const els = Array.from({ length: 22 }, (_, i) => texto(4 + (i % 4), registro));
    encolherAteCaber(els, 7);
    expect(els.every((el, i) => largura(4 + (i % 4), el) <= CAIXA)).toBe(true);
    expect(layouts(registro)).toBeLessThanOrEqual(3);
  });
});
