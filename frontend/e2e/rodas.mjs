// Wheels for the dialog and table journeys: wheel files written by the journey itself, read,
// checked and adopted through the matrix commands, as the import dialog would.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openTabs, waitUntil } from './harness.mjs';

const dd = (n) => String(n).padStart(2, '0');

/** Every k-subset of 1..v in lexicographic order, one line each ("01 02 03 ..."). */
export function todosOsSubconjuntos(v, k) {
  const linhas = [];
  const c = Array.from({ length: k }, (_, i) => i + 1);
  for (;;) {
    linhas.push(c.map(dd).join(' '));
    let i = k - 1;
    while (i >= 0 && c[i] === v - k + i + 1) i--;
    if (i < 0) break;
    c[i]++;
    for (let j = i + 1; j < k; j++) c[j] = c[j - 1] + 1;
  }
  return linhas;
}

/** Lexicographic ordinal (from 1) of a game among the k-subsets of 1..v, exact as a BigInt. */
export function ordinal(v, jogo) {
  const binom = (n, r) => {
    if (r < 0 || r > n) return 0n;
    let x = 1n;
    for (let i = 0; i < r; i++) x = (x * BigInt(n - i)) / BigInt(i + 1);
    return x;
  };
  const k = jogo.length;
  // Mirror the game and take its colex rank, as the table's ordinal is defined.
  const espelho = jogo.map((n) => v - n).sort((a, b) => a - b);
  let r = 0n;
  espelho.forEach((c, j) => {
    r += binom(c, j + 1);
  });
  return binom(v, k) - r;
}

/** Writes a wheel file into the journey's documents folder. */
export function escreverRoda(host, nome, linhas, cabecalho) {
  const caminho = join(host.documents, nome);
  writeFileSync(caminho, (cabecalho ? cabecalho + '\n' : '') + linhas.join('\n') + '\n');
  return caminho;
}

/** Reads, checks and adopts a wheel file into the tab in front of a fresh host. */
export async function importarRoda(host, caminho, p) {
  await host.command('matriz_ler', { path: caminho });
  await host.command('matriz_conferir', { path: caminho, p });
  const [{ aba }] = await openTabs(host, 1, 30_000);
  const n = await host.command('matriz_adotar', { aba, path: caminho, p });
  return { aba, n };
}

/** Runs a command until `ok` accepts its answer. */
export async function esperarComando(host, cmd, args, ok, what, limitMs = 30_000) {
  return waitUntil(async () => {
    const r = await host.command(cmd, args);
    return ok(r) ? r : null;
  }, what, limitMs, 100);
}
