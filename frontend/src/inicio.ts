// The window-side start chain: mark the platform, paint the window background, wait for
// the window's final size, then tell native code the page is ready; once the page has
// painted in the window, native code may put it on screen. Runs inside the shell only, side
// by side with the store opening the saved tabs.
import { api } from './api';
import { shell } from './bridge';
import { corFundoJanela } from './tema';

const esperar = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Root classes: in-shell; "noframe" off Windows; "win11" on Windows 11 and later. */
export async function marcarPlataforma(): Promise<void> {
  const raiz = document.documentElement;
  raiz.classList.add('in-shell');
  try {
    const plataforma = navigator.platform ?? '';
    if (!/win/i.test(plataforma)) {
      raiz.classList.add('noframe');
      return;
    }
    const uad = (navigator as Navigator & {
      userAgentData?: { platform: string; getHighEntropyValues(h: string[]): Promise<{ platformVersion?: string }> };
    }).userAgentData;
    if (uad && uad.platform === 'Windows') {
      const v = await uad.getHighEntropyValues(['platformVersion']);
      if (parseInt((v.platformVersion ?? '0').split('.')[0], 10) >= 13) raiz.classList.add('win11');
    }
  } catch {
    /* ignored */
  }
}

/** Waits (at most 500 ms, 16 ms steps) until the page's height matches the window's. */
export async function esperarTamanho(): Promise<void> {
  const fim = performance.now() + 500;
  while (performance.now() < fim) {
    let altura: number;
    try {
      altura = (await shell.tamanhoInterno()).height;
    } catch {
      return;
    }
    if (Math.abs(window.innerHeight * window.devicePixelRatio - altura) <= 2) return;
    await esperar(16);
  }
}

/**
 * Resolves once the page has drawn two frames while visible: the first frame of the page is
 * then on its way to the screen. A hidden page draws no frames, so the wait starts when the
 * page becomes visible.
 */
export function doisQuadrosVisiveis(): Promise<void> {
  return new Promise((fim) => {
    const quadros = () => requestAnimationFrame(() => requestAnimationFrame(() => fim()));
    if (document.visibilityState === 'visible') {
      quadros();
      return;
    }
    const mudou = () => {
      if (document.visibilityState !== 'visible') return;
      document.removeEventListener('visibilitychange', mudou);
      quadros();
    };
    document.addEventListener('visibilitychange', mudou);
  });
}

let prontoEm: number | null = null;
/** Milliseconds from the page's navigation start to the answered readiness call. */
export function tempoAtePronta(): number | null {
  return prontoEm;
}

export async function cadeiaJanela(): Promise<void> {
  let pronta = false;
  try {
    await marcarPlataforma();
    await corFundoJanela();
    await esperar(40);
    await esperarTamanho();
    await api.janela_pronta();
    pronta = true;
  } catch {
    try {
      await api.janela_pronta();
      pronta = true;
    } catch {
      /* the window is shown below all the same */
    }
  }
  // Native code keeps the window off the screen until the page has painted in it (or a
  // moment has passed): the shell's "show" is the page's word. Without an answered
  // readiness call it shows the window directly.
  if (pronta) {
    prontoEm = performance.now();
    await doisQuadrosVisiveis();
  }
  await shell.mostrar().catch(() => {});
}
