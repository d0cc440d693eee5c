// The record kept in local storage between sessions ("korvex.v2"): reading it back with
// every field checked on its own (a bad field falls back to its default, never the whole
// record), the older one-tab layout, and building it from the store.
import { ehInteiroNaoNegativo, escreverJson, lerJson, type Json } from '../json';
import { OPTIONS_PADRAO, PARAMS_PADRAO, type Options, type ParamsDto, type SessaoAba } from '../tipos';
import type { Estado } from './estado';
import type { AbaGravada, EntradaHistorico, Gravado, TrocaDezenas } from './registros';

export type { AbaGravada, Gravado };

export const CHAVE_GRAVADO = 'korvex.v2';
export const CHAVE_VERSAO = 'korvex.ultimaVersao';
export const MAX_HISTORICO = 100;
export const MAX_RECENTES = 10;



const U32_MAX = 0xffffffff;
const U64_MAX = (1n << 64n) - 1n;

type Obj = { [k: string]: Json };

function ehObjeto(x: unknown): x is Obj {
  return typeof x === 'object' && x !== null && !Array.isArray(x);
}

function ehU32(x: unknown): x is number {
  return typeof x === 'number' && Number.isInteger(x) && x >= 0 && x <= U32_MAX;
}

function ehU64(x: unknown): boolean {
  return ehInteiroNaoNegativo(x) && BigInt(x) <= U64_MAX;
}

function membro(o: Obj, k: string): Json | undefined {
  return Object.prototype.hasOwnProperty.call(o, k) ? o[k] : undefined;
}

/** Parameters: all four u32 values, else the defaults. */
export function validarParams(x: unknown): ParamsDto {
  if (!ehObjeto(x)) return { ...PARAMS_PADRAO };
  const v = membro(x, 'v');
  const k = membro(x, 'k');
  const t = membro(x, 't');
  const m = membro(x, 'm');
  if (ehU32(v) && ehU32(k) && ehU32(t) && ehU32(m)) return { v, k, t, m };
  return { ...PARAMS_PADRAO };
}

/** Options: each member checked on its own, a bad one takes its default. */
export function validarOptions(x: unknown): Options {
  const o = ehObjeto(x) ? x : {};
  const auto = membro(o, 'auto_stop');
  const limite = membro(o, 'time_limit_secs');
  const avisar = membro(o, 'warn_clear');
  const seed = membro(o, 'seed');
  return {
    auto_stop: typeof auto === 'boolean' ? auto : OPTIONS_PADRAO.auto_stop,
    time_limit_secs: ehU64(limite) ? (limite as number | bigint) : OPTIONS_PADRAO.time_limit_secs,
    warn_clear: typeof avisar === 'boolean' ? avisar : OPTIONS_PADRAO.warn_clear,
    seed: ehU64(seed) ? (seed as number | bigint) : OPTIONS_PADRAO.seed,
  };
}

function validarAbas(x: unknown): AbaGravada[] {
  if (!Array.isArray(x)) return [];
  const out: AbaGravada[] = [];
  for (const a of x) {
    if (!ehObjeto(a)) continue;
    const nome = membro(a, 'nome');
    out.push({
      nome: typeof nome === 'string' ? nome : '',
      p: validarParams(membro(a, 'p')),
      o: validarOptions(membro(a, 'o')),
    });
  }
  return out;
}

const RE_PARAMS = /^\d+\/\d+\/\d+\/\d+$/;

function validarRecentes(x: unknown): string[] {
  if (!Array.isArray(x)) return [];
  const out: string[] = [];
  for (const r of x) if (typeof r === 'string' && RE_PARAMS.test(r) && !out.includes(r)) out.push(r);
  return out.slice(0, MAX_RECENTES);
}

function validarDezenasExport(x: unknown): Record<number, TrocaDezenas> {
  const out: Record<number, TrocaDezenas> = {};
  if (!ehObjeto(x)) return out;
  for (const k of Object.keys(x)) {
    if (!/^\d{1,2}$/.test(k)) continue;
    const e = x[k];
    if (!ehObjeto(e)) continue;
    const usar = membro(e, 'usar');
    const dezenas = membro(e, 'dezenas');
    if (typeof usar !== 'boolean' || !Array.isArray(dezenas)) continue;
    if (!dezenas.every((d) => typeof d === 'number' && Number.isInteger(d) && d >= 0 && d <= 99)) continue;
    out[Number(k)] = { usar, dezenas: dezenas as number[] };
  }
  return out;
}

function validarEntrada(x: unknown): EntradaHistorico | null {
  if (!ehObjeto(x)) return null;
  const e = {
    quando: membro(x, 'quando'),
    aba: membro(x, 'aba'),
    params: membro(x, 'params'),
    modo: membro(x, 'modo'),
    fase: membro(x, 'fase'),
    jogos: membro(x, 'jogos'),
    valido: membro(x, 'valido'),
    tempoMs: membro(x, 'tempoMs'),
    semente: membro(x, 'semente'),
    limite: membro(x, 'limite'),
  };
  if (typeof e.quando !== 'string' || Number.isNaN(Date.parse(e.quando))) return null;
  if (typeof e.aba !== 'string' || typeof e.params !== 'string' || !RE_PARAMS.test(e.params)) return null;
  if (typeof e.modo !== 'string' || typeof e.fase !== 'string' || typeof e.valido !== 'boolean') return null;
  if (!ehU64(e.jogos) || !ehU64(e.semente) || typeof e.tempoMs !== 'number' || !(e.tempoMs >= 0)) return null;
  if (e.limite !== null && !ehU64(e.limite)) return null;
  return e as unknown as EntradaHistorico;
}

function validarHistorico(x: unknown): EntradaHistorico[] {
  if (!Array.isArray(x)) return [];
  const out: EntradaHistorico[] = [];
  for (const e of x) {
    const ok = validarEntrada(e);
    if (ok) out.push(ok);
    if (out.length === MAX_HISTORICO) break;
  }
  return out;
}

function umDe<T extends string>(x: unknown, valores: readonly T[], padrao: T): T {
  return typeof x === 'string' && (valores as readonly string[]).includes(x) ? (x as T) : padrao;
}

/** Reads the record's text: missing, unreadable or not JSON gives an empty object. */
export function lerTextoGravado(texto: string | null): Obj {
  if (texto === null) return {};
  try {
    const v = lerJson(texto);
    return ehObjeto(v) ? v : {};
  } catch {
    return {};
  }
}

/** The record with every field checked; the older layout becomes one tab "Meu Jogo". */
export function validarGravado(o: Obj): Gravado {
  let abas: AbaGravada[];
  if (membro(o, 'abas') !== undefined) {
    abas = validarAbas(membro(o, 'abas'));
  } else if (membro(o, 'params') !== undefined && membro(o, 'options') !== undefined) {
    abas = [{ nome: 'Meu Jogo', p: validarParams(membro(o, 'params')), o: validarOptions(membro(o, 'options')) }];
  } else {
    abas = [];
  }
  const ativa = membro(o, 'ativa');
  const abrir = membro(o, 'abrirExportado');
  const pasta = membro(o, 'pastaExport');
  return {
    abas,
    ativa: ehU32(ativa) ? ativa : 0,
    tema: umDe(membro(o, 'tema'), ['claro', 'escuro', 'sistema'] as const, 'sistema'),
    recentes: validarRecentes(membro(o, 'recentes')),
    pastaExport: typeof pasta === 'string' ? pasta : '',
    abrirExportado: typeof abrir === 'boolean' ? abrir : true,
    dezenasExport: validarDezenasExport(membro(o, 'dezenasExport')),
    painel: umDe(membro(o, 'painel'), ['evolucao', 'dezenas', 'historico'] as const, 'evolucao'),
    historico: validarHistorico(membro(o, 'historico')),
  };
}

function lerStorage(chave: string): string | null {
  try {
    return window.localStorage.getItem(chave);
  } catch {
    return null;
  }
}

/** Reads and checks the saved record (a read error counts as no record). */
export function lerGravado(): Gravado {
  return validarGravado(lerTextoGravado(lerStorage(CHAVE_GRAVADO)));
}

/** The saved record built from the store, keys in their fixed order. */
export function montarGravado(s: Estado): Gravado {
  const abas: AbaGravada[] = [];
  let ativa = 0;
  for (const a of s.abas) {
    const sessao: SessaoAba | undefined = s.sessoes[a.id];
    if (!sessao) continue;
    if (a.id === s.ativa) ativa = abas.length;
    abas.push({ nome: a.nome, p: sessao.p, o: sessao.o });
  }
  return {
    abas,
    ativa,
    tema: s.tema,
    recentes: s.recentes,
    pastaExport: s.pastaExport,
    abrirExportado: s.abrirExportado,
    dezenasExport: s.dezenasExport,
    painel: s.painel,
    historico: s.historico,
  };
}

/** Writes the record; a failed write is ignored (the next change tries again). */
export function gravar(s: Estado): void {
  try {
    window.localStorage.setItem(CHAVE_GRAVADO, escreverJson(montarGravado(s)));
  } catch {
    /* storage full or refused: keep going with what is on screen */
  }
}

/** The program version seen at the previous start, or null. */
export function lerUltimaVersao(): string | null {
  return lerStorage(CHAVE_VERSAO);
}

export function gravarUltimaVersao(v: string): void {
  try {
    window.localStorage.setItem(CHAVE_VERSAO, v);
  } catch {
    /* ignored */
  }
}
