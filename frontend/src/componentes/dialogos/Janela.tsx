// The frame every dialog is drawn in: backdrop, window, title bar with its close button,
// body and footer. Only the top dialog takes the keyboard; focus stays inside it and goes
// back, when it closes, to the element that had it before it opened.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { menuAberto } from '../../menus';
import { useStore } from '../../store/Store';
import { nomeTecla } from '../../teclas';
import { Icone } from '../Icone';
import { useDialogo } from './contexto';

const FOCAVEIS =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focaveis(raiz: HTMLElement): HTMLElement[] {
  return [...raiz.querySelectorAll<HTMLElement>(FOCAVEIS)].filter(
    (e) => e.tabIndex >= 0 && (typeof e.checkVisibility !== 'function' || e.checkVisibility()),
  );
}

/** Where the focus goes in a dialog: its marked element, else its first field, else itself. */
function alvoFoco(raiz: HTMLElement): HTMLElement {
  return raiz.querySelector<HTMLElement>('[data-autofoco]') ?? focaveis(raiz)[0] ?? raiz;
}

export interface PropsJanela {
  titulo?: string;
  /** Width in pixels (or any CSS length). */
  largura: number | string;
  altura?: number | string;
  /** Hide the title bar. */
  semTitulo?: boolean;
  /** False for busy states: no close button, backdrop and Escape do nothing. */
  fechavel?: boolean;
  /** What closing does; by default the top dialog is popped. */
  aoFechar?: () => void;
  rodape?: ComponentChildren;
  /** Style of the body (padding, gap) when a dialog needs its own. */
  estiloCorpo?: JSX.CSSProperties;
  children?: ComponentChildren;
}

export function Janela({
  titulo,
  largura,
  altura,
  semTitulo = false,
  fechavel = true,
  aoFechar,
  rodape,
  estiloCorpo,
  children,
}: PropsJanela) {
  const { d } = useStore();
  const { id, topo } = useDialogo();
  const ref = useRef<HTMLDivElement>(null);
  const fechar = () => {
    if (!fechavel) return;
    if (aoFechar) aoFechar();
    else d({ tipo: 'fechar' });
  };
  const fecharRef = useRef(fechar);
  fecharRef.current = fechar;
  // Set while the dialog goes away, so the trap lets the focus return to where it was.
  const saindo = useRef(false);

  // The element of this dialog that had the focus last.
  const ultimo = useRef<HTMLElement | null>(null);

  // Focus: remember who had it, move it inside, give it back when the dialog goes.
  useEffect(() => {
    const antes = document.activeElement as HTMLElement | null;
    const el = ref.current;
    const guardar = (e: FocusEvent) => {
      if (e.target instanceof HTMLElement) ultimo.current = e.target;
    };
    el?.addEventListener('focusin', guardar);
    if (el && !el.contains(document.activeElement)) {
      alvoFoco(el).focus({ preventScroll: true });
    }
    return () => {
      saindo.current = true;
      el?.removeEventListener('focusin', guardar);
      if (antes && antes.isConnected && typeof antes.focus === 'function') antes.focus({ preventScroll: true });
    };
  }, []);

  // The top dialog holds the focus. It loses it when it comes to the front again after a
  // dialog drawn above it (the engine takes the focus out of a frame made inert), and when
  // its content swaps and removes the focused element (the guarantee report's result
  // replacing its progress, a busy frame going back to its form). The element that had it
  // last takes it again; when that one is gone, the new content's marked element.
  useEffect(() => {
    const el = ref.current;
    if (!topo || !el || saindo.current || el.contains(document.activeElement)) return;
    if (document.activeElement?.closest('[data-menu-desenhado]')) return;
    const antes = ultimo.current;
    if (antes && antes.isConnected && el.contains(antes)) antes.focus({ preventScroll: true });
    if (!el.contains(document.activeElement)) alvoFoco(el).focus({ preventScroll: true });
  });

  // Keyboard of the top dialog: Escape closes it, Tab cycles inside it. Taken in the same
  // commit that makes this dialog the top one: a key pressed right after the dialog above
  // went (before the next paint, as on a busy machine) would otherwise reach no dialog.
  useLayoutEffect(() => {
    if (!topo) return;
    const tecla = (e: KeyboardEvent) => {
      const el = ref.current;
      if (!el) return;
      const nome = nomeTecla(e);
      if (nome === 'Escape') {
        if (menuAberto()) return;
        // A field marked data-esc-proprio (the table's go-to field) uses Escape itself.
        if (e.target instanceof Element && e.target.closest('[data-esc-proprio]')) return;
        e.preventDefault();
        e.stopPropagation();
        fecharRef.current();
        return;
      }
      if (nome === 'Tab' && !e.ctrlKey && !e.altKey) {
        // A group marked data-ciclo-tab (the parameter fields) keeps Tab among its own fields.
        const ciclo = (document.activeElement as HTMLElement | null)?.closest<HTMLElement>('[data-ciclo-tab]');
        const lista = focaveis(ciclo && el.contains(ciclo) ? ciclo : el);
        e.preventDefault();
        e.stopPropagation();
        if (lista.length === 0) {
          el.focus({ preventScroll: true });
          return;
        }
        const i = lista.indexOf(document.activeElement as HTMLElement);
        const prox = e.shiftKey ? (i <= 0 ? lista.length - 1 : i - 1) : i < 0 || i === lista.length - 1 ? 0 : i + 1;
        lista[prox].focus();
      }
    };
    const foco = (e: FocusEvent) => {
      const el = ref.current;
      const alvo = e.target as Node | null;
      if (saindo.current || !el || !alvo || el.contains(alvo)) return;
      if (alvo instanceof Element && alvo.closest('[data-menu-desenhado]')) return;
      (focaveis(el)[0] ?? el).focus({ preventScroll: true });
    };
    window.addEventListener('keydown', tecla, true);
    document.addEventListener('focusin', foco);
    return () => {
      window.removeEventListener('keydown', tecla, true);
      document.removeEventListener('focusin', foco);
    };
  }, [topo]);

  return (
    <div
      class="fundo-dialogo"
      data-dialogo={id}
      aria-hidden={topo ? undefined : 'true'}
      inert={!topo}
      onMouseDown={(e) => {
        if (e.target !== e.currentTarget) return;
        // A press on the backdrop never moves the focus (it returns to its owner on close).
        e.preventDefault();
        if (topo) fechar();
      }}
    >
      <div
        ref={ref}
        class="janela"
        role="dialog"
        aria-modal="true"
        aria-label={titulo}
        tabIndex={-1}
        style={{ width: largura, height: altura }}
      >
        {!semTitulo && (
          <div class="janela-titulo">
            <h2>{titulo}</h2>
            {fechavel && (
              <button type="button" class="janela-fechar" title="Fechar (Esc)" aria-label="Fechar" tabIndex={-1} onClick={fechar}>
                <Icone nome="x" tamanho={14} />
              </button>
            )}
          </div>
        )}
        <div class="janela-corpo fino" style={estiloCorpo}>
          {children}
        </div>
        {rodape !== undefined && <div class="janela-rodape">{rodape}</div>}
      </div>
    </div>
  );
}
