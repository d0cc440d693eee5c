// The guarantee report dialog's pure parts: the progress line and the lines of the
// distribution of best hits.
import { fmtDecimal } from './formato';
import type { HitsResult, Inteiro } from './tipos';

/** done, total and the floored percentage shown while the report runs. */
export function progressoAcertos(
  prog: [Inteiro, Inteiro] | null,
  formacoes: Inteiro,
): { done: Inteiro; total: Inteiro; p: number } {
  const done = prog ? prog[0] : 0;
  const total = prog ? prog[1] : formacoes;
  const t = Number(total);
  const p = t === 0 ? 0 : Math.min(100, Math.floor((Number(done) / t) * 100));
  return { done, total, p };
}

export interface LinhaAcerto {
  h: number;
  rotulo: string;
  count: Inteiro;
  /** Share of all formations, two decimals and a decimal comma, then "%". */
  parte: string;
  /** Bar length, 0..1, relative to the largest count. */
  fracao: number;
  /** At least the guarantee t: drawn in the accent colour, else in the error colour. */
  garantido: boolean;
}

/** One line per best hit, from the highest down to 0. */
export function linhasAcertos(r: HitsResult, t: number): LinhaAcerto[] {
  const f = Number(r.formations);
  const maior = Math.max(1, ...r.dist.map(Number));
  const linhas: LinhaAcerto[] = [];
  for (let h = r.dist.length - 1; h >= 0; h--) {
    const c = Number(r.dist[h]);
    linhas.push({
      h,
      rotulo: h === 1 ? '1 acerto' : `${h} acertos`,
      count: r.dist[h],
      parte: `${fmtDecimal(f === 0 ? 0 : (c / f) * 100, 2)}%`,
      fracao: c / maior,
      garantido: h >= t,
    });
  }
  return linhas;
}
