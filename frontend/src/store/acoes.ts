// The store's named actions: each is a pure function of the state and its payload that
// returns a new state (or the same one when nothing changes).
import { escreverJson } from '../json';
import { fmtContagem, fmtParams } from '../formato';
import type { MatrizInfo, Sample, SessaoAba, TabSnapshot, TabSummary } from '../tipos';
import type { AbaInfo, Aviso, DialogoId, EntradaHistorico, Estado, Painel, PedidoLimpar, Tema, TrocaDezenas } from './estado';
import { MAX_HISTORICO, MAX_RECENTES } from './gravado';

/** The tab coming to the front, loaded with its snapshot and samples. */
export interface Frente {
  id: number;
  snap: TabSnapshot | null;
  samples: Sample[];
}

export type Acao =
  | { tipo: 'abas'; abas: AbaInfo[]; sessoes: Record<number, SessaoAba>; frente: Frente }
  | { tipo: 'ativar'; frente: Frente }
  | { tipo: 'novaAba'; aba: AbaInfo; frente: Frente }
  | { tipo: 'pedirFecharAba'; ids: number[] }
  | { tipo: 'fecharAba'; ids: number[]; frente: Frente | null }
  | { tipo: 'renomear'; id: number; nome: string }
  | { tipo: 'moverAba'; de: number; para: number }
  | { tipo: 'resumo'; resumo: TabSummary[] }
  | { tipo: 'terminou'; aba: number; snap: TabSnapshot; quando: string }
  | { tipo: 'snap'; aba: number; snap: TabSnapshot }
  | { tipo: 'samples'; aba: number; samples: Sample[] }
  | { tipo: 'abrir'; dialogo?: DialogoId | null }
  | { tipo: 'empilhar'; dialogo: DialogoId }
  | { tipo: 'remover'; dialogo: DialogoId }
  | { tipo: 'fechar' }
  | { tipo: 'exportar'; sel: number[] | null }
  | { tipo: 'matriz'; matriz: { caminho: string; info: MatrizInfo } }
  | { tipo: 'exportado'; caminho: string; n: number | bigint }
  | { tipo: 'abrirExportado'; abrir: boolean }
  | { tipo: 'dezenasExport'; v: number; troca: TrocaDezenas }
  | { tipo: 'erroGravar'; msg: string; caminho: string }
  | { tipo: 'tema'; tema: Tema }
  | { tipo: 'aviso'; aviso: Aviso | null }
  | { tipo: 'painel'; painel: Painel }
  | { tipo: 'limparHistorico' }
  | { tipo: 'grafico'; reiniciar: boolean }
  | { tipo: 'pedirLimpar'; pedido: PedidoLimpar };

export type Despachar = (a: Acao) => void;

/** Notes the tab's parameters and options from its snapshot (same text: unchanged). */
export function gravarSessao(s: Estado, id: number, snap: TabSnapshot | null): Estado {
  if (!snap) return s;
  const nova: SessaoAba = { p: snap.params, o: snap.options };
  const atual = s.sessoes[id];
  if (atual && escreverJson(atual) === escreverJson(nova)) return s;
  return { ...s, sessoes: { ...s.sessoes, [id]: nova } };
}

/** Brings a loaded tab to the front, keeping the chart start of the one that leaves. */
export function trazerAba(s: Estado, frente: Frente): Estado {
  let graficos = s.graficos;
  if (s.ativa !== 0) graficos = { ...graficos, [s.ativa]: s.graficoDesde };
  const r: Estado = {
    ...s,
    graficos,
    ativa: frente.id,
    snap: frente.snap,
    samples: frente.samples,
    graficoDesde: graficos[frente.id] ?? 0,
  };
  return gravarSessao(r, frente.id, frente.snap);
}

function semDialogo(pilha: DialogoId[], d: DialogoId): DialogoId[] {
  return pilha.filter((x) => x !== d);
}

function sem<T>(m: Record<number, T>, ids: number[]): Record<number, T> {
  const r = { ...m };
  for (const id of ids) delete r[id];
  return r;
}

function entradaHistorico(nome: string, snap: TabSnapshot, quando: string): EntradaHistorico {
  const o = snap.options;
  return {
    quando,
    aba: nome,
    params: fmtParams(snap.params),
    modo: snap.mode,
    fase: snap.phase,
    jogos: snap.wheel_len,
    valido: snap.complete && !snap.invalid,
    tempoMs: snap.elapsed_ms,
    semente: o.seed,
    // The limit cuts every mode's run, the rule's too.
    limite: o.auto_stop ? o.time_limit_secs : null,
  };
}

/** Everything after the last "/" or "\" removed, the separator kept. */
export function pastaDe(caminho: string): string {
  const i = Math.max(caminho.lastIndexOf('/'), caminho.lastIndexOf('\\'));
  return i < 0 ? '' : caminho.slice(0, i + 1);
}

export function reduzir(s: Estado, a: Acao): Estado {
  switch (a.tipo) {
    case 'abas':
      return trazerAba({ ...s, abas: a.abas, sessoes: a.sessoes, ativa: 0 }, a.frente);

    case 'ativar':
      return a.frente.id === s.ativa ? s : trazerAba(s, a.frente);

    case 'novaAba':
      return trazerAba({ ...s, abas: [...s.abas, a.aba] }, a.frente);

    case 'pedirFecharAba':
      return { ...s, fecharAba: a.ids, dialogos: [...semDialogo(s.dialogos, 'fecharAba'), 'fecharAba'] };

    case 'fecharAba': {
      const fora = new Set(a.ids);
      let r: Estado = {
        ...s,
        abas: s.abas.filter((x) => !fora.has(x.id)),
        resumo: s.resumo.filter((x) => !fora.has(x.aba)),
        sessoes: sem(s.sessoes, a.ids),
        graficos: sem(s.graficos, a.ids),
        fecharAba: null,
        dialogos: semDialogo(s.dialogos, 'fecharAba'),
      };
      if (a.frente) r = trazerAba({ ...r, ativa: 0 }, a.frente);
      return r;
    }

    case 'renomear':
      return { ...s, abas: s.abas.map((x) => (x.id === a.id ? { ...x, nome: a.nome } : x)) };

    case 'moverAba': {
      if (a.de === a.para || a.de < 0 || a.de >= s.abas.length) return s;
      const abas = [...s.abas];
      const [x] = abas.splice(a.de, 1);
      abas.splice(Math.max(0, Math.min(a.para, abas.length)), 0, x);
      return { ...s, abas };
    }

    case 'resumo':
      return a.resumo === s.resumo || escreverJson(a.resumo) === escreverJson(s.resumo) ? s : { ...s, resumo: a.resumo };

    case 'terminou': {
      const aba = s.abas.find((x) => x.id === a.aba);
      const jogos = a.snap.wheel_len;
      if (!aba || jogos === 0 || jogos === 0n) return s;
      const historico = [entradaHistorico(aba.nome, a.snap, a.quando), ...s.historico].slice(0, MAX_HISTORICO);
      return { ...s, historico };
    }

    case 'snap': {
      if (a.aba !== s.ativa) return s;
      const texto = fmtParams(a.snap.params);
      const recentes =
        s.recentes[0] === texto ? s.recentes : [texto, ...s.recentes.filter((r) => r !== texto)].slice(0, MAX_RECENTES);
      // The snapshot a tab came forward with is the very object of the next identical poll:
      // it still puts its parameters on the recent list.
      if (a.snap === s.snap && recentes === s.recentes) return s;
      const comecou = a.snap.running && !(s.snap?.running ?? false);
      // Polls mostly bring the same snapshot again: keep the state, so nothing redraws.
      const mesmo = s.snap !== null && escreverJson(s.snap) === escreverJson(a.snap);
      const graficoDesde = comecou ? 0 : s.graficoDesde;
      const sessao = gravarSessao(s, a.aba, a.snap);
      if (mesmo && recentes === s.recentes && graficoDesde === s.graficoDesde && sessao === s) return s;
      return { ...sessao, snap: mesmo ? s.snap : a.snap, recentes, graficoDesde };
    }

    case 'samples':
      return a.aba === s.ativa && a.samples !== s.samples ? { ...s, samples: a.samples } : s;

    case 'abrir':
      return { ...s, dialogos: a.dialogo ? [a.dialogo] : [], exportSel: null };

    case 'empilhar':
      return s.dialogos.includes(a.dialogo) ? s : { ...s, dialogos: [...s.dialogos, a.dialogo] };

    case 'remover':
      return s.dialogos.includes(a.dialogo) ? { ...s, dialogos: semDialogo(s.dialogos, a.dialogo) } : s;

    case 'fechar': {
      if (s.dialogos.length === 0) return s;
      const topo = s.dialogos[s.dialogos.length - 1];
      const r: Estado = { ...s, dialogos: s.dialogos.slice(0, -1) };
      if (topo === 'exportar') r.exportSel = null;
      if (topo === 'fecharAba') r.fecharAba = null;
      return r;
    }

    case 'exportar':
      return { ...s, dialogos: [...semDialogo(s.dialogos, 'exportar'), 'exportar'], exportSel: a.sel };

    case 'matriz':
      return { ...s, matriz: a.matriz, dialogos: ['importar'] };

    case 'exportado':
      return {
        ...s,
        pastaExport: pastaDe(a.caminho),
        exportSel: null,
        dialogos: s.dialogos.filter((d) => d !== 'exportar' && d !== 'erroGravar'),
        aviso: { texto: `${fmtContagem(a.n, 'jogo gravado', 'jogos gravados')} em ${a.caminho}`, icone: 'ok' },
      };

    case 'abrirExportado':
      return s.abrirExportado === a.abrir ? s : { ...s, abrirExportado: a.abrir };

    case 'dezenasExport':
      return { ...s, dezenasExport: { ...s.dezenasExport, [a.v]: a.troca } };

    case 'erroGravar':
      return { ...s, erroGravar: { msg: a.msg, caminho: a.caminho }, dialogos: [...s.dialogos, 'erroGravar'] };

    case 'tema':
      return s.tema === a.tema ? s : { ...s, tema: a.tema };

    case 'aviso':
      return { ...s, aviso: a.aviso };

    case 'painel':
      return s.painel === a.painel ? s : { ...s, painel: a.painel };

    case 'limparHistorico':
      return s.historico.length === 0 ? s : { ...s, historico: [] };

    case 'grafico':
      return a.reiniciar ? { ...s, graficoDesde: s.snap ? s.snap.elapsed_ms : 0 } : s;

    case 'pedirLimpar':
      // Clearing comes from an action (the stack is replaced); a parameter change from the
      // parameters dialog asks above it, so that "Não" goes back to the fields.
      return {
        ...s,
        pedidoLimpar: a.pedido,
        dialogos: a.pedido.fazer === 'parametros' ? [...semDialogo(s.dialogos, 'limpar'), 'limpar'] : ['limpar'],
        exportSel: a.pedido.fazer === 'parametros' ? s.exportSel : null,
      };
  }
}
