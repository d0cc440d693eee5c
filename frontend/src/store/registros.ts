// The records that both the store's state and the saved record ("korvex.v2") hold. They sit
// in a module of their own so that the state and the saved record import them from here and
// never each other.
import type { Inteiro, Options, ParamsDto } from '../tipos';

export type Tema = 'claro' | 'escuro' | 'sistema';
export type Painel = 'evolucao' | 'dezenas' | 'historico';

export interface EntradaHistorico {
  quando: string;
  aba: string;
  params: string;
  modo: string;
  fase: string;
  jogos: Inteiro;
  valido: boolean;
  tempoMs: number;
  semente: Inteiro;
  limite: Inteiro | null;
}

export interface TrocaDezenas {
  usar: boolean;
  dezenas: number[];
}

export interface AbaGravada {
  nome: string;
  p: ParamsDto;
  o: Options;
}

export interface Gravado {
  abas: AbaGravada[];
  ativa: number;
  tema: Tema;
  recentes: string[];
  pastaExport: string;
  abrirExportado: boolean;
  dezenasExport: Record<number, TrocaDezenas>;
  painel: Painel;
  historico: EntradaHistorico[];
}
