// Text that must be shown whole in a box of a given width: the font shrinks until it fits.
// Glyph widths differ between engines (WebKitGTK draws figures a little wider than Chromium),
// so the size comes from the text as drawn, not from a guess per character.
import { useLayoutEffect, useRef } from 'preact/hooks';

/**
 * Draws each element's text at the size its style gives, and smaller when it is wider than the
 * element's content box, never under `menor` pixels. The elements clip (overflow: hidden) and
 * do not grow with their text (a width or a max-width). Each step writes every element's size
 * before it reads any width, so the page is laid out once a step, not once an element.
 */
export function encolherAteCaber(els: readonly HTMLElement[], menor: number): void {
  for (const el of els) el.style.removeProperty('font-size');
  let largas = els.filter((el) => el.scrollWidth > el.clientWidth).map((el) => ({ el, fonte: parseFloat(getComputedStyle(el).fontSize) }));
  // Two steps at most: the first lands within a fraction of a pixel, the second on the safe side.
  for (let i = 0; i < 2 && largas.length > 0; i++) {
    const escritas = largas.filter((m) => m.fonte > menor).map((m) => ({ ...m, cabe: m.el.clientWidth, larga: m.el.scrollWidth }));
    for (const m of escritas) {
      m.fonte = Math.max(menor, Math.floor(((m.fonte * m.cabe) / m.larga) * 2) / 2 - (i === 0 ? 0 : 0.5));
      m.el.style.fontSize = `${m.fonte}px`;
    }
    largas = escritas.filter((m) => m.el.scrollWidth > m.el.clientWidth);
  }
}

/**
 * A ref for a box whose texts `ajustar` fits: run after a render (every render, or when `deps`
 * change), when the box is resized, and when a font finishes loading (a text measured in the
 * fallback font is wider than in its own).
 */
export function useAjuste<T extends HTMLElement>(ajustar: (raiz: T) => void, deps?: readonly unknown[]) {
  const ref = useRef<T>(null);
  const atual = useRef(ajustar);
  atual.current = ajustar;
  useLayoutEffect(() => {
    if (ref.current) atual.current(ref.current);
  }, deps);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const refazer = () => atual.current(el);
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(refazer);
    ro?.observe(el);
    const fontes = typeof document !== 'undefined' ? document.fonts : undefined;
    fontes?.addEventListener?.('loadingdone', refazer);
    return () => {
      ro?.disconnect();
      fontes?.removeEventListener?.('loadingdone', refazer);
    };
  }, []);
  return ref;
}
