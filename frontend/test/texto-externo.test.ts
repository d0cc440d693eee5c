// Text from outside (tab names, paths, error texts, release notes) must reach the screen as
// text only: no source file of the page may build markup from strings.
import { expect, test } from 'vitest';

const fontes = import.meta.glob('../src/**/*.{ts,tsx}', { query: '?raw', import: 'default', eager: true }) as Record<string, string>;
const MARCACAO = /dangerouslySetInnerHTML|\.innerHTML\s*=|\.outerHTML\s*=|insertAdjacentHTML|document\.write/;

test('nenhuma fonte monta marcação a partir de texto', () => {
  expect(Object.keys(fontes).length).toBeGreaterThan(20);
  expect(Object.entries(fontes).filter(([, f]) => MARCACAO.test(f)).map(([a]) => a)).toEqual([]);
});
