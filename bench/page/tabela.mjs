// The results table with 319,770 games (every 8-subset of 1..22) in Chromium, through the
// test host: time from the key that opens the table to its first row drawn with its data,
// frame rate while the scroll bar is flung from top to bottom and back for two seconds, and
// the page's JavaScript heap with the table open (and before it opened). Medians of several
// runs; the machine's load average is printed beside them, since frame rates follow it.
//
//   node bench/page/tabela.mjs [--runs 3]
import { loadavg } from 'node:os';

import { journey, launchBrowser, loadPage, waitUntil } from '../../frontend/e2e/harness.mjs';
import { escreverRoda, importarRoda, todosOsSubconjuntos } from '../../frontend/e2e/rodas.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const runs = arg('runs', 3);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const linhas = todosOsSubconjuntos(22, 8);
const browser = await launchBrowser();
const out = { mostrarMs: [], fps: [], p95Ms: [], heapAbertaMB: [], heapAntesMB: [] };
try {
  for (let r = 0; r < runs; r++) {
    await journey(browser, 'bench-tabela', {}, async ({ host, page, context }) => {
      const caminho = escreverRoda(host, 'oito-de-22.txt', linhas);
      await loadPage(page, host);
      await importarRoda(host, caminho, { v: 22, k: 8, t: 8, m: 8 });
      await page.locator('.barra-lateral').getByText('Tabela', { exact: true }).waitFor();
      // The tab in front shows the adopted wheel once the snapshot loop has seen it.
      await waitUntil(async () => (await page.locator('.barra-status').innerText()).includes('319.770'), 'a roda na página', 30_000);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = async () =>
        (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'JSHeapUsedSize').value / 1048576;
      out.heapAntesMB.push(await heap());

      // Time from the key to the first row drawn with its numbers, measured in the page.
      const espera = page.evaluate(
        () =>
          new Promise((fim) => {
            const t0 = performance.now();
            const obs = new MutationObserver(() => {
              const l = document.querySelector('.tv-linha[data-linha="1"]');
              if (l && l.textContent.includes('#1')) {
                obs.disconnect();
                fim(performance.now() - t0);
              }
            });
            obs.observe(document.body, { childList: true, subtree: true, characterData: true });
          }),
      );
      await page.keyboard.press('Tab');
      out.mostrarMs.push(await espera);

      const fling = await page.evaluate(async () => {
        const el = document.querySelector('.tv-vista');
        const max = el.scrollHeight - el.clientHeight;
        const quadros = [];
        let ultimo = performance.now();
        const inicio = ultimo;
        await new Promise((fim) => {
          const passo = (agora) => {
            quadros.push(agora - ultimo);
            ultimo = agora;
            const f = (agora - inicio) / 2000;
            if (f >= 1) return fim();
            el.scrollTop = (f < 0.5 ? f * 2 : 2 - f * 2) * max;
            requestAnimationFrame(passo);
          };
          requestAnimationFrame(passo);
        });
        quadros.shift();
        const ordenados = [...quadros].sort((a, b) => a - b);
        return {
          fps: (quadros.length / quadros.reduce((a, b) => a + b, 0)) * 1000,
          p95: ordenados[Math.floor(ordenados.length * 0.95)],
        };
      });
      out.fps.push(fling.fps);
      out.p95Ms.push(fling.p95);
      await page.waitForTimeout(1000);
      await cdp.send('HeapProfiler.collectGarbage');
      out.heapAbertaMB.push(await heap());
    });
  }
} finally {
  await browser.close();
}
const f = (x) => x.toFixed(1);
console.log(
  `tabela 319.770 jogos (${runs} execuções, carga ${loadavg()[0].toFixed(1)}): mostrar ${f(median(out.mostrarMs))} ms; ` +
    `rolagem ${f(median(out.fps))} quadros/s (p95 ${f(median(out.p95Ms))} ms); ` +
    `heap JS ${f(median(out.heapAntesMB))} MB antes, ${f(median(out.heapAbertaMB))} MB com a tabela aberta`,
);
