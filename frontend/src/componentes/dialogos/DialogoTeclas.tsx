// The keys list: the actions with a key (from the action table), the results table's keys,
// then leaving.
import { acao, type IdAcao } from '../../acoes';
import { Janela } from './Janela';

const ACOES_LISTADAS: IdAcao[] = [
  'new_tab',
  'import_matrix',
  'close_tab',
  'next_tab',
  'params',
  'swap_params',
  'run_rule',
  'run_full',
  'stop',
  'continue_run',
  'table',
  'hits',
  'export',
  'clear',
  'mark',
  'restore',
  'keys',
];

/** Key and meaning, in the order the list shows them. */
export function linhasTeclas(): [tecla: string, texto: string][] {
  const linhas: [string, string][] = ACOES_LISTADAS.map((id) => {
    const a = acao(id);
    return [a.teclaLonga ?? a.tecla, id === 'mark' ? 'Marcar fechamento' : a.label];
  });
  linhas.push(
    ['O', 'Ordinais na tabela'],
    ['Ctrl+C', 'Copiar seleção'],
    ['Ctrl+Shift+C', 'Copiar tudo'],
    ['F3', 'Próximo destacado'],
    ['Ctrl+G', 'Ir para linha ou ordinal'],
  );
  const sair = acao('exit');
  linhas.push([sair.teclaLonga ?? sair.tecla, sair.label]);
  return linhas;
}

export function DialogoTeclas() {
  return (
    <Janela titulo="Teclas (F1)" largura={420}>
      <div class="teclas-lista" tabIndex={-1} data-autofoco>
        {linhasTeclas().map(([t, x]) => (
          <div class="teclas-linha" key={t}>
            <span class="teclas-cap">
              <kbd class="tecla">{t}</kbd>
            </span>
            <span>{x}</span>
          </div>
        ))}
      </div>
    </Janela>
  );
}
