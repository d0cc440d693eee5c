// The effective theme: "escuro", or "sistema" while the desktop prefers dark colours.
import { emShell, shell } from './bridge';
import { lerTextoGravado, CHAVE_GRAVADO } from './store/gravado';
import type { Tema } from './store/estado';

const CONSULTA_ESCURO = '(prefers-color-scheme: dark)';

export function sistemaPrefereEscuro(): boolean {
  try {
    return window.matchMedia(CONSULTA_ESCURO).matches;
  } catch {
    return false;
  }
}

export function temaEscuro(tema: Tema, sistemaEscuro: boolean): boolean {
  return tema === 'escuro' || (tema === 'sistema' && sistemaEscuro);
}

/** Sets the root's data-theme ("dark" or "light"). */
export function marcarTema(escuro: boolean): void {
  document.documentElement.setAttribute('data-theme', escuro ? 'dark' : 'light');
}

/** Before the first render: the saved theme read on its own, so the first paint is right. */
export function aplicarTemaInicial(): void {
  let tema: unknown = 'sistema';
  try {
    tema = lerTextoGravado(window.localStorage.getItem(CHAVE_GRAVADO)).tema ?? 'sistema';
  } catch {
    tema = 'sistema';
  }
  const t: Tema = tema === 'claro' || tema === 'escuro' ? tema : 'sistema';
  marcarTema(temaEscuro(t, sistemaPrefereEscuro()));
}

/** Calls f whenever the desktop's dark preference changes; returns the unsubscribe. */
export function observarPreferencia(f: (escuro: boolean) => void): () => void {
  let mq: MediaQueryList;
  try {
    mq = window.matchMedia(CONSULTA_ESCURO);
  } catch {
    return () => {};
  }
  const h = (e: MediaQueryListEvent) => f(e.matches);
  mq.addEventListener('change', h);
  return () => mq.removeEventListener('change', h);
}

/** "#rrggbb" -> [r, g, b], or null for any other form. */
export function corHex(texto: string): [number, number, number] | null {
  const m = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(texto.trim());
  return m ? [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)] : null;
}

/** The window's background behind the page follows --color-bg. */
export async function corFundoJanela(): Promise<void> {
  if (!emShell) return;
  const cor = corHex(getComputedStyle(document.documentElement).getPropertyValue('--color-bg'));
  if (!cor) return;
  try {
    await shell.fundo(cor[0], cor[1], cor[2], 255);
  } catch {
    /* cosmetic */
  }
}
