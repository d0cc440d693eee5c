// The single store: state, actions, the methods that call native commands, the polling
// loops, the native events and the persistence of the saved record.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, getAbaCorrente, getRodando, setAbaCorrente, setRodando } from '../api';
import { assinar, emShell } from '../bridge';
import type { Json } from '../json';
import { corFundoJanela, marcarTema, observarPreferencia, sistemaPrefereEscuro, temaEscuro } from '../tema';
import type { TabSnapshot, TabSummary } from '../tipos';
import { frenteAoFechar, montarAbasAbertas, nomeNovaAba } from './abas';
import { reduzir, type Acao, type Despachar, type Frente } from './acoes';
import { estadoInicial, type Estado } from './estado';
import { gravar, lerGravado, type Gravado } from './gravado';

/** Timings of the loops, in milliseconds. */
export const TEMPOS = {
  snapRodando: 100,
  snapParado: 500,
  samplesRodando: 1000,
  resumo: 1000,
  aviso: 8000,
};

export interface Store {
  /** The state. */
  s: Estado;
  /** The action dispatcher. */
  d: Despachar;
  /** The current state, also between renders (for handlers that run after awaits). */
  agora: () => Estado;
  atualizar: () => Promise<TabSnapshot | undefined>;
  atualizarSamples: () => Promise<void>;
  atualizarResumo: () => Promise<TabSummary[]>;
  exec: <T>(fn: () => Promise<T> | T) => Promise<T | undefined>;
  ativar: (id: number) => Promise<void>;
  novaAba: (nome?: string) => Promise<number>;
  fecharAbas: (ids: number[], forcado?: boolean) => Promise<void>;
  fecharAba: (id: number, forcado?: boolean) => Promise<void>;
}

const Contexto = createContext<Store | null>(null);

export function useStore(): Store {
  const st = useContext(Contexto);
  if (!st) throw new Error('useStore fora do StoreProvider');
  return st;
}

function textoErro(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

async function carregarAba(id: number): Promise<Frente> {
  const [snap, samples] = await Promise.all([api.snapshot(id), api.samples(id)]);
  return { id, snap, samples };
}

/** Builds the methods over a state reference; kept apart from rendering so it reads plainly. */
function criarMetodos(ref: { current: Estado }, d: Despachar): Omit<Store, 's' | 'd'> {
  let pedidoAtivar = 0;

  const atualizar = async (): Promise<TabSnapshot | undefined> => {
    const id = getAbaCorrente();
    if (!emShell || id === 0) return undefined;
    const snap = await api.snapshot(id);
    if (getAbaCorrente() === id) setRodando(snap.running);
    d({ tipo: 'snap', aba: id, snap });
    return snap;
  };

  const atualizarSamples = async (): Promise<void> => {
    const id = getAbaCorrente();
    if (!emShell || id === 0) return;
    const samples = await api.samples(id);
    d({ tipo: 'samples', aba: id, samples });
  };

  const atualizarResumo = async (): Promise<TabSummary[]> => {
    if (!emShell) return [];
    const resumo = await api.resumo_abas();
    d({ tipo: 'resumo', resumo });
    return resumo;
  };

  const exec = async <T,>(fn: () => Promise<T> | T): Promise<T | undefined> => {
    let r: T | undefined;
    try {
      r = await fn();
    } catch (e) {
      d({ tipo: 'aviso', aviso: { texto: textoErro(e), icone: 'erro' } });
      r = undefined;
    }
    await atualizar().catch(() => {});
    await atualizarSamples().catch(() => {});
    void atualizarResumo().catch(() => {});
    return r;
  };

  const ativar = async (id: number): Promise<void> => {
    if (id === getAbaCorrente()) return;
    const pedido = ++pedidoAtivar;
    const frente = await carregarAba(id);
    // A later request, or a tab that closed meanwhile, wins over this reply.
    if (pedido !== pedidoAtivar || !ref.current.abas.some((a) => a.id === id)) return;
    setAbaCorrente(id);
    setRodando(frente.snap?.running ?? false);
    d({ tipo: 'ativar', frente });
  };

  const novaAba = async (nome?: string): Promise<number> => {
    const base = getAbaCorrente();
    const id = await api.nova_aba(base === 0 ? null : base);
    const frente = await carregarAba(id);
    pedidoAtivar++;
    setAbaCorrente(id);
    setRodando(frente.snap?.running ?? false);
    d({ tipo: 'novaAba', aba: { id, nome: nome ?? nomeNovaAba(ref.current.abas) }, frente });
    void atualizarResumo().catch(() => {});
    return id;
  };

  const fecharAbas = async (ids: number[], forcado = false): Promise<void> => {
    const existe = (id: number) => ref.current.abas.some((a) => a.id === id);
    let alvo = [...new Set(ids)].filter(existe);
    if (alvo.length === 0 || alvo.length >= ref.current.abas.length) return;
    if (!forcado) {
      const resumo = await atualizarResumo();
      // A tab without a row (its lock was busy) may be running: it asks too.
      const perde = alvo.some((id) => {
        const r = resumo.find((x) => x.aba === id);
        return !r || r.running || (Number(r.wheel_len) > 0 && !r.exported);
      });
      if (perde) {
        d({ tipo: 'pedirFecharAba', ids: alvo });
        return;
      }
      alvo = alvo.filter(existe);
      if (alvo.length === 0 || alvo.length >= ref.current.abas.length) return;
    }
    const s = ref.current;
    const proxima = frenteAoFechar(s.abas, s.ativa, alvo);
    let frente: Frente | null = null;
    if (proxima !== null) {
      frente = await carregarAba(proxima);
      pedidoAtivar++;
      setAbaCorrente(proxima);
      setRodando(frente.snap?.running ?? false);
    }
    d({ tipo: 'fecharAba', ids: alvo, frente });
    await Promise.all(alvo.map((id) => api.fechar_aba(id).catch(() => null)));
  };

  return {
    agora: () => ref.current,
    atualizar,
    atualizarSamples,
    atualizarResumo,
    exec,
    ativar,
    novaAba,
    fecharAbas,
    fecharAba: (id, forcado) => fecharAbas([id], forcado),
  };
}

/** Opens the saved tabs (or one default tab) and brings the saved front tab forward. */
async function abrirAbasSalvas(g: Gravado, d: Despachar, m: Omit<Store, 's' | 'd'>): Promise<void> {
  let salvas = g.abas;
  let ids: number[];
  try {
    ids = await api.abrir_abas(salvas.map(({ p, o }) => ({ p, o })));
    if (ids.length === 0) throw new Error('nenhuma aba aberta');
  } catch {
    // A saved set that native code refuses still leaves the program with one tab.
    salvas = [];
    ids = await api.abrir_abas([]);
  }
  const abertas = montarAbasAbertas(salvas, ids, g.ativa);
  const frente = await carregarAba(abertas.frente);
  setAbaCorrente(abertas.frente);
  setRodando(frente.snap?.running ?? false);
  d({ tipo: 'abas', abas: abertas.abas, sessoes: abertas.sessoes, frente });
  void m.atualizarResumo().catch(() => {});
}

function ehObjetoJson(x: Json): x is { [k: string]: Json } {
  return typeof x === 'object' && x !== null && !Array.isArray(x);
}

export function StoreProvider({ children, gravado }: { children: ComponentChildren; gravado?: Gravado }) {
  const g = useMemo(() => gravado ?? lerGravado(), []);
  const ref = useRef<Estado>(null as unknown as Estado);
  if (ref.current === null) ref.current = estadoInicial(g);
  const [s, setS] = useState<Estado>(ref.current);
  const [iniciado, setIniciado] = useState(false);

  const d = useMemo<Despachar>(
    () => (a: Acao) => {
      const novo = reduzir(ref.current, a);
      if (novo !== ref.current) {
        ref.current = novo;
        setS(novo);
      }
    },
    [],
  );
  const m = useMemo(() => criarMetodos(ref, d), [d]);

  // Start: open the saved tabs, then poll; everything here runs inside the shell only.
  useEffect(() => {
    if (!emShell) return;
    let fim = false;
    let timerSnap: ReturnType<typeof setTimeout> | undefined;
    let ultimoSamples = -Infinity;
    let viaRodando = false;

    const passoSnap = async () => {
      try {
        const snap = await m.atualizar();
        const rodando = snap ? getRodando() : false;
        const agora = performance.now();
        if ((rodando && agora - ultimoSamples > TEMPOS.samplesRodando) || (viaRodando && !rodando)) {
          ultimoSamples = agora;
          await m.atualizarSamples();
        }
        viaRodando = rodando;
      } catch {
        /* keep the last good values */
      }
      if (!fim) timerSnap = setTimeout(passoSnap, getRodando() ? TEMPOS.snapRodando : TEMPOS.snapParado);
    };

    abrirAbasSalvas(g, d, m)
      .catch(() => {})
      .finally(() => {
        if (fim) return;
        setIniciado(true);
        void passoSnap();
      });

    const timerResumo = setInterval(() => void m.atualizarResumo().catch(() => {}), TEMPOS.resumo);
    const fimTerminou = assinar('aba-terminou', (p) => {
      if (!ehObjetoJson(p) || typeof p.aba !== 'number' || !ehObjetoJson(p.snap)) return;
      d({ tipo: 'terminou', aba: p.aba, snap: p.snap as unknown as TabSnapshot, quando: new Date().toISOString() });
      void m.atualizarResumo().catch(() => {});
    });
    return () => {
      fim = true;
      clearTimeout(timerSnap);
      clearInterval(timerResumo);
      fimTerminou();
    };
  }, []);

  // A notice goes away 8 seconds after the last one was set.
  useEffect(() => {
    if (!s.aviso) return;
    const t = setTimeout(() => d({ tipo: 'aviso', aviso: null }), TEMPOS.aviso);
    return () => clearTimeout(t);
  }, [s.aviso]);

  // Effective theme: the root attribute and the window background follow it.
  const [sistemaEscuro, setSistemaEscuro] = useState(sistemaPrefereEscuro);
  useEffect(() => observarPreferencia(setSistemaEscuro), []);
  const escuro = temaEscuro(s.tema, sistemaEscuro);
  const primeiroTema = useRef(true);
  useEffect(() => {
    marcarTema(escuro);
    // The start chain paints the window the first time.
    if (primeiroTema.current) primeiroTema.current = false;
    else void corFundoJanela();
  }, [escuro]);

  // Persistence: the whole record, once the saved tabs are open and a tab exists.
  useEffect(() => {
    if (!iniciado || s.abas.length === 0) return;
    gravar(s);
  }, [
    iniciado,
    s.abas,
    s.ativa,
    s.sessoes,
    s.tema,
    s.recentes,
    s.pastaExport,
    s.abrirExportado,
    s.dezenasExport,
    s.painel,
    s.historico,
  ]);

  const valor = useMemo<Store>(() => ({ s, d, ...m }), [s, d, m]);
  return <Contexto.Provider value={valor}>{children}</Contexto.Provider>;
}
