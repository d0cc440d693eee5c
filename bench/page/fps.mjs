// Page cost while a run updates it: frames per second and main-thread time of the page while
// a 15/6/4/5 run ("Regra + annealing", no time limit) is polled at 10 Hz. Several windows of
// a few seconds each; prints each window and the medians.
//   node bench/page/fps.mjs [--janelas 5] [--segundos 5] [--minutos 0] [--parado]
// (--parado: the same page with nothing running, for comparison)
// With --minutos N the run goes on N minutes and the page's JS heap and the renderer's
// resident memory are sampled every minute (the long-run memory check).
import { readFileSync } from 'node:fs';
import { launchBrowser, openContext, loadPage, startHost, waitUntil } from '../../frontend/e2e/harness.mjs';
import { esperarPronta, esperarRodando, registro } from '../../frontend/e2e/vista.mjs';

const arg = (nome, padrao) => {
  const i = process.argv.indexOf(`--${nome}`);
  return i > 0 ? Number(process.argv[i + 1]) : padrao;
};
const janelas = arg('janelas', 5);
const segundos = arg('segundos', 5);
const minutos = arg('minutos', 0);
const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Resident memory (KiB) of this browser's renderer processes, from the browser's own process list. */
async function rssRenderizador(browser) {
  const cdp = await browser.newBrowserCDPSession();
  try {
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    let total = 0;
    for (const p of processInfo) {
      if (p.type !== 'renderer') continue;
      try {
        const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${p.id}/status`, 'utf8'));
        if (m) total += Number(m[1]);
      } catch {
        /* ended meanwhile */
      }
    }
    return total;
  } finally {
    await cdp.detach();
  }
}

const browser = await launchBrowser();
const host = await startHost();
try {
  const { page, context } = await openContext(browser, host, { storage: registro([{ o: { auto_stop: false } }]) });
  await loadPage(page, host);
  await esperarPronta(page);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  if (!process.argv.includes('--parado')) {
    await page.keyboard.press('F8');
    await esperarRodando(page);
    await waitUntil(() => page.$('.evo-total'), 'o gráfico', 10_000);
  }

  const metricas = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const fps = [];
  const ocupado = [];
  for (let j = 0; j < janelas; j++) {
    const m0 = await metricas();
    const quadros = await page.evaluate(
      (ms) =>
        new Promise((fim) => {
          let n = 0;
          const t0 = performance.now();
          const passo = (t) => {
            n++;
            if (t - t0 < ms) requestAnimationFrame(passo);
            else fim(n / ((t - t0) / 1000));
          };
          requestAnimationFrame(passo);
        }),
      segundos * 1000,
    );
    const m1 = await metricas();
    const tarefa = (m1.TaskDuration - m0.TaskDuration) / (m1.Timestamp - m0.Timestamp);
    fps.push(quadros);
    ocupado.push(tarefa * 1000); // ms of main-thread work per second
    console.log(`janela ${j + 1}: ${quadros.toFixed(1)} quadros/s, thread principal ${(tarefa * 1000).toFixed(1)} ms/s`);
  }
  console.log(`mediana: ${mediana(fps).toFixed(1)} quadros/s, thread principal ${mediana(ocupado).toFixed(1)} ms por segundo`);

  if (minutos > 0) {
    for (let i = 0; i <= minutos; i++) {
      const heap = (await metricas()).JSHeapUsedSize / 1024 / 1024;
      console.log(`minuto ${i}: heap JS ${heap.toFixed(1)} MB, renderizador ${((await rssRenderizador(browser)) / 1024).toFixed(0)} MB`);
      if (i < minutos) await new Promise((r) => setTimeout(r, 60_000));
    }
  }
} finally {
  await host.stop();
  await browser.close();
}
