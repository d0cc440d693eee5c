// Document-wide behaviour set up before the first render: no browser context menu, no
// autocomplete in fields, and the browser's own shortcuts for print, find, view source,
// save, downloads, history and reload swallowed.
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
}
