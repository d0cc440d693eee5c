// The store's methods: the steps that call native commands and then dispatch actions, and
// the opening of the saved tabs at start. Kept apart from rendering so they can be tested
// with a fake command object.
import { api, getAbaCorrente, setAbaCorrente, setRodando } from '../api';
import { emShell } from '../bridge';
import type { TabSnapshot, TabSummary } from '../tipos';
import { frenteAoFechar, montarAbasAbertas, nomeNovaAba } from './abas';
import type { Despachar, Frente } from './acoes';
import type { Estado } from './estado';
import type { Gravado } from './gravado';

export interface Metodos {
  /** The newest state, also between renders (for handlers that run after awaits). */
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

function textoErro(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

async function carregarAba(id: number): Promise<Frente> {
  const [snap, samples] = await Promise.all([api.snapshot(id), api.samples(id)]);
  return { id, snap, samples };
}

/** The methods over a state reference and the dispatcher. */
export function criarMetodos(ref: { current: Estado }, d: Despachar): Metodos {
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
export async function abrirAbasSalvas(g: Gravado, d: Despachar, m: Metodos): Promise<void> {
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
