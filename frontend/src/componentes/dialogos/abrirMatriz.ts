// The action "Abrir matriz" (Ctrl+O): the native open dialog, then the file read with
// matriz_ler, then the import dialog. Called by the action table through `exec`.
import { api } from '../../api';
import { shell } from '../../bridge';
import type { Despachar } from '../../store/acoes';

export const FILTROS_MATRIZ = [
  { name: 'Matriz (.txt, .dat, .csv)', extensions: ['txt', 'dat', 'csv'] },
  { name: 'Todos os arquivos', extensions: ['*'] },
];

/** Runs inside `exec`: a failure of the read reaches the status line; a cancel does nothing. */
export async function abrirMatriz(d: Despachar, pastaExport: string): Promise<void> {
  const caminho = await shell.abrirArquivo({
    title: 'Abrir matriz',
    default_path: pastaExport !== '' ? pastaExport : undefined,
    filters: FILTROS_MATRIZ,
  });
  if (!caminho) return;
  const info = await api.matriz_ler(caminho);
  d({ tipo: 'matriz', matriz: { caminho, info } });
}
