// The export dialog's pure parts: the formats and their file-dialog filters, "my numbers"
// read from what the player typed, the path's extension following the format, and the
// preview of a table selection, and the warning on a wheel that does not cover everything.
import { fmtDezena, plural } from './formato';
import type { ExportFormat, FiltroArquivo, TabSnapshot } from './tipos';

export interface InfoFormato {
  formato: ExportFormat;
  rotulo: string;
  filtro: string;
  extensao: string;
}

export const FORMATOS: readonly InfoFormato[] = [
  { formato: 'Dat', rotulo: 'DAT · com cabeçalho', filtro: 'DAT · com cabeçalho (.DAT)', extensao: 'dat' },
  { formato: 'Txt', rotulo: 'TXT · só as dezenas', filtro: 'TXT · só as dezenas (.TXT)', extensao: 'txt' },
  { formato: 'Csv', rotulo: 'CSV · uma dezena por coluna', filtro: 'CSV · uma dezena por coluna (.CSV)', extensao: 'csv' },
];

export function infoFormato(f: ExportFormat): InfoFormato {
  return FORMATOS.find((x) => x.formato === f)!;
}

/** The save dialog's filters: the current format's first, then the others in table order. */
export function filtrosSalvar(atual: ExportFormat): FiltroArquivo[] {
  const ordem = [infoFormato(atual), ...FORMATOS.filter((x) => x.formato !== atual)];
  return ordem.map((x) => ({ name: x.filtro, extensions: [x.extensao] }));
}

const FIM_EXPORT = /\.(dat|txt|csv)$/i;

/** A new format replaces a ".dat"/".txt"/".csv" ending (any case) by its own, upper case. */
export function trocarExtensao(caminho: string, f: ExportFormat): string {
  return FIM_EXPORT.test(caminho) ? caminho.replace(FIM_EXPORT, '.' + infoFormato(f).extensao.toUpperCase()) : caminho;
}

/**
 * The format a path names by its ending (".dat", ".txt" or ".csv", any case); the current one
 * when it names none. The name the player types or chooses is the file they get, so its
 * ending must also be its content.
 */
export function formatoDoCaminho(caminho: string, atual: ExportFormat): ExportFormat {
  const m = FIM_EXPORT.exec(caminho);
  if (!m) return atual;
  const ext = m[1].toLowerCase();
  return ext === 'csv' ? 'Csv' : ext === 'txt' ? 'Txt' : 'Dat';
}

/**
 * The save dialog's answer: a known ending picks the format and the path stays as chosen;
 * otherwise the extension is appended, of the filter the player picked when the dialog says
 * which, else of the current format.
 */
export function caminhoEscolhido(
  caminho: string,
  atual: ExportFormat,
  filtro: ExportFormat | null = null,
): { caminho: string; formato: ExportFormat } {
  if (!FIM_EXPORT.test(caminho)) {
    const f = filtro ?? atual;
    return { caminho: caminho + '.' + infoFormato(f).extensao.toUpperCase(), formato: f };
  }
  return { caminho, formato: formatoDoCaminho(caminho, atual) };
}

/** The format of the save dialog's filter at `indice` in `filtrosSalvar(atual)`; null when unknown. */
export function formatoDoFiltro(atual: ExportFormat, indice: number | null | undefined): ExportFormat | null {
  if (indice === null || indice === undefined) return null;
  const ordem = [infoFormato(atual), ...FORMATOS.filter((x) => x.formato !== atual)];
  return ordem[indice]?.formato ?? null;
}

/** The file's name without its folder, for the question about replacing it. */
export function nomeDoArquivo(caminho: string): string {
  const i = Math.max(caminho.lastIndexOf('/'), caminho.lastIndexOf('\\'));
  return caminho.slice(i + 1);
}

/** The question asked before an existing file is replaced. */
export function perguntaSubstituir(caminho: string): string {
  return `“${nomeDoArquivo(caminho)}” já existe. Substituir?`;
}

/** Characters the my-numbers field keeps while typing. */
export function filtrarMinhasDezenas(texto: string): string {
  return texto.replace(/[^0-9 ,;.\-]/g, '');
}

export interface MinhasDezenas {
  /** Numbers up to 99, without duplicates, ascending with 0 counted as 100 (00 last). */
  lista: number[];
  /** Numbers above 99, in the order typed. */
  fora: number[];
  valida: boolean;
  /** The line under the field, or '' when there is nothing to say. */
  mensagem: string;
}

/** Reads the my-numbers text for a wheel of v numbers. */
export function lerMinhasDezenas(texto: string, v: number): MinhasDezenas {
  const lista: number[] = [];
  const fora: number[] = [];
  for (const m of texto.match(/\d+/g) ?? []) {
    const n = Number(m);
    if (n > 99) fora.push(n);
    else if (!lista.includes(n)) lista.push(n);
  }
  const chave = (n: number) => (n === 0 ? 100 : n);
  lista.sort((a, b) => chave(a) - chave(b));
  const c = lista.length;
  let mensagem = '';
  if (fora.length > 0) mensagem = `Só de 00 a 99: ${fora.join(' ')}`;
  else if (c < v) mensagem = v - c === 1 ? `${c} de ${v} · falta 1 dezena` : `${c} de ${v} · faltam ${v - c} dezenas`;
  else if (c > v) mensagem = c - v === 1 ? `${c} de ${v} · sobra 1 dezena` : `${c} de ${v} · sobram ${c - v} dezenas`;
  return { lista, fora, valida: c === v && fora.length === 0, mensagem };
}

/** The saved choice as the field's text. */
export function textoMinhasDezenas(dezenas: number[]): string {
  return dezenas.map(fmtDezena).join(' ');
}

/**
 * Preview lines of a table selection from `rows_text` of its first rows and, for DAT and
 * CSV, the first line of the whole wheel's preview (the header).
 */
export function previaSelecao(
  f: ExportFormat,
  textoLinhas: string,
  cabecalho: string,
  nSelecao: number,
): string[] {
  let linhas = textoLinhas.split(/\r?\n/).filter((l, i, a) => !(l === '' && i === a.length - 1));
  if (f === 'Csv') linhas = linhas.map((l) => l.replace(/ /g, ';'));
  if (f === 'Txt') return linhas;
  const primeira = f === 'Dat' ? cabecalho.replace(/ \d+ jogos?$/, ` ${nSelecao} ${plural(nSelecao, 'jogo', 'jogos')}`) : cabecalho;
  return [primeira, ...linhas];
}

/** Whether "Gravar" may be pressed. */
export function podeGravar(caminho: string, n: number, usar: boolean, valida: boolean): boolean {
  return caminho.trim() !== '' && n > 0 && !(usar && !valida);
}

export const AVISO_INCOMPLETO = 'Este fechamento está incompleto: não garante o prêmio.';

/** The dialog's warning while the wheel in front does not cover every formation, else null. */
export function avisoIncompleto(snap: Pick<TabSnapshot, 'invalid' | 'wheel_len'> | null): string | null {
  if (!snap || !snap.invalid) return null;
  const n = snap.wheel_len;
  return (typeof n === 'bigint' ? n > 0n : n > 0) ? AVISO_INCOMPLETO : null;
}
