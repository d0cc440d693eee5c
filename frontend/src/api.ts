// One typed method per native command the page uses. Per-tab methods address `abaCorrente`,
// the tab in front, which only the store's methods change (just before the matching action),
// so that a command sent afterwards reaches the tab that is coming to the front.
import { invocar } from './bridge';
import type {
  DrawCheck,
  ExportFormat,
  HitsResult,
  Inteiro,
  LeituraSistema,
  Maquina,
  MatrizInfo,
  Options,
  ParamsDto,
  Preview,
  RowsPage,
  RunMode,
  Sample,
  SessaoAba,
  TabSnapshot,
  TabSummary,
  UpdateSummary,
} from './tipos';

let abaCorrente = 0;
let rodando = false;

/** The id of the tab in front (0 = none). */
export function getAbaCorrente(): number {
  return abaCorrente;
}
export function setAbaCorrente(id: number): void {
  abaCorrente = id;
}
/** Whether the tab in front was running at the last snapshot (drives the poll rate). */
export function getRodando(): boolean {
  return rodando;
}
export function setRodando(r: boolean): void {
  rodando = r;
}

function cmd<T>(nome: string, args: Record<string, unknown> = {}): Promise<T> {
  return invocar(nome, args) as Promise<T>;
}

const aba = () => abaCorrente;

export const api = {
  abrir_abas: (abas: SessaoAba[]) => cmd<number[]>('abrir_abas', { abas: abas.map(({ p, o }) => ({ p, o })) }),
  nova_aba: (base: number | null) => cmd<number>('nova_aba', { base }),
  fechar_aba: (id: number) => cmd<null>('fechar_aba', { aba: id }),
  resumo_abas: () => cmd<TabSummary[]>('resumo_abas'),
  maquina: () => cmd<Maquina>('maquina'),
  leitura_sistema: () => cmd<LeituraSistema>('leitura_sistema'),
  snapshot: (id: number = aba()) => cmd<TabSnapshot>('snapshot', { aba: id }),
  samples: (id: number = aba()) => cmd<Sample[]>('samples', { aba: id }),
  tooltip_for: (id: string) => cmd<string>('tooltip_for', { aba: aba(), id }),
  preview_params: (p: ParamsDto) => cmd<Preview>('preview_params', { p }),
  set_params: (p: ParamsDto) => cmd<null>('set_params', { aba: aba(), p }),
  swap_params: () => cmd<null>('swap_params', { aba: aba() }),
  set_options: (o: Options) => cmd<null>('set_options', { aba: aba(), o }),
  new_seed: () => cmd<Inteiro>('new_seed', { aba: aba() }),
  start: (mode: RunMode) => cmd<null>('start', { aba: aba(), mode }),
  stop: () => cmd<null>('stop', { aba: aba() }),
  clear_needs_confirm: () => cmd<boolean>('clear_needs_confirm', { aba: aba() }),
  clear: () => cmd<null>('clear', { aba: aba() }),
  mark: () => cmd<Inteiro>('mark', { aba: aba() }),
  restore: () => cmd<Inteiro>('restore', { aba: aba() }),
  shutdown_and_exit: () => cmd<null>('shutdown_and_exit'),
  rows: (offset: Inteiro, limit: Inteiro, query: { dezena: number | null; only_highlighted: boolean | null }) =>
    cmd<RowsPage>('rows', { aba: aba(), offset, limit, query }),
  next_with: (dezena: number, from: Inteiro, forward: boolean) =>
    cmd<Inteiro | null>('next_with', { aba: aba(), dezena, from, forward }),
  find_ordinal: (ordinal: Inteiro) => cmd<Inteiro | null>('find_ordinal', { aba: aba(), ordinal }),
  frequency: () => cmd<number[]>('frequency', { aba: aba() }),
  check_draw: (draw: number[]) => cmd<DrawCheck>('check_draw', { aba: aba(), draw }),
  best_rows: (draw: number[]) => cmd<number[]>('best_rows', { aba: aba(), draw }),
  rows_with: (dezena: number) => cmd<number[]>('rows_with', { aba: aba(), dezena }),
  layout_for: (v: number, px: number) => cmd<string>('layout_for', { v, px }),
  rows_text: (indices: Inteiro[]) => cmd<string>('rows_text', { aba: aba(), indices }),
  hits: (id: number = aba()) => cmd<HitsResult | null>('hits', { aba: id }),
  hits_progress: (id: number = aba()) => cmd<[Inteiro, Inteiro] | null>('hits_progress', { aba: id }),
  hits_cancel: (id: number = aba()) => cmd<null>('hits_cancel', { aba: id }),
  default_export_name: (format: ExportFormat) => cmd<string>('default_export_name', { aba: aba(), format }),
  pasta_export: () => cmd<string>('pasta_export'),
  export_preview: (format: ExportFormat, lines: number, dezenas: number[] | null) =>
    cmd<string>('export_preview', { aba: aba(), format, lines, dezenas }),
  export_text: (format: ExportFormat) => cmd<string>('export_text', { aba: aba(), format }),
  /** With `replace` false an existing file is kept and the answer is null. */
  export: (path: string, format: ExportFormat, dezenas: number[] | null, replace = true) =>
    cmd<Inteiro | null>('export', { aba: aba(), path, format, dezenas, replace }),
  export_rows: (path: string, format: ExportFormat, indices: Inteiro[], replace = true) =>
    cmd<Inteiro | null>('export_rows', { aba: aba(), path, format, indices, replace }),
  matriz_ler: (path: string) => cmd<MatrizInfo>('matriz_ler', { path }),
  matriz_conferir: (path: string, p: ParamsDto) => cmd<null>('matriz_conferir', { path, p }),
  matriz_progresso: () => cmd<number>('matriz_progresso'),
  matriz_cancelar: () => cmd<null>('matriz_cancelar'),
  matriz_adotar: (id: number, path: string, p: ParamsDto) => cmd<Inteiro>('matriz_adotar', { aba: id, path, p }),
  update_check: (lang: string) => cmd<UpdateSummary | null>('update_check', { lang }),
  update_download: () => cmd<null>('update_download'),
  update_install: () => cmd<null>('update_install'),
  janela_pronta: () => cmd<null>('janela_pronta'),
  app_version: () => cmd<string>('app_version'),
};

export type Api = typeof api;
