// The tab bar's pure rules: the summary a tab shows, the rename result, and where a dragged
// tab lands.
import type { Inteiro } from './json';
import type { TabSnapshot, TabSummary } from './tipos';

export const MAX_NOME_ABA = 40;

/** Trimmed, first 40 characters; null (keep the old name) when nothing is left. */
export function nomeRenomeado(texto: string): string | null {
  const t = Array.from(texto.trim()).slice(0, MAX_NOME_ABA).join('').trim();
  return t === '' ? null : t;
}

export interface LinhaGuardada {
  linha: TabSummary;
  /** Refreshes in a row that missed this tab. */
  faltas: number;
}

/**
 * The summary rows the bar shows: a tab missing from one refresh (its lock was busy) keeps
 * its previous row once, so its running mark and size do not flicker.
 */
export function linhasVisiveis(
  antes: Map<number, LinhaGuardada>,
  resumo: TabSummary[],
  ids: number[],
): Map<number, LinhaGuardada> {
  const r = new Map<number, LinhaGuardada>();
  for (const id of ids) {
    const agora = resumo.find((x) => x.aba === id);
    if (agora) r.set(id, { linha: agora, faltas: 0 });
    else {
      const velha = antes.get(id);
      if (velha && velha.faltas < 1) r.set(id, { linha: velha.linha, faltas: velha.faltas + 1 });
    }
  }
  return r;
}

/** What a tab's label shows besides its name. */
export interface RotuloAba {
  rodando: boolean;
  fase: string;
  total: Inteiro;
}

/**
 * The tab in front reads the snapshot the main view shows (polled ten times as often as the
 * summaries), so its size in the bar is the size on the cards; the others their summary row.
 */
export function rotuloAba(linha: TabSummary | undefined, frente: TabSnapshot | null): RotuloAba | null {
  if (frente) return { rodando: frente.running, fase: frente.phase, total: frente.total };
  return linha ? { rodando: linha.running, fase: linha.phase, total: linha.total } : null;
}

/**
 * The index a dragged tab lands on. `esquerdas`/`larguras` are every tab's place in the list
 * when the drag began; `novaEsquerda` is the dragged tab's left edge now.
 */
export function indiceAlvo(esquerdas: number[], larguras: number[], origem: number, novaEsquerda: number): number {
  const w = larguras[origem];
  let alvo = origem;
  if (novaEsquerda > esquerdas[origem]) {
    for (let j = origem + 1; j < esquerdas.length; j++) {
      if (esquerdas[j] + larguras[j] / 2 < novaEsquerda + w) alvo = j;
      else break;
    }
  } else if (novaEsquerda < esquerdas[origem]) {
    for (let j = origem - 1; j >= 0; j--) {
      if (esquerdas[j] + larguras[j] / 2 > novaEsquerda) alvo = j;
      else break;
    }
  }
  return alvo;
}

/** The dragged tab's left edge, kept between the first tab's left and the last tab's right. */
export function limitarEsquerda(esquerdas: number[], larguras: number[], origem: number, esquerda: number): number {
  const n = esquerdas.length;
  const min = esquerdas[0];
  const max = esquerdas[n - 1] + larguras[n - 1] - larguras[origem];
  return Math.max(min, Math.min(max, esquerda));
}
