// Texts of the confirmation dialogs, from the counts they are about.
import type { Inteiro } from '../../json';
import { fmtParams, plural } from '../../formato';
import type { PedidoLimpar } from '../../store/estado';
import type { ParamsDto, TabSnapshot, TabSummary } from '../../tipos';

type Fmt = (n: Inteiro) => string;

export interface TextoPedidoLimpar {
  titulo: string;
  pergunta: string;
}

/**
 * The question before a step that throws the wheels away names the step the player took (its
 * action and key); `anteriores` are the parameters a swap goes back to.
 */
export function textoPedidoLimpar(pedido: PedidoLimpar, anteriores: ParamsDto | null | undefined): TextoPedidoLimpar {
  switch (pedido.fazer) {
    case 'limpar':
      return { titulo: 'Limpar (Alt+L)', pergunta: 'Limpar o fechamento atual?' };
    case 'trocar':
      return {
        titulo: 'Trocar parâmetros (Shift+Ins)',
        pergunta: anteriores ? `Voltar para os parâmetros ${fmtParams(anteriores)}?` : 'Voltar para os parâmetros anteriores?',
      };
    case 'parametros':
      return { titulo: 'Parâmetros (Ins)', pergunta: `Mudar para os parâmetros ${fmtParams(pedido.p)}?` };
  }
}

export function textoLimpar(w: Inteiro, m: Inteiro, fmt: Fmt): string {
  const temW = BigInt(w) > 0n;
  const temM = BigInt(m) > 0n;
  const descartados = `${fmt(w)} ${plural(w, 'jogo será descartado', 'jogos serão descartados')}`;
  const marcado = `${fmt(m)} ${plural(m, 'jogo', 'jogos')}`;
  if (temW && temM) return `${descartados}, junto com o fechamento marcado (${marcado}).`;
  if (temW) return `${descartados}.`;
  return `O fechamento marcado (${marcado}) será descartado.`;
}

export interface TextoFecharAbas {
  titulo: string;
  pergunta: string;
  linhas: string[];
  botao: string;
}

/** The close-tabs confirmation for the tabs that still exist (names and summary rows). */
export function textoFecharAbas(
  abas: readonly { nome: string; resumo: TabSummary | undefined }[],
  fmt: Fmt,
): TextoFecharAbas | null {
  if (abas.length === 0) return null;
  if (abas.length === 1) {
    const [a] = abas;
    return {
      titulo: 'Fechar jogo (Ctrl+W)',
      pergunta: `Fechar “${a.nome}”?`,
      linhas: [
        a.resumo?.running
          ? 'O cálculo desta aba ainda está rodando e será parado.'
          : `O fechamento (${fmt(a.resumo?.wheel_len ?? 0)} ${plural(a.resumo?.wheel_len ?? 0, 'jogo', 'jogos')}) não foi exportado e será descartado.`,
      ],
      botao: 'Fechar',
    };
  }
  const n = abas.length;
  const r = abas.filter((a) => a.resumo?.running).length;
  const u = naoExportados(abas.flatMap((a) => (a.resumo ? [a.resumo] : [])));
  const linhas: string[] = [];
  if (r > 1) linhas.push(`${r} cálculos ainda estão rodando e serão parados.`);
  else if (r === 1) linhas.push('1 cálculo ainda está rodando e será parado.');
  const descarte = linhaNaoExportados(u);
  if (descarte !== null) linhas.push(descarte);
  return { titulo: 'Fechar as outras abas', pergunta: `Fechar as outras ${n} abas?`, linhas, botao: `Fechar ${n}` };
}

/** The line about u idle tabs whose wheel was never exported; null for none. */
export function linhaNaoExportados(u: number): string | null {
  if (u > 1) return `${u} fechamentos não foram exportados e serão descartados.`;
  if (u === 1) return '1 fechamento não foi exportado e será descartado.';
  return null;
}

/** Idle tabs that hold a wheel never exported. */
export function naoExportados(resumo: readonly TabSummary[]): number {
  return resumo.filter((r) => !r.running && BigInt(r.wheel_len) > 0n && !r.exported).length;
}

/**
 * The best wheel the exit question names: the run's, so only while the tab in front runs and
 * has found one not yet exported. An idle tab in front holds one of the wheels never
 * exported, which the question counts with the others.
 */
function melhorDaFrente(snap: TabSnapshot | null): Inteiro | null {
  if (!snap || !snap.running || snap.exported || snap.best === null) return null;
  return BigInt(snap.best) > 0n ? snap.best : null;
}

export interface TextoSair {
  pergunta: string;
  linhas: string[];
  /** The confirming button: with runs going on it stops them first. */
  botao: 'Parar e sair' | 'Sair';
}

/**
 * The exit confirmation: r running tabs (with none running but wheels to lose, the plain
 * question); the best wheel of the run in front when not exported; u idle tabs holding a
 * wheel never exported.
 */
export function textoSair(r: number, melhorNaoExportado: Inteiro | null, u: number, fmt: Fmt): TextoSair {
  const descarte = linhaNaoExportados(u);
  if (r === 0 && descarte !== null) return { pergunta: 'Sair do Korvex?', linhas: [descarte], botao: 'Sair' };
  const extra = descarte !== null ? [descarte] : [];
  if (r > 1) return { pergunta: `${r} cálculos ainda estão rodando.`, linhas: ['Parar os motores e sair?', ...extra], botao: 'Parar e sair' };
  let detalhe = 'Parar o motor e sair?';
  if (melhorNaoExportado !== null) detalhe += ` O melhor fechamento (${fmt(melhorNaoExportado)} ${plural(melhorNaoExportado, 'jogo', 'jogos')}) não foi exportado.`;
  return { pergunta: 'O cálculo ainda está rodando.', linhas: [detalhe, ...extra], botao: 'Parar e sair' };
}

/** The exit confirmation for the snapshot of the tab in front and the summary rows. */
export function textoSairDe(snap: TabSnapshot | null, resumo: readonly TabSummary[], fmt: Fmt): TextoSair {
  // The tab in front may have started after the rows were read.
  const r = Math.max(resumo.filter((x) => x.running).length, snap?.running ? 1 : 0);
  return textoSair(r, melhorDaFrente(snap), naoExportados(resumo), fmt);
}
