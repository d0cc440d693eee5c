// Document-wide behaviour set up before the first render: no browser context menu, no
// autocomplete in fields, the browser's own shortcuts for print, find, view source, save,
// downloads, history and reload swallowed, and the mark of keyboard use that the focus ring
// follows.
import { nomeTecla, type PressaoTecla } from './teclas';

const TECLAS_BLOQUEADAS = new Set(['p', 'f', 'u', 's', 'j', 'h', 'r']);

export function teclaBloqueada(e: PressaoTecla & Pick<KeyboardEvent, 'ctrlKey' | 'altKey'>): boolean {
  return e.ctrlKey && !e.altKey && TECLAS_BLOQUEADAS.has(nomeTecla(e).toLowerCase());
}

function semAutocomplete(raiz: ParentNode): void {
  if (raiz instanceof Element && (raiz.tagName === 'INPUT' || raiz.tagName === 'TEXTAREA')) {
    if (!raiz.hasAttribute('autocomplete')) raiz.setAttribute('autocomplete', 'off');
  }
  raiz.querySelectorAll?.('input:not([autocomplete]), textarea:not([autocomplete])').forEach((e) => {
    e.setAttribute('autocomplete', 'off');
  });
}

export function prepararDocumento(): void {
  document.addEventListener('contextmenu', (e) => e.preventDefault());

  semAutocomplete(document);
  new MutationObserver((mudancas) => {
    for (const m of mudancas) for (const n of m.addedNodes) if (n instanceof Element) semAutocomplete(n);
  }).observe(document.documentElement, { childList: true, subtree: true });

  document.addEventListener('keydown', (e) => {
    if (teclaBloqueada(e)) e.preventDefault();
  });

  // The root carries data-teclado from a key press to the next pointer press. The dialogs
  // move the focus on Tab themselves, and once a pointer press has given the focus to
  // anything, WebKitGTK gives a focus moved by script no :focus-visible, so the ring would
  // stay away for the rest of the session; the style sheets draw it under this mark too.
  const raiz = document.documentElement;
  window.addEventListener('keydown', () => raiz.setAttribute('data-teclado', ''), true);
  window.addEventListener('pointerdown', () => raiz.removeAttribute('data-teclado'), true);
}
