// The results table's keys: those of the table while it has the focus, those of the go-to
// field, and those that work anywhere while the dialog is active (F3, Shift+F3, Ctrl+G), with
// the focus the dialog gives when it becomes active.
import { useEffect, useRef } from 'preact/hooks';
import { escapeIrPara, moverCursor, selecionarTudo, type Movimento } from '../../tabela/logica';
import { nomeTecla } from '../../teclas';
import type { EstadoTabela } from './DialogoTabelaEstado';

const MOVIMENTOS: Record<string, Movimento> = {
  ArrowDown: 'baixo',
  ArrowUp: 'cima',
  PageDown: 'pgBaixo',
  PageUp: 'pgCima',
  Home: 'inicio',
  End: 'fim',
};

/** Keys while the table has the focus. */
export function teclaTabela(t: EstadoTabela, e: KeyboardEvent): void {
  if (t.total === 0) return;
  const nome = nomeTecla(e);
  const mov = MOVIMENTOS[nome];
  if (mov && !e.ctrlKey && !e.altKey) {
    e.preventDefault();
    const novo = moverCursor(t.selecao, t.lista, mov, e.shiftKey, t.porPagina());
    t.setSelecao(novo);
    t.rolar(novo.cursor, 'visivel');
    return;
  }
  const tecla = nome.toLowerCase();
  if (e.ctrlKey && !e.altKey && tecla === 'a') {
    e.preventDefault();
    t.setSelecao(selecionarTudo(t.selecao, t.lista));
  } else if (e.ctrlKey && !e.altKey && tecla === 'c') {
    e.preventDefault();
    void (e.shiftKey ? t.copiarTudo() : t.copiarSel());
  } else if (tecla === 'o' && !e.ctrlKey && !e.altKey && !e.metaKey) {
    e.preventDefault();
    t.setOrdinais((o) => !o);
  }
}

/**
 * Whether the go-to field keeps Escape to itself: it does while it has something to empty or
 * a table to give the focus back to; else Escape closes the dialog, as anywhere else.
 */
export function irParaUsaEscape(t: EstadoTabela): boolean {
  return escapeIrPara(t.irTexto, t.wheelLen > 0) === 'limpar';
}

/** Keys of the go-to field: Enter goes; Escape empties the field and gives the focus back to the table. */
export function teclaIrPara(t: EstadoTabela, e: KeyboardEvent): void {
  const nome = nomeTecla(e);
  if (nome === 'Enter') {
    e.preventDefault();
    void t.irTextoAgora();
  } else if (nome === 'Escape') {
    if (!irParaUsaEscape(t)) return;
    e.preventDefault();
    e.stopPropagation();
    t.setIrTexto('');
    t.focarTabela(true);
  }
}

/**
 * While the dialog is active: the focus goes to the table (or back to the go-to field after
 * its error), and F3, Shift+F3 and Ctrl+G work wherever the focus is. `focoNoIr` is set by
 * whoever closes the go-to error. A dialog opened before its wheel (a run on its way) gives
 * the table the focus when the wheel comes, unless the player has pressed a key or the
 * pointer meanwhile: else the focus would stay in the go-to field, where Escape only sends
 * it to the table instead of closing the dialog.
 */
export function useTeclasDialogo(t: EstadoTabela, ativo: boolean): { focoNoIr: { current: boolean } } {
  const estado = useRef(t);
  estado.current = t;
  const focoNoIr = useRef(false);
  // Set while the table is owed the focus it could not take on activation.
  const focoDevido = useRef(false);
  useEffect(() => {
    if (!ativo) return;
    const focarIr = () => {
      estado.current.refIr.current?.focus();
      estado.current.refIr.current?.select();
    };
    if (focoNoIr.current) {
      focoNoIr.current = false;
      focarIr();
    } else focoDevido.current = !estado.current.focarTabela(true);
    const acaoDoJogador = () => {
      focoDevido.current = false;
    };
    const tecla = (e: KeyboardEvent) => {
      const nome = nomeTecla(e);
      if (nome === 'F3') {
        e.preventDefault();
        void estado.current.proximoDestacado(!e.shiftKey);
      } else if (e.ctrlKey && !e.altKey && nome.toLowerCase() === 'g') {
        e.preventDefault();
        focarIr();
      }
    };
    window.addEventListener('keydown', tecla);
    window.addEventListener('keydown', acaoDoJogador, true);
    window.addEventListener('pointerdown', acaoDoJogador, true);
    return () => {
      focoDevido.current = false;
      window.removeEventListener('keydown', tecla);
      window.removeEventListener('keydown', acaoDoJogador, true);
      window.removeEventListener('pointerdown', acaoDoJogador, true);
    };
  }, [ativo]);
  const temTabela = t.wheelLen > 0;
  useEffect(() => {
    if (!ativo || !temTabela || !focoDevido.current) return;
    focoDevido.current = false;
    estado.current.focarTabela(true);
  }, [ativo, temTabela]);
  return { focoNoIr };
}
