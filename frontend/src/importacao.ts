// The import dialog's pure parts: the parameters it starts with, the fields' filter, the
// message line and the name of a tab opened for a file.
import { fmtDezena } from './formato';
import type { MatrizInfo, ParamsDto, Preview } from './tipos';

/** A parameter set fits the file when its k is the file's and its v holds the largest number. */
export function cabeNaMatriz(p: ParamsDto | null | undefined, info: MatrizInfo): p is ParamsDto {
  return !!p && p.k === info.k && p.v >= info.maior;
}

/** The header's parameters when they fit; else the tab's; else ones made from the file. */
export function paramsIniciaisMatriz(info: MatrizInfo, atual: ParamsDto | null | undefined): ParamsDto {
  if (cabeNaMatriz(info.cabecalho, info)) return { ...info.cabecalho };
  if (cabeNaMatriz(atual, info)) return { ...atual };
  const k = info.k;
  return { v: info.maior, k, t: Math.max(1, k - 2), m: Math.min(k, info.maior - 1) };
}

/** A field keeps at most two digits. */
export function filtrarCampo(texto: string): string {
  return texto.replace(/\D/g, '').slice(0, 2);
}

/** The file's name without its folder and without its last extension. */
export function nomeDaMatriz(caminho: string): string {
  const nome = caminho.slice(Math.max(caminho.lastIndexOf('/'), caminho.lastIndexOf('\\')) + 1);
  const ponto = nome.lastIndexOf('.');
  return ponto > 0 ? nome.slice(0, ponto) : nome;
}

export interface CamposImportar {
  v: string;
  t: string;
  m: string;
}

/** The parameters the three fields and the file's k make, or null while one is not digits. */
export function paramsDosCampos(c: CamposImportar, k: number): ParamsDto | null {
  if (![c.v, c.t, c.m].every((x) => /^\d+$/.test(x))) return null;
  return { v: Number(c.v), k, t: Number(c.t), m: Number(c.m) };
}

/** The message line: an error (first that applies), else the guarantee, else nothing. */
export function mensagemImportar(
  c: CamposImportar,
  info: MatrizInfo,
  previa: Preview | null,
  erroConferir: string,
): { erro: boolean; texto: string } {
  if (c.v === '' || c.t === '' || c.m === '') return { erro: true, texto: 'Preencha os três campos.' };
  if (Number(c.v) < info.maior) {
    return {
      erro: true,
      texto: `O arquivo usa a dezena ${fmtDezena(info.maior)}: Dezenas precisa ser pelo menos ${info.maior}.`,
    };
  }
  if (previa && !previa.valid && previa.error) return { erro: true, texto: previa.error };
  if (erroConferir) return { erro: true, texto: erroConferir };
  if (previa && previa.valid) return { erro: false, texto: `A matriz precisa garantir: ${previa.sentence}.` };
  return { erro: false, texto: '' };
}

/** Whether "Importar" may be pressed. */
export function podeImportar(c: CamposImportar, info: MatrizInfo, previa: Preview | null, conferindo: boolean): boolean {
  const p = paramsDosCampos(c, info.k);
  return !!p && p.v >= info.maior && !!previa && previa.valid && !conferindo;
}

/** The tab the wheel goes into: the front one when it runs not and holds no wheel, marked or not. */
export function entraNestaAba(snap: { running: boolean; wheel_len: unknown; marked_len: unknown } | null): boolean {
  if (!snap) return false;
  return !snap.running && Number(snap.wheel_len) === 0 && Number(snap.marked_len) === 0;
}
