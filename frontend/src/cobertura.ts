// Whether a part of the page is hidden under the dialogs' frames: a part that changes on its
// own time (the load charts, once a second) need not be drawn again while nobody can see it.
// A frame is opaque; the dimmed backdrop around it is not, so only the frames count.

/** A box on the page, in the page's pixels (as getBoundingClientRect gives it). */
export interface Caixa {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * True when one of the frames holds the whole box. A box of no size is never hidden: it is
 * not laid out (or not yet), and what decides whether it shows is its next layout, not the
 * frames. Frames are not summed: two frames that each hold half of the box leave it shown,
 * which costs a redraw and never hides a change.
 */
export function caixaCoberta(caixa: Caixa, quadros: readonly Caixa[]): boolean {
  if (caixa.right <= caixa.left || caixa.bottom <= caixa.top) return false;
  return quadros.some(
    (q) => q.left <= caixa.left && q.top <= caixa.top && q.right >= caixa.right && q.bottom >= caixa.bottom,
  );
}

/** True when a dialog's frame (`.janela`) on the page holds the whole of `el`. */
export function elementoCoberto(el: Element): boolean {
  const quadros = Array.from(document.querySelectorAll('.janela'), (q) => q.getBoundingClientRect());
  return quadros.length > 0 && caixaCoberta(el.getBoundingClientRect(), quadros);
}
