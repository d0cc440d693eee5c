// The records that cross the bridge, as the native commands write them. Integers that may
// pass 2^53 are `Inteiro` (number or BigInt); see json.ts.
import type { Inteiro } from './json';

export type { Inteiro };

export interface ParamsDto {
  v: number;
  k: number;
  t: number;
  m: number;
}

export interface Options {
  auto_stop: boolean;
  time_limit_secs: Inteiro;
  warn_clear: boolean;
  seed: Inteiro;
}

/** A tab as the page keeps and saves it. */
export interface SessaoAba {
  p: ParamsDto;
  o: Options;
}

export const PARAMS_PADRAO: ParamsDto = { v: 15, k: 6, t: 4, m: 5 };
export const OPTIONS_PADRAO: Options = { auto_stop: true, time_limit_secs: 30, warn_clear: true, seed: 59087 };

export interface Preview {
  valid: boolean;
  error: string | null;
  formations: Inteiro;
  full_wheel: Inteiro;
  lower_bound: Inteiro;
  lower_bound_is_schonheim: boolean;
  memory_bytes: Inteiro;
  sentence: string;
}

/** Action ids that the snapshot's `enabled` carries. */
export type AcaoHabilitavel =
  | 'run_rule'
  | 'run_full'
  | 'stop'
  | 'continue_run'
  | 'table'
  | 'hits'
  | 'export'
  | 'mark'
  | 'restore'
  | 'clear'
  | 'params'
  | 'swap_params'
  | 'options';

export type EnabledActions = Record<AcaoHabilitavel, boolean>;

export type SuggestedAction = 'Stop' | 'RunFull' | 'None';

export interface TabSnapshot {
  params: ParamsDto;
  prev_params: ParamsDto | null;
  preview: Preview;
  options: Options;
  running: boolean;
  phase: string;
  mode: string;
  total: Inteiro;
  best: Inteiro | null;
  moved: Inteiro;
  moves: Inteiro;
  deleted: Inteiro;
  way: Inteiro | null;
  uncovered: Inteiro;
  target: Inteiro | null;
  temperature: number | null;
  max_total: Inteiro;
  complete: boolean;
  invalid: boolean;
  elapsed_ms: number;
  remaining_ms: number | null;
  wheel_len: Inteiro;
  marked_len: Inteiro;
  /** Moves on every replacement or emptying of the wheel, also at the same size. */
  wheel_gen?: Inteiro;
  exported: boolean;
  importado: boolean;
  enabled: EnabledActions;
  suggested: SuggestedAction;
  status: string;
}

export interface Sample {
  t_ms: number;
  total: Inteiro;
  best: Inteiro | null;
  uncovered: Inteiro;
}

export interface TabSummary {
  aba: number;
  running: boolean;
  phase: string;
  total: Inteiro;
  wheel_len: Inteiro;
  exported: boolean;
  memory_bytes: Inteiro;
}

export type RunMode = 'Rule' | 'Full' | 'Continue';
export type ExportFormat = 'Dat' | 'Txt' | 'Csv';

export interface Maquina {
  cpu: string;
  nucleos: number | null;
  threads: number;
  ghz: number;
  ram_total: Inteiro;
}

export interface LeituraSistema {
  cpu_proc: number;
  cpu_total: number;
  mem_proc: Inteiro;
  mem_total: Inteiro;
}

export interface TableQuery {
  dezena?: number | null;
  only_highlighted?: boolean | null;
  draw?: number[] | null;
}

export interface TableRow {
  index: Inteiro;
  numbers: number[];
  ordinal: Inteiro;
  highlighted: boolean;
  hits: number | null;
}

export interface RowsPage {
  total_rows: Inteiro;
  rows: TableRow[];
}

export interface DrawCheck {
  best: number;
  by_hits: Inteiro[];
}

export interface HitsResult {
  dist: Inteiro[];
  formations: Inteiro;
  games: Inteiro;
  guarantee_ok: boolean;
  message: string;
}

export interface MatrizInfo {
  jogos: Inteiro;
  k: number;
  maior: number;
  repetidos: Inteiro;
  cabecalho: ParamsDto | null;
}

export interface UpdateSummary {
  version: string;
  current: string;
  notes: string;
  date: string | null;
}

export interface UpdateProgress {
  done: Inteiro;
  total: Inteiro | null;
}

export interface TamanhoJanela {
  width: number;
  height: number;
}

export interface FiltroArquivo {
  name: string;
  extensions: string[];
}
