// The main view's chart maths: load charts, the evolution chart's axes and lines, the
// numbers chart's summary, and the history's cells. Pure, so the tables can check them.
import { fmtContagem, fmtDecimal, fmtDuracaoMs, fmtLimite, fmtNumero } from './formato';
import type { Inteiro } from './json';
import type { EntradaHistorico } from './store/estado';
import type { Sample, TabSnapshot } from './tipos';

export function num(n: Inteiro | null | undefined): number {
  if (n === null || n === undefined) return 0;
  return typeof n === 'bigint' ? Number(n) : n;
}

// ---- load charts (200 x 50) ----------------------------------------------------------------

export const CARGA_L = 200;
export const CARGA_A = 50;
export const MAX_LEITURAS = 60;

/** Points of the last readings: the newest at the right edge; none with fewer than two. */
export function pontosCarga(valores: number[], topo: number): [number, number][] {
  const v = valores.slice(-MAX_LEITURAS);
  const c = v.length;
  if (c < 2 || !(topo > 0)) return [];
  return v.map((x, i) => [((MAX_LEITURAS - c + i) / (MAX_LEITURAS - 1)) * CARGA_L, CARGA_A - (Math.min(x, topo) / topo) * CARGA_A]);
}

const MB = 1024 ** 2;
/** The memory chart's top: the largest of 64 MB and every reading, times 1.25. */
export function topoMemoria(leituras: number[]): number {
  return Math.max(64 * MB, ...leituras) * 1.25;
}

export function caminhoLinha(p: [number, number][]): string {
  return p.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${x.toFixed(2)} ${y.toFixed(2)}`).join('');
}

export function caminhoArea(p: [number, number][], base: number): string {
  if (p.length === 0) return '';
  return `${caminhoLinha(p)}L${p[p.length - 1][0].toFixed(2)} ${base}L${p[0][0].toFixed(2)} ${base}Z`;
}

// ---- evolution chart (700 x 160) -------------------------------------------------------------

export const EVO_L = 700;
export const EVO_A = 160;
const PASSOS = [5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 20000, 50000];

/** The value axis: step and top from the largest value k. */
export function escalaValor(k: number): { passo: number; topo: number } {
  const passo = PASSOS.find((p) => k / p <= 5) ?? Math.ceil(k / 5);
  return { passo, topo: Math.ceil((k * 1.05) / passo) * passo };
}

export interface Evolucao {
  pontos: Sample[];
  p: number;
  v: number;
  passo: number;
  topo: number;
  total: [number, number][];
  melhor: [number, number][];
  /** x of the current time while running. */
  agora: number | null;
  /** Right edge of the construction span, or null. */
  construcao: number | null;
  linhas: { y: number; valor: number }[];
  tempos: { x: number; ms: number }[];
}

/** Everything the evolution chart draws, or null when there are fewer than two points. */
/**
 * The samples, ending at the snapshot's moment while the run publishes: samples come once a
 * second and the snapshot ten times, and the line must end at the total the cards show.
 * Samples fetched after the snapshot are left for the next one. The point carries the
 * snapshot's best only once the run has one of its own (before that the snapshot's best is
 * the tab's previous wheel).
 */
export function pontosComAgora(snap: TabSnapshot, samples: Sample[]): Sample[] {
  if (!snap.running || snap.phase === 'Preparando') return samples;
  const antes = samples.filter((s) => s.t_ms < snap.elapsed_ms);
  const ultimo = antes.length > 0 ? antes[antes.length - 1] : null;
  const best = ultimo && ultimo.best !== null && ultimo.best !== undefined ? snap.best : null;
  return [...antes, { t_ms: snap.elapsed_ms, total: snap.total, best, uncovered: snap.uncovered }];
}

export function evolucao(snap: TabSnapshot, samples: Sample[], desde: number): Evolucao | null {
  const pontos = pontosComAgora(snap, samples).filter((s) => s.t_ms >= desde);
  if (pontos.length < 2) return null;
  const o = snap.options;
  const p = pontos[0].t_ms;
  // Every run stops at the limit at the latest. The annealing runs until it; a rule run
  // mostly ends on its own well before, so once it has ended its own samples are the axis.
  const regra = snap.mode === 'Regra do Olvadra' || snap.mode === 'Regra sobre a matriz';
  const limite = o.auto_stop && (snap.running || !regra) ? num(o.time_limit_secs) * 1000 : 0;
  const v = Math.max(limite, pontos[pontos.length - 1].t_ms, snap.running ? snap.elapsed_ms : 0, p + 1000);
  const k = Math.max(num(snap.max_total), ...pontos.map((s) => num(s.total)), 5);
  const { passo, topo } = escalaValor(k);
  const x = (t: number) => ((t - p) / (v - p)) * EVO_L;
  const y = (val: number) => EVO_A - (val / topo) * EVO_A;
  const total = pontos.map((s) => [x(s.t_ms), y(num(s.total))] as [number, number]);
  const melhor: [number, number][] = [];
  let menor = Infinity;
  for (const s of pontos) {
    if (s.best === null || s.best === undefined) continue;
    menor = Math.min(menor, num(s.best));
    melhor.push([x(s.t_ms), y(menor)]);
  }
  let construcao: number | null = null;
  if (desde === 0 && !snap.invalid) {
    const i = pontos.findIndex((s) => s.best !== null && s.best !== undefined);
    if (i >= 0 && i < pontos.length - 1) construcao = x(pontos[i].t_ms);
  }
  const linhas: { y: number; valor: number }[] = [];
  for (let val = 0; val <= topo; val += passo) linhas.push({ y: y(val), valor: val });
  const tempos = Array.from({ length: 7 }, (_, i) => ({ x: (i / 6) * EVO_L, ms: p + ((v - p) * i) / 6 }));
  return {
    pontos,
    p,
    v,
    passo,
    topo,
    total,
    melhor,
    agora: snap.running ? x(snap.elapsed_ms) : null,
    construcao,
    linhas,
    tempos,
  };
}

/** Text of the empty evolution box. */
export function textoEvolucaoVazia(snap: TabSnapshot, desde: number): { animar: boolean; texto: string } {
  if (snap.running) return { animar: true, texto: snap.phase === 'Preparando' ? 'Preparando o motor…' : 'Calculando…' };
  if (snap.best === null || snap.best === undefined) return { animar: false, texto: 'Ainda sem fechamento. Tecle F9 ou F8.' };
  if (desde !== 0) return { animar: false, texto: 'Gráfico reiniciado.' };
  return { animar: false, texto: 'Sem pontos para mostrar.' };
}

// ---- numbers chart ---------------------------------------------------------------------------

export interface ResumoDezenas {
  max: number;
  min: number;
  media: string;
  diferenca: number;
  /** Height of each bar as a fraction of the chart. */
  alturas: number[];
  /** Write the count above each bar (30 numbers or fewer). */
  contagens: boolean;
  /** Label under each bar ('' for every second one past 30 numbers). */
  rotulos: string[];
  /** The mean line as a fraction of the chart's height. */
  mediaAltura: number;
}

export function resumoDezenas(freq: number[]): ResumoDezenas | null {
  if (freq.length === 0) return null;
  const max = Math.max(...freq);
  const min = Math.min(...freq);
  const mediaN = freq.reduce((a, b) => a + b, 0) / freq.length;
  const escala = Math.max(max, 1) * 1.1;
  const muitas = freq.length > 30;
  return {
    max,
    min,
    media: fmtDecimal(mediaN, 1),
    diferenca: max - min,
    alturas: freq.map((f) => f / escala),
    contagens: !muitas,
    rotulos: freq.map((_, i) => (muitas && i % 2 === 1 ? '' : String(i + 1).padStart(2, '0'))),
    mediaAltura: mediaN / escala,
  };
}

// ---- history ---------------------------------------------------------------------------------

const dois = (n: number) => String(n).padStart(2, '0');

/** "HH:MM" today, else "DD/MM HH:MM" (local time). */
export function fmtQuando(iso: string, hoje: Date): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '-';
  const hora = `${dois(d.getHours())}:${dois(d.getMinutes())}`;
  const mesmoDia = d.getFullYear() === hoje.getFullYear() && d.getMonth() === hoje.getMonth() && d.getDate() === hoje.getDate();
  return mesmoDia ? hora : `${dois(d.getDate())}/${dois(d.getMonth() + 1)} ${hora}`;
}

export interface CelulasHistorico {
  quando: string;
  jogo: string;
  params: string;
  modo: string;
  jogos: string;
  /** The count with its noun, for the cards: "1 jogo", "24 jogos". */
  jogosComNome: string;
  tempo: string;
  limite: string;
  semente: string;
  resultado: string;
  invalido: boolean;
}

export function celulasHistorico(e: EntradaHistorico, hoje: Date): CelulasHistorico {
  return {
    quando: fmtQuando(e.quando, hoje),
    jogo: e.aba || '-',
    params: e.params,
    modo: e.modo || '-',
    jogos: fmtNumero(e.jogos),
    jogosComNome: fmtContagem(e.jogos, 'jogo', 'jogos'),
    tempo: fmtDuracaoMs(e.tempoMs),
    limite: e.limite === null ? 'sem limite' : fmtLimite(e.limite),
    semente: String(e.semente),
    resultado: e.valido ? e.fase : `${e.fase} · inválido`,
    invalido: !e.valido,
  };
}

// ---- result column ---------------------------------------------------------------------------

export interface Estatistica {
  rotulo: string;
  valor: string;
  destaque: boolean;
}

export function estatisticas(s: TabSnapshot): Estatistica[] {
  const temWay = s.way !== null && s.way !== undefined;
  return [
    { rotulo: 'Trocas', valor: fmtNumero(s.moved), destaque: false },
    { rotulo: 'Tentativas', valor: fmtNumero(s.moves), destaque: false },
    { rotulo: 'Apagados', valor: fmtNumero(s.deleted), destaque: false },
    {
      rotulo: temWay ? 'Formação' : 'Descobertas',
      valor: fmtNumero(temWay ? s.way : s.uncovered),
      destaque: !temWay && s.running && num(s.uncovered) > 0,
    },
    { rotulo: 'Alvo', valor: s.target === null || s.target === undefined ? '-' : fmtNumero(s.target), destaque: false },
    {
      rotulo: 'Temperatura',
      valor: s.temperature === null || s.temperature === undefined ? '-' : fmtDecimal(s.temperature, 3),
      destaque: false,
    },
    { rotulo: 'Máx.total', valor: fmtNumero(s.max_total), destaque: false },
    { rotulo: 'Fase · Modo', valor: s.phase, destaque: false },
  ];
}

export interface Cartoes {
  melhor: string;
  notaMelhor: string;
  completo: 'SIM' | 'NÃO';
  completoErro: boolean;
  notaCompleto: string;
}

export function cartoes(s: TabSnapshot): Cartoes {
  const temMelhor = s.best !== null && s.best !== undefined;
  return {
    melhor: temMelhor ? fmtNumero(s.best) : '-',
    notaMelhor: !temMelhor ? 'nenhum fechamento ainda' : s.invalid ? 'incompleto, não garante o prêmio' : 'menor válido encontrado',
    completo: s.complete && !s.invalid ? 'SIM' : 'NÃO',
    completoErro: s.invalid,
    notaCompleto: !temMelhor
      ? 'sem fechamento'
      : s.invalid
        ? s.phase === 'Interrompido'
          ? 'interrompido antes de cobrir todas as formações'
          : 'a validação reprovou o resultado'
        : `melhor fechamento (${fmtContagem(s.best!, 'jogo', 'jogos')}) válido`,
  };
}

/** The lines "Copiar estatísticas" writes. */
export function textoEstatisticas(s: TabSnapshot): string {
  const c = cartoes(s);
  const linhas = [`Total\t${fmtNumero(s.total)}`, `Melhor\t${c.melhor}`, `Fechamento completo\t${c.completo}`];
  for (const e of estatisticas(s)) linhas.push(`${e.rotulo}\t${e.valor}`);
  return linhas.join('\n');
}

/** The big value's font size so that its text fits its box. */
export function tamanhoAjustado(base: number, caixa: number, texto: number): number {
  if (texto <= caixa || texto <= 0) return base;
  return Math.max(14, Math.floor((base * caixa) / texto));
}

/** "n cálculos rodando" / "motor rodando" / "motor parado"; 1 when no row runs but the tab in front does. */
export function textoMotores(rodandoNoResumo: number, frenteRodando: boolean): string {
  const n = rodandoNoResumo === 0 && frenteRodando ? 1 : rodandoNoResumo;
  if (n > 1) return `${n} cálculos rodando`;
  return n === 1 ? 'motor rodando' : 'motor parado';
}
