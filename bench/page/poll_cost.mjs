// The page's own cost in Chromium, through the test host: processor time of the page's
// main thread while a tab runs (snapshot loop at 10 polls a second) and while it rests, and
// the time from the page's navigation to its janela_pronta call. Medians of several runs.
//
//   node bench/page/poll_cost.mjs [--runs 5] [--seconds 10]
import { journey, launchBrowser, loadPage, waitUntil } from '../../frontend/e2e/harness.mjs';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const runs = arg('runs', 5);
const seconds = arg('seconds', 10);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** Main-thread busy time (s) and the commands sent over `seconds` of the page's life. */
async function measure(page, cdp, commands) {
  const KINDS = ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration'];
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(KINDS.map((k) => [k, metrics.find((m) => m.name === k).value]));
  };
  const sentBefore = commands.length;
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.start');
  const before = await busy();
  const start = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await busy();
  const { profile } = await cdp.send('Profiler.stop');
  // Sampled time in the page's own code versus in the browser's fetch (the test host's
  // transport, which the window's script-message bridge does not pay).
  const nodes = new Map(profile.nodes.map((n) => [n.id, n.callFrame]));
  let own = 0;
  let fetching = 0;
  profile.samples.forEach((id, i) => {
    const frame = nodes.get(id);
    const dt = profile.timeDeltas[i] ?? 0;
    if (frame.url.includes('/assets/')) own += dt;
    else if (frame.functionName === 'fetch') fetching += dt;
  });
  const profiled = profile.endTime - profile.startTime;
  const elapsed = (Date.now() - start) / 1000;
  const share = (k) => (100 * (after[k] - before[k])) / elapsed;
  const sent = commands.slice(sentBefore);
  const perSecond = {};
  for (const c of sent) perSecond[c] = (perSecond[c] ?? 0) + 1 / elapsed;
  return {
    corePercent: share('TaskDuration'),
    ownPercent: (100 * own) / profiled,
    parts: `page's own functions ${((100 * own) / profiled).toFixed(2)} %, fetch ${((100 * fetching) / profiled).toFixed(2)} %; script ${share('ScriptDuration').toFixed(2)} %, layout ${share('LayoutDuration').toFixed(2)} %, style ${share('RecalcStyleDuration').toFixed(2)} %`,
    snapshotsPerSecond: perSecond.snapshot ?? 0,
    perSecond,
  };
}

const browser = await launchBrowser();
const results = { ready: [], running: [], resting: [], pollsRunning: [], pollsResting: [], ownRunning: [], mix: {} };
try {
  for (let i = 0; i < runs; i++) {
    await journey(browser, 'bench-laco', {}, async ({ host, page, context }) => {
      const commands = [];
      let readyAt = 0;
      page.on('request', (request) => {
        if (!request.url().endsWith('/cmd')) return;
        const { cmd } = JSON.parse(request.postData() ?? '{}');
        commands.push(cmd);
        if (cmd === 'janela_pronta' && !readyAt) readyAt = Date.now();
      });
      const navigated = Date.now();
      await loadPage(page, host);
      await waitUntil(() => readyAt, 'janela_pronta');
      results.ready.push(readyAt - navigated);

      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      const [tab] = await waitUntil(async () => {
        const tabs = await host.command('resumo_abas');
        return tabs.length ? tabs : null;
      }, 'the first tab');

      const resting = await measure(page, cdp, commands);
      results.resting.push(resting.corePercent);
      results.pollsResting.push(resting.snapshotsPerSecond);
      results.mix.resting = resting.perSecond;
      results.parts = { resting: resting.parts };

      // Annealing until the time limit keeps the tab running through the measurement.
      await host.command('set_params', { aba: tab.aba, p: { v: 30, k: 6, t: 4, m: 5 } });
      await host.command('set_options', {
        aba: tab.aba,
        o: { auto_stop: true, time_limit_secs: seconds + 30, warn_clear: true, seed: 59087 },
      });
      await host.command('start', { aba: tab.aba, mode: 'Full' });
      await new Promise((r) => setTimeout(r, 1500)); // the page notices the run
      const running = await measure(page, cdp, commands);
      results.running.push(running.corePercent);
      results.pollsRunning.push(running.snapshotsPerSecond);
      results.mix.running = running.perSecond;
      results.parts.running = running.parts;
      results.ownRunning.push(running.ownPercent);
      await host.command('stop', { aba: tab.aba });
    });
  }
} finally {
  await browser.close();
}

const fmt = (v, d = 1) => v.toFixed(d);
const mix = (m) =>
  Object.entries(m ?? {})
    .map(([c, n]) => `${c} ${fmt(n)}/s`)
    .join(', ');
console.log(`runs: ${runs}, window: ${seconds} s each`);
console.log(`navigation -> janela_pronta: median ${fmt(median(results.ready), 0)} ms (${results.ready.join(', ')})`);
console.log(
  `page main thread while a tab runs: median ${fmt(median(results.running), 2)} % of one core at ${fmt(median(results.pollsRunning))} snapshots/s`,
);
console.log(`  of which the page's own functions: median ${fmt(median(results.ownRunning), 2)} %`);
console.log(
  `page main thread at rest: median ${fmt(median(results.resting), 2)} % of one core at ${fmt(median(results.pollsResting))} snapshots/s`,
);
console.log(`commands while running (last run): ${mix(results.mix.running)}`);
console.log(`commands at rest (last run): ${mix(results.mix.resting)}`);
console.log(`main thread by kind (last run): running: ${results.parts.running}; at rest: ${results.parts.resting}`);
