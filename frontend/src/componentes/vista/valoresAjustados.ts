// The values of a key-value list (<dl>) that shrink to fit beside their labels: a value wider
// than its cell is drawn in the condensed face, and smaller when even that does not fit, so
// that the labels keep one line whatever the figures (C(64,32) has 22 digits).
import { encolherAteCaber, useAjuste } from '../caber';

/** The smallest size a value is drawn at. */
const MENOR_FONTE = 8;

/** Writes before it reads, for all the values at once: the page is laid out once a step. */
function ajustar(dds: readonly HTMLElement[]): void {
  for (const dd of dds) {
    dd.style.removeProperty('font-family');
    dd.style.removeProperty('font-size');
  }
  const largos = dds.filter((dd) => dd.scrollWidth > dd.clientWidth);
  for (const dd of largos) dd.style.fontFamily = 'var(--font-heading)';
  encolherAteCaber(largos, MENOR_FONTE);
}

/** A ref for the list; its values are fitted after every render, on a resize and once fonts load. */
export function useValoresAjustados<T extends HTMLElement>() {
  return useAjuste<T>((raiz) => ajustar([...raiz.querySelectorAll<HTMLElement>('dd')]));
}
