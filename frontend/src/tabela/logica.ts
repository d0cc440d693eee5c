// The results table's pure rules: geometry, the rows in view and the pages to ask for, the
// go-to text, the selection moves, the draw numbers and the hits summary. The dialog only
// wires them to the commands and the DOM.
import { fmtDecimal, fmtNumero } from '../formato';
import type { Inteiro } from '../json';

export const ALTURA_LINHA = 23;
export const TAMANHO_PAGINA = 200;
export const ALTURA_CABECALHO = 26;
export const ALTURA_FREQ = 28;
/** Rows drawn beyond the view, above and below. */
export const FOLGA_ACIMA = 8;
export const FOLGA_ABAIXO = 16;

export type Layout = 'grid' | 'seq';

export interface Geometria {
  layout: Layout;
  larga: boolean;
  estreita: boolean;
  gap: number;
  celula: number;
  chip: number;
  alturaChip: number;
  fonteChip: number;
  fonteCabecalho: number;
  esquerda: number;
  direita: number;
  /** Width of the ordinal in the right column: the widest ordinal of the wheel fits. */
  ordinal: number;
  /**
   * The sequence's k cells do not fit even narrow: only `visiveis` whole columns are shown
   * at a time, in a middle box `meio` pixels wide that scrolls sideways between the sticky
   * columns, a column at a time.
   */
  rolante: boolean;
  visiveis: number;
  meio: number;
}

/** The hits badge in the right column. */
export const LARGURA_ACERTOS = 24;
/** A character of the right column's 12-pixel figures is never wider than this (WebKitGTK draws them a little wider than Chromium). */
const PX_CARACTERE = 7;

function binomial(n: number, r: number): bigint {
  let x = 1n;
  for (let i = 0; i < r; i++) x = (x * BigInt(n - i)) / BigInt(i + 1);
  return x;
}

/** Room for "#" and the largest ordinal of games of k among v, C(v,k), grouped. */
export function larguraOrdinal(v: number, k: number): number {
  return Math.ceil((1 + fmtNumero(binomial(v, k)).length) * PX_CARACTERE);
}

/**
 * The right column's least width: 136 pixels, or more when the hits badge, the widest
 * ordinal and the padding need it (games of 32 among 64 have ordinals of 19 digits), so that
 * the ordinals never lie over the number columns.
 */
export function larguraDireita(v: number, k: number): number {
  return larguraDireitaPara(larguraOrdinal(v, k));
}

function larguraDireitaPara(ordinal: number): number {
  return Math.max(136, 14 + LARGURA_ACERTOS + 8 + ordinal);
}

/**
 * Column sizes from the body width W, v, k and the layout in force. A sequence whose k cells
 * of 30 pixels do not fit takes narrow cells as the narrow grid does; when even those do not
 * fit, its middle columns scroll (see `rolante`).
 */
export function layoutTabela(W: number, v: number, k: number, layout: Layout): Geometria {
  const ordinal = larguraOrdinal(v, k);
  const direita = larguraDireitaPara(ordinal);
  const P = W - 6 - 60 - direita;
  const grade = layout === 'grid';
  const colunas = grade ? v : k;
  const g = Math.floor((P - (v + 1) * 4) / v);
  const larga = grade && g >= 28;
  const estreita = grade ? !larga : k * 30 + (k + 1) * 4 > P;
  const celula = larga
    ? Math.min(30, g)
    : estreita
      ? Math.max(22, Math.min(27, Math.floor((P - (colunas + 1) * 2) / colunas)))
      : 30;
  const chip = larga ? celula - 2 : estreita ? celula - 1 : 28;
  const gap = estreita ? 2 : 4;
  const rolante = !grade && colunas * celula + (colunas + 1) * gap > P;
  const visiveis = rolante ? Math.max(1, Math.floor((P - gap) / (celula + gap))) : colunas;
  const meio = rolante ? visiveis * celula + (visiveis - 1) * gap : 0;
  const ocupado = 60 + visiveis * celula + (visiveis + 1) * gap;
  return {
    layout,
    larga,
    estreita,
    gap,
    celula,
    chip,
    alturaChip: estreita ? 17 : 19,
    fonteChip: estreita ? 10.5 : 12,
    fonteCabecalho: estreita ? 9 : 10,
    esquerda: 60,
    direita: Math.max(direita, W - 6 - ocupado),
    ordinal,
    rolante,
    visiveis,
    meio,
  };
}

/** The px that `layout_for` is asked with. */
export function pxLayout(W: number, v: number, k: number): number {
  return Math.max(0, W - 6 - 60 - larguraDireita(v, k) - (v + 1) * 2);
}

/** Positions [inicio, fim) of the shown list to draw for a scroll offset and view height. */
export function faixaVisivel(scrollTop: number, altura: number, total: number): [number, number] {
  const inicio = Math.max(0, Math.floor(scrollTop / ALTURA_LINHA) - FOLGA_ACIMA);
  const fim = Math.min(total, inicio + Math.ceil(altura / ALTURA_LINHA) + FOLGA_ABAIXO);
  return [Math.min(inicio, fim), fim];
}

/** Pages (of 200 positions) that overlap [inicio, fim) and are not asked yet. */
export function paginasFaltando(inicio: number, fim: number, pedidas: ReadonlySet<number>): number[] {
  const out: number[] = [];
  if (fim <= inicio) return out;
  for (let p = Math.floor(inicio / TAMANHO_PAGINA); p <= Math.floor((fim - 1) / TAMANHO_PAGINA); p++) {
    if (!pedidas.has(p)) out.push(p);
  }
  return out;
}

/** Scroll offset that centres a position; h is the rows area height. */
export function scrollCentrado(pos: number, h: number): number {
  return Math.max(0, pos * ALTURA_LINHA - h / 2 + ALTURA_LINHA);
}

/** Scroll offset that keeps a position in view, or null when it already is. */
export function scrollVisivel(pos: number, scrollTop: number, h: number): number | null {
  const topo = pos * ALTURA_LINHA + 4;
  if (topo < scrollTop) return topo;
  if (topo + ALTURA_LINHA > scrollTop + h) return topo + ALTURA_LINHA - h;
  return null;
}

// ---- texts ----


// ---- the go-to field ----

const MAX_U64 = (1n << 64n) - 1n;

export type IrPara =
  | { tipo: 'linha'; linha: number }
  | { tipo: 'ordinal'; ordinal: Inteiro; texto: string }
  | { tipo: 'erro'; msg: string };

/**
 * What Escape in the go-to field does: it empties the field and gives the focus back to the
 * table; with nothing to empty and no table to go back to, it closes the dialog as Escape
 * anywhere else does.
 */
export function escapeIrPara(texto: string, temTabela: boolean): 'limpar' | 'fechar' {
  return texto === '' && !temTabela ? 'fechar' : 'limpar';
}

export function erroOrdinal(ordinal: Inteiro | bigint): string {
  return `O ordinal #${fmtNumero(ordinal)} não está neste fechamento.`;
}

/**
 * Reads the go-to text: "#" and digits is an ordinal (exact past 2^53, as a BigInt),
 * digits alone a row in 1..wheelLen; dots are thousands marks and go.
 */
export function interpretarIrPara(texto: string, wheelLen: Inteiro): IrPara {
  const t = texto.trim().replace(/\./g, '');
  let m = /^#(\d+)$/.exec(t);
  if (m) {
    const n = BigInt(m[1]);
    // No game has an ordinal past 2^64 - 1; the command would refuse it as an argument.
    if (n > MAX_U64) return { tipo: 'erro', msg: erroOrdinal(n) };
    return { tipo: 'ordinal', ordinal: n <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(n) : n, texto: m[1] };
  }
  m = /^\d+$/.exec(t);
  if (m) {
    const n = BigInt(t);
    const total = BigInt(wheelLen);
    if (n < 1n || n > total) return { tipo: 'erro', msg: `Linha de 1 a ${fmtNumero(wheelLen)}.` };
    return { tipo: 'linha', linha: Number(n) };
  }
  return { tipo: 'erro', msg: 'Digite um número de linha (2500) ou um ordinal (#1240).' };
}

// ---- shown list and selection ----

/** The shown list: all rows 1..n, or the highlighted rows (ascending). */
export interface Lista {
  n: number;
  filtro: readonly number[] | null;
}

export function totalMostrado(l: Lista): number {
  return l.filtro ? l.filtro.length : l.n;
}

/** Index of a row in the shown list, or -1 when it is not shown. */
export function posicaoDe(l: Lista, linha: number): number {
  if (!l.filtro) return linha >= 1 && linha <= l.n ? linha - 1 : -1;
  const f = l.filtro;
  let a = 0;
  let b = f.length - 1;
  while (a <= b) {
    const c = (a + b) >> 1;
    if (f[c] === linha) return c;
    if (f[c] < linha) a = c + 1;
    else b = c - 1;
  }
  return -1;
}

export function linhaEm(l: Lista, pos: number): number {
  return l.filtro ? l.filtro[pos] : pos + 1;
}

export interface Selecao {
  cursor: number;
  ancora: number;
  sel: ReadonlySet<number>;
}

function faixa(l: Lista, de: number, ate: number): Set<number> {
  const out = new Set<number>();
  const [a, b] = de <= ate ? [de, ate] : [ate, de];
  for (let p = a; p <= b; p++) out.add(linhaEm(l, p));
  return out;
}

/** A primary click on a row: Shift extends from the anchor, Ctrl toggles, else selects alone. */
export function clicarLinha(s: Selecao, l: Lista, linha: number, mod: { shift: boolean; ctrl: boolean }): Selecao {
  const pos = posicaoDe(l, linha);
  if (pos < 0) return s;
  if (mod.shift) {
    const pa = posicaoDe(l, s.ancora);
    return { cursor: linha, ancora: s.ancora, sel: faixa(l, pa < 0 ? 0 : pa, pos) };
  }
  if (mod.ctrl) {
    const sel = new Set(s.sel);
    if (sel.has(linha)) sel.delete(linha);
    else sel.add(linha);
    return { cursor: linha, ancora: linha, sel };
  }
  return { cursor: linha, ancora: linha, sel: new Set([linha]) };
}

export type Movimento = 'baixo' | 'cima' | 'pgBaixo' | 'pgCima' | 'inicio' | 'fim';

/** A cursor key: the new position (clamped), the selection alone or, with Shift, a range. */
export function moverCursor(s: Selecao, l: Lista, mov: Movimento, shift: boolean, porPagina: number): Selecao {
  const total = totalMostrado(l);
  if (total === 0) return s;
  const atual = posicaoDe(l, s.cursor);
  const base = atual < 0 ? 0 : atual;
  const passo = Math.max(1, porPagina);
  let alvo: number;
  switch (mov) {
    case 'baixo':
      alvo = atual < 0 ? 0 : base + 1;
      break;
    case 'cima':
      alvo = atual < 0 ? 0 : base - 1;
      break;
    case 'pgBaixo':
      alvo = base + passo;
      break;
    case 'pgCima':
      alvo = base - passo;
      break;
    case 'inicio':
      alvo = 0;
      break;
    case 'fim':
      alvo = total - 1;
      break;
  }
  alvo = Math.max(0, Math.min(total - 1, alvo));
  const linha = linhaEm(l, alvo);
  if (!shift) return { cursor: linha, ancora: linha, sel: new Set([linha]) };
  const pa = posicaoDe(l, s.ancora);
  return { cursor: linha, ancora: s.ancora, sel: faixa(l, pa < 0 ? 0 : pa, alvo) };
}

/** Every shown row. */
export function selecionarTudo(s: Selecao, l: Lista): Selecao {
  const total = totalMostrado(l);
  if (total === 0) return s;
  return { ...s, sel: faixa(l, 0, total - 1) };
}

/** One row as the selection alone, the anchor and the cursor. */
export function irParaLinha(linha: number): Selecao {
  return { cursor: linha, ancora: linha, sel: new Set([linha]) };
}

/** The rows of `best_rows` as the selection; anchor and cursor on the first after the cursor. */
export function selecionarPremiados(cursor: number, linhas: readonly number[]): Selecao | null {
  if (linhas.length === 0) return null;
  const alvo = linhas.find((r) => r > cursor) ?? linhas[0];
  return { cursor: alvo, ancora: alvo, sel: new Set(linhas) };
}

/** Head line of the context menu. */
export function cabecalhoMenu(sel: ReadonlySet<number>): string {
  if (sel.size === 0) return 'Nenhum jogo selecionado';
  let a = Infinity;
  let b = -Infinity;
  for (const r of sel) {
    if (r < a) a = r;
    if (r > b) b = r;
  }
  if (sel.size === 1) return `1 jogo selecionado · linha ${fmtNumero(a)}`;
  return `${fmtNumero(sel.size)} jogos selecionados · linhas ${fmtNumero(a)} a ${fmtNumero(b)}`;
}

// ---- highlighting ----

/** The Dezena field: digits only, two at most; q is the number when it lies in 1..v. */
export function lerDezena(texto: string, v: number): { texto: string; q: number | null } {
  const t = texto.replace(/\D/g, '').slice(0, 2);
  const n = t === '' ? NaN : Number(t);
  return { texto: t, q: n >= 1 && n <= v ? n : null };
}

/** Navigation box text. */
export function textoNavegacao(q: number | null, destacadas: readonly number[], cursor: number): string {
  if (q === null) return 'nenhuma dezena destacada';
  const n = destacadas.length;
  const i = posicaoDe({ n: 0, filtro: destacadas }, cursor);
  const dd = String(q).padStart(2, '0');
  const contem = n === 1 ? '1 jogo contém' : `${fmtNumero(n)} jogos contêm`;
  return `${contem} ${dd} · destacado ${i < 0 ? '·' : fmtNumero(i + 1)} de ${fmtNumero(n)}`;
}

/** Pixel rows of the mark strip that hold at least one highlighted row. */
export function linhasFaixa(destacadas: readonly number[], wheelLen: number, altura: number): Uint8Array {
  const px = new Uint8Array(Math.max(0, Math.floor(altura)));
  if (wheelLen <= 0 || px.length === 0) return px;
  for (const r of destacadas) {
    const y = Math.min(px.length - 1, Math.floor(((r - 1) / wheelLen) * px.length));
    px[y] = 1;
  }
  return px;
}

// ---- the draw check ----

/** The draw field while typing: digits, space, ",", ";", "." and "-" only. */
export function limparSorteio(texto: string): string {
  return texto.replace(/[^\d ,;.\-]/g, '');
}

/** The draw numbers: runs of digits within 1..v, repeats dropped, the first m, as typed. */
export function numerosSorteio(texto: string, v: number, m: number): number[] {
  const out: number[] = [];
  for (const run of texto.match(/\d+/g) ?? []) {
    const n = Number(run);
    if (n >= 1 && n <= v && !out.includes(n)) out.push(n);
    if (out.length >= m) break;
  }
  return out;
}

export interface LinhaAcertos {
  h: number;
  rotulo: string;
  quantidade: Inteiro;
  pct: string;
  fracao: number;
  melhor: boolean;
}

/** The hits summary: one line per hit count from k down to 0, with shares and bar lengths. */
export function resumoAcertos(best: number, porAcertos: readonly Inteiro[], k: number): { n: bigint; linhas: LinhaAcertos[] } {
  const val = (h: number) => BigInt(porAcertos[h] ?? 0);
  let n = 0n;
  let maior = 0n;
  for (let h = 0; h <= k; h++) {
    n += val(h);
    if (val(h) > maior) maior = val(h);
  }
  const linhas: LinhaAcertos[] = [];
  for (let h = k; h >= 0; h--) {
    const c = val(h);
    const pct = n === 0n ? 0 : Number((c * 1000000n) / n) / 10000;
    linhas.push({
      h,
      rotulo: h === 1 ? '1 acerto' : `${h} acertos`,
      quantidade: porAcertos[h] ?? 0,
      pct: fmtDecimal(pct, 2) + '%',
      fracao: Number(c) / Number(maior > 0n ? maior : 1n),
      melhor: h === best,
    });
  }
  return { n, linhas };
}

/** Number picker: numbers of a range in display order, 0 counted as 100 (so "00" comes last). */
export function ordemVolante(de: number, ate: number): number[] {
  const out: number[] = [];
  for (let x = de; x <= ate; x++) out.push(x);
  return out.sort((a, b) => (a === 0 ? 100 : a) - (b === 0 ? 100 : b));
}

/** The place (from 1) of each pick in the ascending order of the picks, 0 counted as 100. */
export function lugaresVolante(picks: readonly number[]): Map<number, number> {
  const ord = [...picks].sort((a, b) => (a === 0 ? 100 : a) - (b === 0 ? 100 : b));
  return new Map(ord.map((x, i) => [x, i + 1]));
}
