// The store's one state record and the shapes it holds.
import type { MatrizInfo, Options, ParamsDto, Sample, SessaoAba, TabSnapshot, TabSummary } from '../tipos';
import type { EntradaHistorico, Gravado, Painel, Tema, TrocaDezenas } from './registros';

export type { EntradaHistorico, Painel, Tema, TrocaDezenas };

/** Dialog ids; the stack's last id is the dialog on top. */
export type DialogoId =
  | 'parametros'
  | 'opcoes'
  | 'tabela'
  | 'acertos'
  | 'exportar'
  | 'erroGravar'
  | 'limpar'
  | 'sair'
  | 'saindo'
  | 'parando'
  | 'teclas'
  | 'sobre'
  | 'atualizar'
  | 'novidades'
  | 'fecharAba'
  | 'importar';

export type IconeAviso = 'ok' | 'marca' | 'erro' | 'info';

export interface Aviso {
  texto: string;
  icone: IconeAviso;
}

export interface AbaInfo {
  id: number;
  nome: string;
}

/**
 * What the `limpar` question confirms: clearing the wheels, or a parameter change (a swap or
 * new parameters) that throws them away just the same.
 */
export type PedidoLimpar = { fazer: 'limpar' } | { fazer: 'trocar' } | { fazer: 'parametros'; p: ParamsDto };

export interface Estado {
  abas: AbaInfo[];
  ativa: number;
  resumo: TabSummary[];
  sessoes: Record<number, SessaoAba>;
  graficos: Record<number, number>;
  fecharAba: number[] | null;
  snap: TabSnapshot | null;
  samples: Sample[];
  dialogos: DialogoId[];
  erroGravar: { msg: string; caminho: string } | null;
  aviso: Aviso | null;
  painel: Painel;
  historico: EntradaHistorico[];
  graficoDesde: number;
  tema: Tema;
  recentes: string[];
  pastaExport: string;
  abrirExportado: boolean;
  dezenasExport: Record<number, TrocaDezenas>;
  exportSel: number[] | null;
  matriz: { caminho: string; info: MatrizInfo } | null;
  pedidoLimpar: PedidoLimpar | null;
}

/** The state a store starts with, from the saved record (already checked by lerGravado). */
export function estadoInicial(g: Gravado): Estado {
  return {
    abas: [],
    ativa: 0,
    resumo: [],
    sessoes: {},
    graficos: {},
    fecharAba: null,
    snap: null,
    samples: [],
    dialogos: [],
    erroGravar: null,
    aviso: null,
    painel: g.painel,
    historico: g.historico,
    graficoDesde: 0,
    tema: g.tema,
    recentes: g.recentes,
    pastaExport: g.pastaExport,
    abrirExportado: g.abrirExportado,
    dezenasExport: g.dezenasExport,
    exportSel: null,
    matriz: null,
    pedidoLimpar: null,
  };
}

export type { Options, ParamsDto };
