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

/** The page's own modules each file imports, as paths like the glob's keys. */
function importados(arquivo: string, fonte: string): string[] {
  const pasta = arquivo.slice(0, arquivo.lastIndexOf('/'));
  const out: string[] = [];
  for (const m of fonte.matchAll(/^\s*(?:import|export)\b[^'"]*?from\s+'(\.[^']+)'/gm)) {
    const partes = `${pasta}/${m[1]}`.split('/');
    const caminho: string[] = [];
    for (const p of partes) {
      if (p === '..' && caminho.length > 0 && caminho[caminho.length - 1] !== '..') caminho.pop();
      else if (p === '..') caminho.push(p);
      else if (p !== '.') caminho.push(p);
    }
    const base = caminho.join('/');
    const achado = [`${base}.ts`, `${base}.tsx`, `${base}/index.ts`].find((c) => c in fontes);
    if (achado) out.push(achado);
  }
  return out;
}

test('nenhum módulo da página importa outro que o importe de volta', () => {
  const grafo = new Map(Object.entries(fontes).map(([a, f]) => [a, importados(a, f)]));
  const ciclos: string[] = [];
  const estado = new Map<string, 'aberto' | 'feito'>();
  const pilha: string[] = [];
  const visitar = (a: string) => {
    estado.set(a, 'aberto');
    pilha.push(a);
    for (const b of grafo.get(a) ?? []) {
      if (estado.get(b) === 'aberto') ciclos.push([...pilha.slice(pilha.indexOf(b)), b].join(' -> '));
      else if (!estado.has(b)) visitar(b);
    }
    pilha.pop();
    estado.set(a, 'feito');
  };
  for (const a of grafo.keys()) if (!estado.has(a)) visitar(a);
  expect(ciclos).toEqual([]);
});
