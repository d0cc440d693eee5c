// The page's own right-click menus in place of the web view's: one for text fields (undo,
// redo, cut, copy, paste, select all) and one for a text selection elsewhere (copy).
// Elements marked data-menu-proprio draw their own menus.
import { useEffect, useState } from 'preact/hooks';
import { shell } from '../bridge';
import { MenuContexto, type EntradaMenu } from './MenuContexto';

type Campo = HTMLInputElement | HTMLTextAreaElement;

const TIPOS_TEXTO = new Set(['text', 'search', 'url', 'email', 'tel', 'password', 'number', '']);

export function campoDeTexto(el: Element | null): Campo | null {
  const c = el?.closest('input, textarea');
  if (c instanceof HTMLTextAreaElement) return c;
  if (c instanceof HTMLInputElement && TIPOS_TEXTO.has((c.getAttribute('type') ?? '').toLowerCase())) return c;
  return null;
}

/** The entries of the text-field menu for a field's state. */
export function itensCampo(
  f: { editavel: boolean; temSelecao: boolean; senha: boolean; vazio: boolean },
  run: Record<'desfazer' | 'refazer' | 'recortar' | 'copiar' | 'colar' | 'tudo', () => void>,
): EntradaMenu[] {
  const semCopia = !f.temSelecao || f.senha;
  const r: EntradaMenu[] = [];
  if (f.editavel) {
    r.push({ rotulo: 'Desfazer', icone: 'undo', tecla: 'Ctrl+Z', acao: run.desfazer });
    r.push({ rotulo: 'Refazer', icone: 'redo', tecla: 'Ctrl+Y', acao: run.refazer });
    r.push('separador');
    r.push({ rotulo: 'Recortar', icone: 'cut', tecla: 'Ctrl+X', desabilitado: semCopia, acao: run.recortar });
  }
  r.push({ rotulo: 'Copiar', icone: 'copy', tecla: 'Ctrl+C', desabilitado: semCopia, acao: run.copiar });
  if (f.editavel) r.push({ rotulo: 'Colar', icone: 'paste', tecla: 'Ctrl+V', acao: run.colar });
  r.push('separador');
  r.push({ rotulo: 'Selecionar tudo', icone: 'selAll', tecla: 'Ctrl+A', desabilitado: f.vazio, acao: run.tudo });
  return r;
}

function selecaoDe(c: Campo): [number, number] {
  try {
    return [c.selectionStart ?? 0, c.selectionEnd ?? 0];
  } catch {
    // number fields have no selection API
    return [0, 0];
  }
}

function menuDoCampo(c: Campo): EntradaMenu[] {
  const [ini, fim] = selecaoDe(c);
  const texto = c.value.slice(ini, fim);
  const devolver = () => {
    c.focus();
    try {
      c.setSelectionRange(ini, fim);
    } catch {
      /* number fields */
    }
  };
  return itensCampo(
    {
      editavel: !c.readOnly && !c.disabled,
      temSelecao: fim > ini,
      senha: c instanceof HTMLInputElement && c.type === 'password',
      vazio: c.value === '',
    },
    {
      desfazer: () => {
        devolver();
        document.execCommand('undo');
      },
      refazer: () => {
        devolver();
        document.execCommand('redo');
      },
      copiar: () => void shell.escreverClipboard(texto).catch(() => {}),
      recortar: () =>
        void shell
          .escreverClipboard(texto)
          .then(() => {
            devolver();
            document.execCommand('delete');
          })
          .catch(() => {}),
      colar: () =>
        void shell
          .lerClipboard()
          .then((t) => {
            if (!t) return;
            devolver();
            document.execCommand('insertText', false, t);
          })
          .catch(() => {}),
      tudo: () => {
        c.focus();
        c.select();
      },
    },
  );
}

export function MenuTexto() {
  const [menu, setMenu] = useState<{ x: number; y: number; entradas: EntradaMenu[] } | null>(null);
  useEffect(() => {
    const abrir = (e: MouseEvent) => {
      const alvo = e.target instanceof Element ? e.target : null;
      if (!alvo || alvo.closest('[data-menu-proprio], [data-menu-desenhado]')) return;
      const c = campoDeTexto(alvo);
      if (c) {
        c.focus({ preventScroll: true });
        setMenu({ x: e.clientX, y: e.clientY, entradas: menuDoCampo(c) });
        return;
      }
      const sel = window.getSelection();
      const texto = sel?.toString() ?? '';
      if (sel && texto !== '' && sel.rangeCount > 0 && sel.getRangeAt(0).intersectsNode(alvo)) {
        setMenu({
          x: e.clientX,
          y: e.clientY,
          entradas: [{ rotulo: 'Copiar', icone: 'copy', tecla: 'Ctrl+C', acao: () => void shell.escreverClipboard(texto).catch(() => {}) }],
        });
        return;
      }
      setMenu(null);
    };
    document.addEventListener('contextmenu', abrir);
    return () => document.removeEventListener('contextmenu', abrir);
  }, []);
  if (!menu) return null;
  return <MenuContexto x={menu.x} y={menu.y} largura={210} entradas={menu.entradas} aoFechar={() => setMenu(null)} />;
}
