// Pure rules of the parameter and option dialogs.
import { fmtDuracao, parseLimite } from '../../formato';
import type { Inteiro } from '../../json';
import type { ParamsDto, Preview } from '../../tipos';

export const CAMPOS_PARAMETROS = ['Dezenas', 'Por jogo', 'Garantia', 'Condição'] as const;

/** A parameter field while typing: digits only, two at most. */
export function lerCampo(texto: string): string {
  return texto.replace(/\D/g, '').slice(0, 2);
}

/** "v/k/t/m" when all four fields hold digits, else null. */
export function textoCampos(campos: readonly string[]): string | null {
  return campos.every((c) => /^\d+$/.test(c)) ? campos.join('/') : null;
}

export function paramsDeCampos(campos: readonly string[]): ParamsDto | null {
  if (!textoCampos(campos)) return null;
  const [v, k, t, m] = campos.map(Number);
  return { v, k, t, m };
}

/** The line under the fields: the empty-field error, the preview's error, or its sentence. */
export function textoPreview(campos: readonly string[], p: Preview | null): { tipo: 'erro' | 'frase'; texto: string } {
  if (!textoCampos(campos)) return { tipo: 'erro', texto: 'Preencha os quatro campos.' };
  if (!p) return { tipo: 'frase', texto: '' };
  if (!p.valid) return { tipo: 'erro', texto: p.error ?? '' };
  const f = p.sentence;
  return { tipo: 'frase', texto: (f.startsWith('s') ? 'S' + f.slice(1) : f) + '.' };
}

export const PRESETS_LIMITE: readonly { valor: number; texto: string }[] = [
  { valor: 10, texto: '10 s' },
  { valor: 30, texto: '30 s' },
  { valor: 60, texto: '1 min' },
  { valor: 300, texto: '5 min' },
  { valor: 1800, texto: '30 min' },
];

/** The free field's starting text: empty for a preset, else the limit as a duration. */
export function livreInicial(limite: Inteiro): string {
  return PRESETS_LIMITE.some((p) => BigInt(p.valor) === BigInt(limite)) ? '' : fmtDuracao(limite);
}

/** The limit OK sends: a valid free field, else the chosen value; never below 1 second. */
export function limiteFinal(livre: string, escolhido: Inteiro): Inteiro {
  const l = livre.trim() !== '' ? parseLimite(livre) : null;
  const v = l ?? escolhido;
  return BigInt(v) < 1n ? 1 : v;
}

/** The seed field while typing: digits only, nine at most. */
export function lerSemente(texto: string): string {
  return texto.replace(/\D/g, '').slice(0, 9);
}

/** The seed OK sends: the field's number when it holds digits, else the tab's seed. */
export function sementeFinal(campo: string, atual: Inteiro): Inteiro {
  return /^\d+$/.test(campo) ? Number(campo) : atual;
}

/** The note under the fields when they differ: it names the marked wheel too when there is one. */
export function notaParametros(wheelLen: Inteiro, markedLen: Inteiro): string {
  const roda = BigInt(wheelLen) > 0n;
  if (BigInt(markedLen) === 0n) return 'Confirmar parâmetros diferentes limpa o fechamento atual.';
  if (roda) return 'Confirmar parâmetros diferentes limpa o fechamento atual e o fechamento marcado.';
  return 'Confirmar parâmetros diferentes limpa o fechamento marcado.';
}
