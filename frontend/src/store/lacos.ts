// The loops that keep the store current inside the shell: the snapshot of the tab in front
// (100 ms while it runs, 500 ms otherwise, each pass scheduled when the last one ended), its
// samples (at most once a second while it runs, and once more when it stops or its run's end
// is announced), the tab summaries every second, and the native event of a finished run.
import { getAbaCorrente, getRodando } from '../api';
import { assinar } from '../bridge';
import type { Json } from '../json';
import type { TabSnapshot } from '../tipos';
import type { Despachar } from './acoes';
import type { Metodos } from './metodos';

export const TEMPOS = {
  snapRodando: 100,
  snapParado: 500,
  samplesRodando: 1000,
  resumo: 1000,
  aviso: 8000,
};

function ehObjetoJson(x: Json): x is { [k: string]: Json } {
  return typeof x === 'object' && x !== null && !Array.isArray(x);
}

/** Starts the snapshot loop; returns the function that ends it. */
export function iniciarLacoSnapshot(m: Metodos, relogio: () => number = () => performance.now()): () => void {
  let fim = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let ultimoSamples = -Infinity;
  let viaRodando = false;

  const passo = async () => {
    try {
      const snap = await m.atualizar();
      const rodando = snap ? getRodando() : false;
      const agora = relogio();
      if ((rodando && agora - ultimoSamples > TEMPOS.samplesRodando) || (viaRodando && !rodando)) {
        ultimoSamples = agora;
        await m.atualizarSamples();
      }
      viaRodando = rodando;
    } catch {
      /* keep the last good values */
    }
    if (!fim) timer = setTimeout(passo, getRodando() ? TEMPOS.snapRodando : TEMPOS.snapParado);
  };
  void passo();
  return () => {
    fim = true;
    clearTimeout(timer);
  };
}

/** Starts the summary loop and the finished-run event; returns the function that ends them. */
export function iniciarResumoEEventos(m: Metodos, d: Despachar): () => void {
  const timer = setInterval(() => void m.atualizarResumo().catch(() => {}), TEMPOS.resumo);
  const fimTerminou = assinar('aba-terminou', (p) => {
    if (!ehObjetoJson(p) || typeof p.aba !== 'number' || !ehObjetoJson(p.snap)) return;
    d({ tipo: 'terminou', aba: p.aba, snap: p.snap as unknown as TabSnapshot, quando: new Date().toISOString() });
    void m.atualizarResumo().catch(() => {});
    // A short run can start and end between two passes of the snapshot loop, which then
    // never sees it running and would not fetch its samples: the chart would stay empty.
    if (p.aba === getAbaCorrente()) void m.atualizarSamples().catch(() => {});
  });
  return () => {
    clearInterval(timer);
    fimTerminou();
  };
}
