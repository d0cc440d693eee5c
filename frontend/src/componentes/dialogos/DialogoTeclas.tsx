// The keys list: the actions with a key, the results table's keys, then leaving.
import { Janela } from './Janela';

/** Key and meaning, in the order the list shows them. */
export const LINHAS_TECLAS: readonly [tecla: string, texto: string][] = [
  ['Ctrl+T', 'Novo jogo'],
  ['Ctrl+O', 'Abrir matriz'],
  ['Ctrl+W', 'Fechar jogo'],
  ['Ctrl+Tab', 'Próximo jogo'],
  ['Ins', 'Parâmetros'],
  ['Shift+Ins', 'Trocar parâmetros'],
  ['F9', 'Regra do Olvadra'],
  ['F8', 'Regra + annealing'],
  ['F5', 'Parar'],
  ['F6', 'Continuar'],
  ['Tab', 'Tabela'],
  ['Shift+Tab', 'Acertos'],
  ['F2', 'Exportar'],
  ['Alt+L', 'Limpar'],
  ['Alt+M', 'Marcar fechamento'],
  ['Alt+T', 'Restaurar marcado'],
  ['F1', 'Teclas'],
  ['O', 'Ordinais na tabela'],
  ['Ctrl+C', 'Copiar seleção'],
  ['Ctrl+Shift+C', 'Copiar tudo'],
  ['F3', 'Próximo destacado'],
  ['Ctrl+G', 'Ir para linha ou ordinal'],
  ['Alt+X', 'Sair'],
];

export function DialogoTeclas() {
  return (
    <Janela titulo="Teclas (F1)" largura={420}>
      <div class="teclas-lista">
        {LINHAS_TECLAS.map(([t, x]) => (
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
