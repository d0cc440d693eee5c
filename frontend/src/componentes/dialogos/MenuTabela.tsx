// The results table's context menu: the page's drawn menu with the number grid as the
// sub-menu of "Destacar dezena".
import { fmtDezena } from '../../formato';
import { MenuContexto, type EntradaMenu } from '../MenuContexto';

export interface PropsMenuTabela {
  x: number;
  y: number;
  cabeca: string;
  temSelecao: boolean;
  v: number;
  q: number | null;
  ordinais: boolean;
  podeRestaurar: boolean;
  aoCopiarSel: () => void;
  aoCopiarTudo: () => void;
  aoSelecionarTudo: () => void;
  aoDestacar: (n: number | null) => void;
  aoOrdinais: () => void;
  aoExportar: () => void;
  aoRestaurar: () => void;
  aoFechar: () => void;
}

export function MenuTabela(p: PropsMenuTabela) {
  const numeros: number[] = [];
  for (let i = 1; i <= p.v; i++) numeros.push(i);
  const entradas: EntradaMenu[] = [
    { rotulo: 'Copiar seleção', icone: 'copy', tecla: 'Ctrl+C', desabilitado: !p.temSelecao, acao: p.aoCopiarSel },
    { rotulo: 'Copiar tudo', tecla: 'Ctrl+⇧C', acao: p.aoCopiarTudo },
    { rotulo: 'Selecionar tudo', tecla: 'Ctrl+A', acao: p.aoSelecionarTudo },
    'separador',
    {
      rotulo: 'Destacar dezena',
      icone: 'search',
      larguraSub: 212,
      sub: (fechar) => (
        <div class="menu-dezenas">
          <div class="menu-grade">
            {numeros.map((n) => (
              <button
                type="button"
                key={n}
                class={`menu-num${n === p.q ? ' q' : ''}`}
                onClick={() => {
                  fechar();
                  p.aoDestacar(n);
                }}
              >
                {fmtDezena(n)}
              </button>
            ))}
          </div>
          <div class="menu-rodape">
            <span>Ou digite a dezena</span>
            <button
              type="button"
              class="link"
              onClick={() => {
                fechar();
                p.aoDestacar(null);
              }}
            >
              Limpar destaque
            </button>
          </div>
        </div>
      ),
    },
    { rotulo: 'Mostrar ordinais', icone: p.ordinais ? 'check' : undefined, tecla: 'O', acao: p.aoOrdinais },
    'separador',
    { rotulo: 'Exportar seleção…', icone: 'exp', desabilitado: !p.temSelecao, acao: p.aoExportar },
    { rotulo: 'Restaurar marcado', icone: 'rest', tecla: 'Alt+T', desabilitado: !p.podeRestaurar, acao: p.aoRestaurar },
  ];
  return <MenuContexto x={p.x} y={p.y} cabeca={p.cabeca} entradas={entradas} aoFechar={p.aoFechar} />;
}
