// The action table: everything the user can do to a tab from the side bar or the keyboard.
// The side bar, the keyboard handler, the status-line help and the keys dialog are built
// from it. Pure parts (enabled rule, key combination, suggestion) are kept apart from the
// runners, which reach native code only through the store and `api`.
import { api } from './api';
import { shell } from './bridge';
import type { NomeIcone } from './componentes/Icone';
import { pedirDescarte } from './descarte';
import { fmtContagem } from './formato';
import { avisarRecursos } from './recursos';
import type { Store } from './store/Store';
import { nomeTecla, type PressaoTecla } from './teclas';
import type { AcaoHabilitavel, RunMode, TabSnapshot } from './tipos';

/** The snapshot's actions and those the page decides alone. */
export type IdAcao =
  | AcaoHabilitavel
  | 'new_tab'
  | 'import_matrix'
  | 'keys'
  | 'about'
  | 'close_tab'
  | 'next_tab'
  | 'prev_tab'
  | 'exit';

export type Grupo = 'Cálculo' | 'Fechamento' | 'Configuração' | 'Rodapé' | 'Oculto';

export interface AcaoUsuario {
  id: IdAcao;
  label: string;
  tecla: string;
  /** Key text of the keys dialog when it differs from `tecla`. */
  teclaLonga?: string;
  /** The combination the keyboard handler matches (none: no key). */
  combo?: string;
  icon: NomeIcone;
  grupo: Grupo;
  run: (st: Store) => Promise<void> | void;
}

/** The DOM event on the window that asks for the exit flow. */
export const EVENTO_SAIR = 'korvex:sair';

async function iniciar(st: Store, mode: RunMode): Promise<void> {
  const iniciou = await st.exec(async () => {
    await api.start(mode);
    return true;
  });
  // The warning reads the machine and every tab's summary: only after the new run's phase is
  // on screen, which a short preparation could otherwise leave before the page looks. A
  // failed reading only skips the warning; it is no error.
  if (iniciou) await avisarRecursos(st).catch(() => {});
}

async function importarMatriz(st: Store): Promise<void> {
  await st.exec(async () => {
    const pasta = st.agora().pastaExport;
    const caminho = await shell.abrirArquivo({
      ...(pasta ? { default_path: pasta } : {}),
      filters: [
        { name: 'Matriz (.txt, .dat, .csv)', extensions: ['txt', 'dat', 'csv'] },
        { name: 'Todos os arquivos', extensions: ['*'] },
      ],
    });
    if (!caminho) return;
    const info = await api.matriz_ler(caminho);
    st.d({ tipo: 'matriz', matriz: { caminho, info } });
  });
}

/** The tab `passo` places away from the tab in front, wrapping; null with one tab or none. */
export function abaVizinha(ids: number[], ativa: number, passo: 1 | -1): number | null {
  const n = ids.length;
  const i = ids.indexOf(ativa);
  if (n < 2 || i < 0) return null;
  return ids[(i + passo + n) % n];
}

function vizinha(st: Store, passo: 1 | -1): void {
  const s = st.agora();
  const id = abaVizinha(
    s.abas.map((a) => a.id),
    s.ativa,
    passo,
  );
  if (id !== null) void st.ativar(id).catch(() => {});
}

const abrir = (dialogo: Parameters<Store['d']>[0] & { tipo: 'abrir' }) => (st: Store) => st.d(dialogo);

export const acoes: AcaoUsuario[] = [
  { id: 'new_tab', label: 'Novo jogo', tecla: 'Ctrl+T', combo: 'Ctrl+t', icon: 'plus', grupo: 'Cálculo', run: (st) => void st.exec(() => st.novaAba()) },
  { id: 'import_matrix', label: 'Abrir matriz', tecla: 'Ctrl+O', combo: 'Ctrl+o', icon: 'folder', grupo: 'Cálculo', run: importarMatriz },
  { id: 'run_rule', label: 'Regra do Olvadra', tecla: 'F9', combo: 'F9', icon: 'play', grupo: 'Cálculo', run: (st) => iniciar(st, 'Rule') },
  { id: 'run_full', label: 'Regra + annealing', tecla: 'F8', combo: 'F8', icon: 'flame', grupo: 'Cálculo', run: (st) => iniciar(st, 'Full') },
  {
    id: 'stop',
    label: 'Parar',
    tecla: 'F5',
    combo: 'F5',
    icon: 'stop',
    grupo: 'Cálculo',
    run: async (st) => {
      await st.exec(async () => {
        await api.stop();
        st.d({ tipo: 'empilhar', dialogo: 'parando' });
      });
    },
  },
  { id: 'continue_run', label: 'Continuar', tecla: 'F6', combo: 'F6', icon: 'cont', grupo: 'Cálculo', run: (st) => iniciar(st, 'Continue') },
  { id: 'table', label: 'Tabela', tecla: 'Tab', combo: 'Tab', icon: 'table', grupo: 'Fechamento', run: abrir({ tipo: 'abrir', dialogo: 'tabela' }) },
  { id: 'hits', label: 'Acertos', tecla: '⇧Tab', teclaLonga: 'Shift+Tab', combo: 'Shift+Tab', icon: 'hits', grupo: 'Fechamento', run: abrir({ tipo: 'abrir', dialogo: 'acertos' }) },
  { id: 'export', label: 'Exportar', tecla: 'F2', combo: 'F2', icon: 'exp', grupo: 'Fechamento', run: abrir({ tipo: 'abrir', dialogo: 'exportar' }) },
  {
    id: 'mark',
    label: 'Marcar',
    tecla: 'Alt+M',
    combo: 'Alt+m',
    icon: 'mark',
    grupo: 'Fechamento',
    run: async (st) => {
      await st.exec(async () => {
        const n = await api.mark();
        st.d({ tipo: 'aviso', aviso: { texto: `Fechamento marcado (${fmtContagem(n, 'jogo', 'jogos')})`, icone: 'marca' } });
      });
    },
  },
  {
    id: 'restore',
    label: 'Restaurar marcado',
    tecla: 'Alt+T',
    combo: 'Alt+t',
    icon: 'rest',
    grupo: 'Fechamento',
    run: async (st) => {
      await st.exec(async () => {
        const n = await api.restore();
        st.d({ tipo: 'aviso', aviso: { texto: `Marcado restaurado (${fmtContagem(n, 'jogo', 'jogos')})`, icone: 'marca' } });
      });
    },
  },
  {
    id: 'clear',
    label: 'Limpar',
    tecla: 'Alt+L',
    combo: 'Alt+l',
    icon: 'clear',
    grupo: 'Fechamento',
    run: async (st) => {
      await st.exec(async () => {
        await pedirDescarte(st, { fazer: 'limpar' });
      });
    },
  },
  { id: 'params', label: 'Parâmetros', tecla: 'Ins', combo: 'Insert', icon: 'par', grupo: 'Configuração', run: abrir({ tipo: 'abrir', dialogo: 'parametros' }) },
  {
    id: 'swap_params',
    label: 'Trocar parâmetros',
    tecla: '⇧Ins',
    teclaLonga: 'Shift+Ins',
    combo: 'Shift+Insert',
    icon: 'swap',
    grupo: 'Configuração',
    run: (st) => void st.exec(() => pedirDescarte(st, { fazer: 'trocar' })),
  },
  { id: 'options', label: 'Opções', tecla: '', icon: 'opt', grupo: 'Configuração', run: abrir({ tipo: 'abrir', dialogo: 'opcoes' }) },
  { id: 'keys', label: 'Teclas', tecla: 'F1', combo: 'F1', icon: 'keys', grupo: 'Rodapé', run: abrir({ tipo: 'abrir', dialogo: 'teclas' }) },
  { id: 'about', label: 'Sobre', tecla: '', icon: 'info', grupo: 'Rodapé', run: abrir({ tipo: 'abrir', dialogo: 'sobre' }) },
  {
    id: 'close_tab',
    label: 'Fechar jogo',
    tecla: 'Ctrl+W',
    combo: 'Ctrl+w',
    icon: 'x',
    grupo: 'Oculto',
    run: (st) => void st.exec(() => st.fecharAba(st.agora().ativa)),
  },
  { id: 'next_tab', label: 'Próximo jogo', tecla: 'Ctrl+Tab', combo: 'Ctrl+Tab', icon: 'chevR', grupo: 'Oculto', run: (st) => vizinha(st, 1) },
  { id: 'prev_tab', label: 'Jogo anterior', tecla: 'Ctrl+Shift+Tab', combo: 'Ctrl+Shift+Tab', icon: 'chevR', grupo: 'Oculto', run: (st) => vizinha(st, -1) },
  {
    id: 'exit',
    label: 'Sair',
    tecla: 'Alt+X',
    combo: 'Alt+x',
    icon: 'x',
    grupo: 'Oculto',
    run: () => void window.dispatchEvent(new CustomEvent(EVENTO_SAIR)),
  },
];

export const GRUPOS_VISIVEIS: Grupo[] = ['Cálculo', 'Fechamento', 'Configuração', 'Rodapé'];

const porId = new Map(acoes.map((a) => [a.id, a]));
export function acao(id: IdAcao): AcaoUsuario {
  const a = porId.get(id);
  if (!a) throw new Error(`ação desconhecida: ${id}`);
  return a;
}

/** Whether an action may run on the tab in front with this snapshot. */
export function habilitada(id: IdAcao, snap: TabSnapshot | null): boolean {
  if (!snap) return false;
  const en = snap.enabled as Record<string, boolean> | undefined;
  if (en && Object.prototype.hasOwnProperty.call(en, id)) return en[id as AcaoHabilitavel] === true;
  return true;
}

/** The action the snapshot suggests, if any. */
export function sugerida(snap: TabSnapshot | null): IdAcao | null {
  if (snap?.suggested === 'Stop') return 'stop';
  if (snap?.suggested === 'RunFull') return 'run_full';
  return null;
}

/** "Ctrl", "Alt", "Shift" as held, in this order, then the key name (one character in lower case). */
export function comboDe(e: PressaoTecla & Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'shiftKey'>): string {
  const partes: string[] = [];
  if (e.ctrlKey) partes.push('Ctrl');
  if (e.altKey) partes.push('Alt');
  if (e.shiftKey) partes.push('Shift');
  const nome = nomeTecla(e);
  partes.push(nome.length === 1 ? nome.toLowerCase() : nome);
  return partes.join('+');
}

const porCombo = new Map(acoes.filter((a) => a.combo).map((a) => [a.combo!, a]));
export function acaoDoCombo(combo: string): AcaoUsuario | null {
  return porCombo.get(combo) ?? null;
}

/** Function keys whose browser default (help, reload, caret browsing, ...) never happens. */
export const TECLAS_F_BLOQUEADAS = new Set(['F1', 'F2', 'F3', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);

/** Actions whose key, held down, must not run again (a second start would only be refused). */
const SEM_REPETICAO = new Set<IdAcao>(['next_tab', 'prev_tab']);

export interface DecisaoTecla {
  /** Prevent the press's default. */
  prevenir: boolean;
  /** The action to run, or null. */
  executar: AcaoUsuario | null;
}

/** What a key press does, given whether a dialog is open and the snapshot of the tab in front. */
export function decidirTecla(
  e: PressaoTecla & Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'shiftKey' | 'repeat'>,
  dialogoAberto: boolean,
  snap: TabSnapshot | null,
): DecisaoTecla {
  const prevenirF = TECLAS_F_BLOQUEADAS.has(nomeTecla(e));
  const a = acaoDoCombo(comboDe(e));
  const repetida = e.repeat && a !== null && !SEM_REPETICAO.has(a.id);
  if (dialogoAberto) {
    const roda = a?.id === 'stop' && habilitada('stop', snap) && !repetida;
    return { prevenir: prevenirF || roda, executar: roda ? a : null };
  }
  if (!a) return { prevenir: prevenirF, executar: null };
  return { prevenir: true, executar: habilitada(a.id, snap) && !repetida ? a : null };
}
