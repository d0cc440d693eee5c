// Rules every source file of the page keeps: text from outside (tab names, paths, error
// texts, release notes) reaches the screen as text only, numbers, dates and times are
// formatted by our own helpers so that WebKitGTK and Chromium show the same text, and key
// names are read through `nomeTecla` so that both engines act alike.
import { expect, test } from 'vitest';

const fontes = import.meta.glob('../src/**/*.{ts,tsx}', { query: '?raw', import: 'default', eager: true }) as Record<string, string>;

function quebram(regra: RegExp): string[] {
  return Object.entries(fontes)
    .filter(([, f]) => regra.test(f))
    .map(([a]) => a);
}

test('há fontes para olhar', () => expect(Object.keys(fontes).length).toBeGreaterThan(20));

test('nenhuma fonte monta marcação a partir de texto', () => {
  expect(quebram(/dangerouslySetInnerHTML|\.innerHTML\s*=|\.outerHTML\s*=|insertAdjacentHTML|document\.write/)).toEqual([]);
});

test('nenhuma fonte formata pelo Intl ou toLocale*', () => {
  expect(quebram(/\bIntl\.|\.toLocale(String|DateString|TimeString)\(/)).toEqual([]);
});

test('nenhuma fonte lê o nome da tecla fora de nomeTecla', () => {
  expect(quebram(/\.key\b/).filter((a) => !a.endsWith('/teclas.ts'))).toEqual([]);
});
