// The update flow of the page: one updater state for the page's life, with subscribers,
// the background and manual checks (a found update is downloaded at once, installed only
// when asked), the install, the release notes shown after an update, and the release list
// that native code fetches page by page for the page.
import { useEffect, useState } from 'preact/hooks';
import { api } from './api';
import { assinar, emShell, shell } from './bridge';
import type { Json } from './json';
import type { TabSummary, UpdateSummary } from './tipos';
import { versoes } from './versao';

export type FaseAtualizacao = 'parado' | 'procurando' | 'baixando' | 'pronta' | 'instalando' | 'erro';

export interface Novidades {
  versao: string;
  notas: string[];
}

export interface EstadoAtualizador {
  fase: FaseAtualizacao;
  versao: string;
  notas: string[];
  pct: number;
  atual: string;
  verificado: boolean;
  erro: string;
  novidades: Novidades | null;
  /** The player asked to leave while installing: the exit waits for the install's end. */
  saidaAguardando: boolean;
}

export const ATUALIZADOR_INICIAL: EstadoAtualizador = {
  fase: 'parado',
  versao: '',
  notas: [],
  pct: 0,
  atual: '',
  verificado: false,
  erro: '',
  novidades: null,
  saidaAguardando: false,
};

/** One release of the server's list, as native code hands it over. */
export interface ItemVersao {
  version: string;
  pub_date: number;
  notes: Record<string, string[]>;
}

export interface PaginaVersoes {
  items: ItemVersao[];
  has_more: boolean;
}

/** Pages of the release list asked at most; native code refuses any further page too. */
export const MAX_PAGINAS_VERSOES = 20;
export const ESPERA_PRIMEIRA_BUSCA_MS = 30_000;
export const INTERVALO_BUSCA_MS = 360 * 60_000;

/** major x 1,000,000 + minor x 1,000 + patch of a leading "major.minor.patch"; else 0. */
export function numeroVersao(texto: string): number {
  const m = /^(\d+)\.(\d+)\.(\d+)/.exec(texto.trim());
  if (!m) return 0;
  return Number(m[1]) * 1_000_000 + Number(m[2]) * 1_000 + Number(m[3]);
}

/** The notes in the first language present of pt-BR, pt and en; none gives []. */
export function idiomaNotas(notes: Record<string, string[]> | null | undefined): string[] {
  if (!notes) return [];
  for (const l of ['pt-BR', 'pt', 'en']) {
    const x = notes[l];
    if (Array.isArray(x)) return x.filter((n) => typeof n === 'string');
  }
  return [];
}

/** A notes text split at line feeds, blank lines dropped. */
export function linhasNotas(texto: string | null | undefined): string[] {
  return (texto ?? '').split('\n').map((l) => l.replace(/\r$/, '')).filter((l) => l.trim() !== '');
}

/** Download percentage from an "update-progress" event: below 100 until the download ends. */
export function pctProgresso(done: unknown, total: unknown): number | null {
  const t = Number(total);
  if (total === null || total === undefined || !Number.isFinite(t) || t === 0) return null;
  return Math.min(99, Math.round((Number(done) / t) * 100));
}

/**
 * What an install would end in the other tabs: how many of them run, and whether wheels
 * not exported would be lost. Null when no other tab runs.
 */
export function avisoOutrasAbas(resumo: TabSummary[], ativa: number): string | null {
  const rodando = resumo.filter((r) => r.aba !== ativa && r.running);
  if (rodando.length === 0) return null;
  const perde = resumo.some((r) => r.aba !== ativa && Number(r.wheel_len) > 0 && !r.exported);
  const n = rodando.length;
  const abas = n === 1 ? '1 outra aba ainda está calculando' : `${n} outras abas ainda estão calculando`;
  return perde
    ? `${abas}. A instalação interrompe esses cálculos, e os fechamentos não exportados serão perdidos.`
    : `${abas}. A instalação interrompe esses cálculos.`;
}

/** What the updater reaches outside itself; the tests hand in their own. */
export interface PortasAtualizador {
  emShell: boolean;
  /** The running version and the one of the previous start (noted once per page life). */
  versoes(): Promise<{ anterior: string | null; atual: string }>;
  check(lang: string): Promise<UpdateSummary | null>;
  download(): Promise<unknown>;
  install(): Promise<unknown>;
  /** Native code hears that the exit waits for the install (see fimDaInstalacao). */
  sairAposInstalar(): Promise<unknown>;
  paginaVersoes(page: number): Promise<PaginaVersoes>;
  assinarProgresso(f: (p: Json) => void): () => void;
  depois(ms: number, f: () => void): void;
  aCada(ms: number, f: () => void): void;
}

export interface Atualizador {
  estado(): EstadoAtualizador;
  assinar(f: (e: EstadoAtualizador) => void): () => void;
  procurarAtualizacao(manual: boolean): Promise<void>;
  instalarAtualizacao(): Promise<void>;
  /**
   * Settles once no install is under way. The install owns the exit while it decides: a
   * successful one ends the program and has the new version close as well (native code is
   * told that the exit waits), a refused one lets the exit go on.
   */
  fimDaInstalacao(): Promise<void>;
  iniciarAtualizador(): Promise<void>;
  notasDaVersao(versao: string): Promise<ItemVersao | null>;
  limparNovidades(): void;
}

function textoErro(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function ehObjeto(x: Json): x is { [k: string]: Json } {
  return typeof x === 'object' && x !== null && !Array.isArray(x);
}

export function criarAtualizador(portas: PortasAtualizador): Atualizador {
  let e: EstadoAtualizador = ATUALIZADOR_INICIAL;
  const ouvintes = new Set<(e: EstadoAtualizador) => void>();
  let iniciado = false;

  const mudar = (parte: Partial<EstadoAtualizador>) => {
    e = { ...e, ...parte };
    for (const f of [...ouvintes]) f(e);
  };

  const notasDaVersao = async (versao: string): Promise<ItemVersao | null> => {
    for (let page = 0; page < MAX_PAGINAS_VERSOES; page++) {
      const p = await portas.paginaVersoes(page);
      if (!p || !Array.isArray(p.items) || p.items.length === 0) return null;
      const item = p.items.find((x) => x.version === versao);
      if (item) return item;
      if (!p.has_more) return null;
    }
    return null;
  };

  const procurarAtualizacao = async (manual: boolean): Promise<void> => {
    if (!portas.emShell) return;
    if (e.fase === 'procurando' || e.fase === 'baixando' || e.fase === 'instalando') return;
    if (!manual && e.fase === 'pronta') return;
    mudar({ fase: 'procurando', erro: '' });
    try {
      const achada = await portas.check('pt-BR');
      mudar({ verificado: true });
      if (!achada) {
        mudar({ fase: 'parado' });
        return;
      }
      mudar({ fase: 'baixando', versao: achada.version, notas: linhasNotas(achada.notes), pct: 0 });
      await portas.download();
      mudar({ fase: 'pronta', pct: 100 });
    } catch (err) {
      mudar({ fase: manual ? 'erro' : 'parado', erro: textoErro(err) });
    }
  };

  let instalacao: Promise<void> | null = null;

  const instalarAtualizacao = async (): Promise<void> => {
    mudar({ fase: 'instalando' });
    const feito = (async () => {
      try {
        await portas.install();
      } catch (err) {
        mudar({ fase: 'erro', erro: textoErro(err), saidaAguardando: false });
      }
    })();
    instalacao = feito;
    await feito;
    if (instalacao === feito) instalacao = null;
  };

  const fimDaInstalacao = async (): Promise<void> => {
    if (!instalacao) return;
    mudar({ saidaAguardando: true });
    portas.sairAposInstalar().catch(() => {});
    await instalacao;
  };

  const iniciarAtualizador = async (): Promise<void> => {
    if (iniciado || !portas.emShell) return;
    iniciado = true;
    let atual = '';
    let anterior: string | null = null;
    try {
      ({ atual, anterior } = await portas.versoes());
    } catch {
      atual = '';
    }
    mudar({ atual });
    portas.assinarProgresso((p) => {
      if (!ehObjeto(p) || e.fase !== 'baixando') return;
      const pct = pctProgresso(p.done, p.total);
      if (pct !== null) mudar({ pct });
    });
    if (anterior && atual && numeroVersao(atual) > numeroVersao(anterior)) {
      try {
        const p = await portas.paginaVersoes(0);
        const item = p?.items?.find((x) => x.version === atual);
        const notas = item ? idiomaNotas(item.notes) : [];
        if (notas.length > 0) mudar({ novidades: { versao: atual, notas } });
      } catch {
        /* no release notes this time */
      }
    }
    portas.depois(ESPERA_PRIMEIRA_BUSCA_MS, () => {
      void procurarAtualizacao(false);
      portas.aCada(INTERVALO_BUSCA_MS, () => void procurarAtualizacao(false));
    });
  };

  return {
    estado: () => e,
    assinar: (f) => {
      ouvintes.add(f);
      return () => {
        ouvintes.delete(f);
      };
    },
    procurarAtualizacao,
    instalarAtualizacao,
    fimDaInstalacao,
    iniciarAtualizador,
    notasDaVersao,
    limparNovidades: () => {
      if (e.novidades) mudar({ novidades: null });
    },
  };
}

/** The page's one updater. */
export const atualizador: Atualizador = criarAtualizador({
  emShell,
  versoes,
  check: (lang) => api.update_check(lang),
  download: () => api.update_download(),
  install: () => api.update_install(),
  sairAposInstalar: () => shell.sairAposInstalar(),
  paginaVersoes: async (page) => (await shell.versoes(page)) as unknown as PaginaVersoes,
  assinarProgresso: (f) => assinar('update-progress', f),
  depois: (ms, f) => void setTimeout(f, ms),
  aCada: (ms, f) => void setInterval(f, ms),
});

/** The updater state, redrawn on every change (title bar, sobre, atualizar, novidades). */
export function useAtualizador(): EstadoAtualizador {
  const [estado, setEstado] = useState(atualizador.estado());
  useEffect(() => {
    setEstado(atualizador.estado());
    return atualizador.assinar(setEstado);
  }, []);
  return estado;
}

/**
 * The updater as the dialogs "sobre" and "novidades" read it: the state, its changes, a
 * manual check, the notes of one version in the chosen language, and clearing `novidades`.
 */
export function fonteParaDialogos() {
  return {
    ler: () => atualizador.estado(),
    assinar: (f: () => void) => atualizador.assinar(() => f()),
    procurar: () => void atualizador.procurarAtualizacao(true),
    notasDaVersao: async (versao: string) => {
      const item = await atualizador.notasDaVersao(versao);
      return item ? { versao: item.version, pubDate: Number(item.pub_date), notas: idiomaNotas(item.notes) } : null;
    },
    limparNovidades: () => atualizador.limparNovidades(),
  };
}
