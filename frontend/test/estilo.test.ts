// Rules the style sheets keep as a whole: every corner is square. The spinner is a ring, not
// a box, and is the one round thing.
import { expect, test } from 'vitest';

const folhas = import.meta.glob('../src/estilo/*.css', { query: '?raw', import: 'default', eager: true }) as Record<string, string>;

/** Selectors of the rules that give a box a radius other than 0. */
function arredondados(): string[] {
  const achados: string[] = [];
  for (const css of Object.values(folhas)) {
    const semComentarios = css.replace(/\/\*[\s\S]*?\*\//g, '');
    for (const [, seletor, corpo] of semComentarios.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
      for (const [, valor] of corpo.matchAll(/border(?:-[a-z]+)*-radius\s*:\s*([^;]+)/g)) {
        if (!/^0(px)?$/.test(valor.trim())) achados.push(seletor.trim());
      }
    }
  }
  return achados;
}

test('há folhas de estilo para olhar', () => expect(Object.keys(folhas).length).toBeGreaterThan(5));

test('nenhum canto arredondado além do anel do spinner', () => {
  expect(arredondados()).toEqual(['.spinner']);
});

/**
 * Selectors of the rules that set scrollbar-color, or scrollbar-width to anything but none.
 * Either makes WebKit drop the element's ::-webkit-scrollbar rules and draw the system
 * theme's overlay bar instead, whose fade after every scroll redraws the window for seconds.
 */
function barrasDoTema(): string[] {
  const achados: string[] = [];
  for (const css of Object.values(folhas)) {
    const semComentarios = css.replace(/\/\*[\s\S]*?\*\//g, '');
    for (const [, seletor, corpo] of semComentarios.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
      for (const [, prop, valor] of corpo.matchAll(/(scrollbar-(?:width|color))\s*:\s*([^;]+)/g)) {
        if (prop === 'scrollbar-color' || valor.trim() !== 'none') achados.push(seletor.trim());
      }
    }
  }
  return achados;
}

test('as barras finas são desenhadas pela página, não pelo tema', () => {
  expect(barrasDoTema()).toEqual([]);
  const base = folhas['../src/estilo/base.css'];
  expect(base).toMatch(/\.fino::-webkit-scrollbar\s*\{[^}]*width:\s*6px/);
});
