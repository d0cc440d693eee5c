// The page's only door to native code (docs/bridge.md). The transport is picked once, at
// load: the window's script-message handler, the test host's HTTP bridge, or none (an
// ordinary browser, where no command is sent and no event arrives).
import { escreverJson, lerJson, type Json } from './json';
import type { FiltroArquivo, TamanhoJanela } from './tipos';

export type Transporte = 'janela' | 'teste' | 'nenhum';

interface ManipuladorWebKit {
  postMessage(msg: { cmd: string; args: string }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { korvex?: ManipuladorWebKit } };
    /** Called by native code (window transport) for every event. */
    __korvexEvent?: (nome: string, payload: string) => void;
    /** Events that arrived before this module loaded (queued by inicio.js). */
    __korvexEventos?: [string, string][];
  }
}

function escolherTransporte(): Transporte {
  if (typeof window === 'undefined') return 'nenhum';
  if (window.webkit?.messageHandlers?.korvex) return 'janela';
  const l = window.location;
  if (l.protocol === 'http:' && l.hostname === '127.0.0.1' && new URLSearchParams(l.search).get('token')) {
    return 'teste';
  }
  return 'nenhum';
}

export const transporte: Transporte = escolherTransporte();
/** True when the page runs inside the desktop program (or its test host). */
export const emShell = transporte !== 'nenhum';

const token = transporte === 'teste' ? (new URLSearchParams(window.location.search).get('token') ?? '') : '';

function textoDoErro(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  if (e && typeof e === 'object' && 'message' in e) return String((e as { message: unknown }).message);
  return String(e);
}

// The polled commands mostly answer the same text again: the last answer of each request is
// kept, and the same text gives back the same value, unparsed (callers never mutate answers).
const REPETIDOS = new Set(['snapshot', 'samples', 'resumo_abas']);
const ultimas = new Map<string, { texto: string; valor: Json }>();

function ler(cmd: string, argsTexto: string, texto: string): Json {
  if (!REPETIDOS.has(cmd)) return lerJson(texto);
  const chave = `${cmd} ${argsTexto}`;
  const antes = ultimas.get(chave);
  if (antes && antes.texto === texto) return antes.valor;
  const valor = lerJson(texto);
  ultimas.set(chave, { texto, valor });
  return valor;
}

/**
 * Sends one request and returns its parsed answer. A failure (the command's own error or a
 * transport failure) rejects with an Error whose message is the text to show.
 */
export async function invocar(cmd: string, args: Record<string, unknown> = {}): Promise<Json> {
  const argsTexto = escreverJson(args);
  if (transporte === 'janela') {
    let resposta: unknown;
    try {
      resposta = await window.webkit!.messageHandlers!.korvex!.postMessage({ cmd, args: argsTexto });
    } catch (e) {
      throw new Error(textoDoErro(e));
    }
    if (typeof resposta !== 'string') throw new Error(`resposta inválida de ${cmd}`);
    return ler(cmd, argsTexto, resposta);
  }
  if (transporte === 'teste') {
    const r = await fetch('/cmd', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Korvex-Token': token },
      body: JSON.stringify({ cmd, args: argsTexto }),
    });
    const texto = await r.text();
    if (r.status === 200) return ler(cmd, argsTexto, texto);
    if (r.status === 409) throw new Error(texto);
    throw new Error(`falha no transporte (${r.status}): ${cmd}`);
  }
  throw new Error('fora do programa: comando não enviado');
}

// ---- events ------------------------------------------------------------------------------

type Ouvinte = (payload: Json) => void;
const ouvintes = new Map<string, Set<Ouvinte>>();
let fonteSse: EventSource | null = null;
const nomesSse = new Set<string>();

// Events that came while nobody listened to their name wait for the first listener, so an
// event that arrives before the page subscribes (even before this module loaded) is not lost.
const pendentes = new Map<string, string[]>();
const MAX_PENDENTES = 100;

function entregar(nome: string, payloadTexto: string): void {
  const lista = ouvintes.get(nome);
  if (!lista || lista.size === 0) {
    const fila = pendentes.get(nome) ?? [];
    if (fila.length < MAX_PENDENTES) fila.push(payloadTexto);
    pendentes.set(nome, fila);
    return;
  }
  let payload: Json;
  try {
    payload = lerJson(payloadTexto);
  } catch {
    return;
  }
  for (const f of [...lista]) {
    try {
      f(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

if (transporte === 'janela') {
  const antes = window.__korvexEventos ?? [];
  window.__korvexEvent = entregar;
  window.__korvexEventos = [];
  for (const [n, p] of antes) entregar(n, p);
}

function ouvirSse(nome: string): void {
  if (transporte !== 'teste' || nomesSse.has(nome)) return;
  if (!fonteSse) fonteSse = new EventSource(`/events?token=${encodeURIComponent(token)}`);
  nomesSse.add(nome);
  fonteSse.addEventListener(nome, (ev) => entregar(nome, (ev as MessageEvent<string>).data));
}

/** Subscribes to a native event; returns the function that ends the subscription. */
export function assinar(nome: string, f: Ouvinte): () => void {
  let lista = ouvintes.get(nome);
  if (!lista) ouvintes.set(nome, (lista = new Set()));
  lista.add(f);
  ouvirSse(nome);
  const fila = pendentes.get(nome);
  if (fila) {
    pendentes.delete(nome);
    queueMicrotask(() => fila.forEach((p) => entregar(nome, p)));
  }
  return () => {
    lista!.delete(f);
  };
}

// ---- shell operations --------------------------------------------------------------------

async function op<T>(nome: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await invocar(`shell.${nome}`, args)) as T;
}

export type Borda = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';

export interface OpcoesArquivo {
  title?: string;
  default_path?: string;
  filters: FiltroArquivo[];
}

/** The desktop shell's own operations (window, clipboard, file dialogs, opener, folders). */
export const shell = {
  minimizar: () => op<null>('window.minimize'),
  alternarMaximizar: () => op<null>('window.toggle_maximize'),
  estaMaximizada: () => op<boolean>('window.is_maximized'),
  mostrar: () => op<null>('window.show'),
  focar: () => op<null>('window.set_focus'),
  /** Like the system's close: the page gets 'window:close-requested'. */
  fechar: () => op<null>('window.close'),
  /** Ends the program; outside the shell the browser window is closed. */
  destruir: async (): Promise<null> => {
    if (!emShell) {
      window.close();
      return null;
    }
    return op<null>('window.destroy');
  },
  arrastar: () => op<null>('window.start_drag'),
  redimensionar: (edge: Borda) => op<null>('window.start_resize', { edge }),
  fundo: (r: number, g: number, b: number, a = 255) => op<null>('window.set_background', { r, g, b, a }),
  tamanhoInterno: () => op<TamanhoJanela>('window.inner_size'),
  lerClipboard: async (): Promise<string> => {
    if (!emShell) return navigator.clipboard ? navigator.clipboard.readText() : '';
    return op<string>('clipboard.read_text');
  },
  escreverClipboard: async (text: string): Promise<null> => {
    if (!emShell) {
      await navigator.clipboard?.writeText(text);
      return null;
    }
    return op<null>('clipboard.write_text', { text });
  },
  abrirArquivo: (o: OpcoesArquivo) => op<string | null>('dialog.open', { ...o }),
  salvarArquivo: (o: OpcoesArquivo) => op<string | null>('dialog.save', { ...o }),
  /**
   * The save dialog that also tells which of `o.filters` the player left chosen (its index;
   * null when the dialog does not say). A path the dialog answers is one the player already
   * confirmed replacing, when it existed.
   */
  salvarArquivoComFiltro: async (o: OpcoesArquivo): Promise<{ path: string; filter: number | null } | null> => {
    const r = await op<Json>('dialog.save', { ...o, with_filter: true });
    if (r === null) return null;
    if (typeof r === 'string') return { path: r, filter: null };
    const { path, filter } = r as { path?: unknown; filter?: unknown };
    if (typeof path !== 'string') return null;
    return { path, filter: typeof filter === 'number' || typeof filter === 'bigint' ? Number(filter) : null };
  },
  abrirUrl: (url: string) => op<null>('opener.open_url', { url }),
  abrirCaminho: (path: string) => op<null>('opener.open_path', { path }),
  revelar: (path: string) => op<null>('opener.reveal', { path }),
  documentos: () => op<string>('path.documents'),
  /**
   * The absolute path of the file a command given `path` writes: "~/" is the home folder, a
   * relative path is taken from the program's current folder.
   */
  caminhoAbsoluto: (path: string) => op<string>('path.absolute', { path }),
  /** One page of the update server's release list, fetched by native code. */
  versoes: (page: number) => op<Json>('update.releases', { page }),
  /**
   * The player asked to leave while an install is on its way: installed, the new version
   * closes too. Answers whether an install was on its way.
   */
  sairAposInstalar: () => op<boolean>('update.exit_after_install'),
};

/** Joins path pieces with single separators (the page never sees Windows paths here). */
export function juntarCaminho(...partes: string[]): string {
  return partes
    .filter((p) => p !== '')
    .map((p, i) => (i === 0 ? p.replace(/\/+$/, '') : p.replace(/^\/+|\/+$/g, '')))
    .join('/');
}
