// The page's start against the real back end: first start, a saved record restored, a
// corrupted record, and both themes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  journey,
  launchBrowser,
  loadPage,
  openTabs,
  readRecord,
  RECORD_KEY,
  screenshot,
  VERSION_KEY,
  waitUntil,
  watchCommands,
  answeredAndSettled,
  pageSettled,
} from './harness.mjs';

const LIMIT = { timeout: 120_000 };
const DEFAULT_P = { v: 15, k: 6, t: 4, m: 5 };
const DEFAULT_O = { auto_stop: true, time_limit_secs: 30, warn_clear: true, seed: 59087 };
const RECORD_KEYS = [
  'abas',
  'ativa',
  'tema',
  'recentes',
  'pastaExport',
  'abrirExportado',
  'dezenasExport',
  'painel',
  'historico',
];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** The record once the page has written one with `n` tabs (any count when n is omitted). */
function recordWithTabs(page, n) {
  return waitUntil(async () => {
    const record = await readRecord(page);
    // 'tema' marks a record the page wrote: the corrupted ones it starts from lack it.
    return record &&
      'tema' in record &&
      Array.isArray(record.abas) &&
      (n === undefined || record.abas.length === n)
      ? record
      : null;
  }, `a saved record${n === undefined ? '' : ` with ${n} tab(s)`}`);
}

/** The back end's open tabs, by their summaries (a busy tab may be left out of one reply). */
async function backEndTabs(host) {
  const tabs = await host.command('resumo_abas');
  return tabs.sort((a, b) => a.aba - b.aba);
}

/** Waits until the page has called janela_pronta at least `n` times; the count. */
async function readyCalls(host, n = 1) {
  return waitUntil(async () => {
    const { janela_pronta } = await host.state();
    return janela_pronta >= n ? janela_pronta : 0;
  }, `janela_pronta called ${n} time(s)`);
}

/**
 * The page's readiness calls once its first one has been answered and the page has gone on
 * from that answer: a fallback call, had the first failed, would have been sent by then.
 * Both the page's own count and the host's must be one. A page whose module never ran calls
 * from erro-inicial.js, which does not read the answer: its answer has only begun to arrive.
 */
async function readyExactlyOnce(page, host, commands, { moduleRan = true } = {}) {
  await readyCalls(host, 1);
  if (moduleRan) {
    await answeredAndSettled(page, commands, 'janela_pronta');
  } else {
    await waitUntil(() => commands.responded('janela_pronta') >= 1, 'the answer to janela_pronta');
    await pageSettled(page);
  }
  assert.equal(commands.sent('janela_pronta'), 1, 'the page sent janela_pronta exactly once');
  assert.equal((await host.state()).janela_pronta, 1, 'janela_pronta called exactly once');
}

function savedRecord(fields) {
  return JSON.stringify({
    abas: [],
    ativa: 0,
    tema: 'sistema',
    recentes: [],
    pastaExport: '',
    abrirExportado: true,
    dezenasExport: {},
    painel: 'evolucao',
    historico: [],
    ...fields,
  });
}

test('first start with empty storage: one tab "Meu Jogo", ready once, the record written', LIMIT, async () => {
  await journey(browser, 'primeiro-inicio', {}, async ({ host, page, blocked, errors }) => {
    const commands = watchCommands(page);
    await loadPage(page, host);
    const record = await recordWithTabs(page, 1);
    assert.deepEqual(Object.keys(record), RECORD_KEYS);
    assert.deepEqual(record.abas, [{ nome: 'Meu Jogo', p: DEFAULT_P, o: DEFAULT_O }]);
    assert.equal(record.ativa, 0);
    assert.equal(record.tema, 'sistema');

    await readyExactlyOnce(page, host, commands);
    // Once it has painted in the (now visible) window, the page lets the shell show it.
    await waitUntil(
      async () => (await host.state()).window_ops.some((op) => op.op === 'shell.window.show'),
      'shell.window.show after the first frames',
    );
    await openTabs(host, 1);
    await waitUntil(
      async () => (await page.evaluate((key) => localStorage.getItem(key), VERSION_KEY)) === '1.3.1',
      'the version seen saved',
    );
    await page.getByText('Meu Jogo', { exact: true }).first().waitFor();

    await screenshot(page, 'primeiro-inicio');
    assert.deepEqual(blocked, [], 'no request leaves the host');
    assert.deepEqual(errors, []);
  });
});

test('a saved record is restored, and again after a reload', LIMIT, async () => {
  const quina = { v: 12, k: 5, t: 3, m: 4 };
  const lotofacil = { v: 20, k: 15, t: 11, m: 14 };
  const options = { auto_stop: false, time_limit_secs: 90, warn_clear: false, seed: 1234 };
  const storage = {
    [RECORD_KEY]: savedRecord({
      abas: [
        { nome: 'Quina da firma', p: quina, o: DEFAULT_O },
        { nome: 'Lotofácil', p: lotofacil, o: options },
      ],
      ativa: 1,
      recentes: ['20/15/11/14', '12/5/3/4'],
      pastaExport: '/tmp/exportados/',
      abrirExportado: false,
    }),
  };
  await journey(browser, 'registro-restaurado', { storage }, async ({ host, page, errors }) => {
    const expectRestored = async (loads) => {
      await readyCalls(host, loads);
      const record = await recordWithTabs(page, 2);
      assert.deepEqual(
        record.abas.map((a) => [a.nome, a.p]),
        [
          ['Quina da firma', quina],
          ['Lotofácil', lotofacil],
        ],
      );
      assert.deepEqual(record.abas[1].o, options);
      assert.equal(record.ativa, 1);
      assert.equal(record.pastaExport, '/tmp/exportados/');
      assert.equal(record.abrirExportado, false);
      assert.equal(record.recentes[0], '20/15/11/14');
      await page.getByText('Lotofácil', { exact: true }).first().waitFor();
      await page.getByText('Quina da firma', { exact: true }).first().waitFor();
      return record;
    };

    await loadPage(page, host);
    await expectRestored(1);
    // The back end opened the saved tabs with their parameters and options.
    const [, second] = await openTabs(host, 2);
    const snap = await host.command('snapshot', { aba: second.aba });
    assert.deepEqual(snap.params, lotofacil);
    assert.deepEqual(snap.options, options);

    await page.reload({ waitUntil: 'load' });
    await expectRestored(2);
    await screenshot(page, 'registro-restaurado');
    assert.deepEqual(errors, []);
  });
});

test('what the page learns from the back end is saved and restored after a reload', LIMIT, async () => {
  await journey(browser, 'sessao-gravada', {}, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await recordWithTabs(page, 1);
    const [tab] = await openTabs(host, 1);
    const id = tab.aba;
    const p = { v: 25, k: 15, t: 13, m: 15 };
    await host.command('set_params', { aba: id, p });
    // The snapshot loop sees the new parameters and the record follows them.
    await waitUntil(async () => {
      const record = await readRecord(page);
      return record.abas[0].p.v === 25;
    }, 'the new parameters in the saved record');

    await page.reload({ waitUntil: 'load' });
    await readyCalls(host, 2);
    // abrir_abas replaces the back end's tabs with the saved ones, under new ids.
    const [restored] = await waitUntil(async () => {
      const tabs = await backEndTabs(host);
      return tabs.length === 1 && tabs[0].aba !== id ? tabs : null;
    }, 'the restored tab in the back end');
    const snap = await host.command('snapshot', { aba: restored.aba });
    assert.deepEqual(snap.params, p);
    const record = await recordWithTabs(page, 1);
    assert.equal(record.abas[0].nome, 'Meu Jogo');
    assert.deepEqual(errors, []);
  });
});

const MEU_JOGO = { nome: 'Meu Jogo', p: DEFAULT_P, o: DEFAULT_O };
const SEVEN = { auto_stop: false, time_limit_secs: 5, warn_clear: true, seed: 7 };
// Each field of the record falls back on its own; what is left always opens a tab.
const CORRUPTED = [
  { what: 'text that is not JSON', text: '{"abas": [{"nome": "Meu', abas: [MEU_JOGO], ativa: 0 },
  { what: 'JSON that is not an object', text: '[1, 2, 3]', abas: [MEU_JOGO], ativa: 0 },
  {
    what: 'fields of the wrong kind',
    text: JSON.stringify({ abas: 'nenhuma', ativa: -4, tema: 42, recentes: {}, historico: 'x' }),
    abas: [MEU_JOGO],
    ativa: 0,
  },
  {
    what: 'a tab whose parameters and options do not decode',
    text: JSON.stringify({ abas: [{ nome: 'Ruim', p: { v: -1, k: 'x' }, o: null }], ativa: 7 }),
    abas: [{ nome: 'Ruim', p: DEFAULT_P, o: DEFAULT_O }],
    ativa: 0,
  },
  {
    what: 'parameters the back end refuses and an empty name',
    text: JSON.stringify({
      abas: [
        { nome: 'Boa', p: { v: 12, k: 5, t: 3, m: 4 } },
        { nome: '', p: { v: 200, k: 6, t: 4, m: 5 }, o: SEVEN },
      ],
      ativa: 1,
    }),
    abas: [
      { nome: 'Boa', p: { v: 12, k: 5, t: 3, m: 4 }, o: DEFAULT_O },
      { nome: 'Jogo 2', p: DEFAULT_P, o: SEVEN },
    ],
    ativa: 1,
  },
];

for (const { what, text, abas, ativa } of CORRUPTED) {
  test(`a corrupted record (${what}) never leaves the program without a tab`, LIMIT, async () => {
    const storage = { [RECORD_KEY]: text };
    await journey(browser, 'registro-corrompido', { storage }, async ({ host, page, errors }) => {
      const commands = watchCommands(page);
      await loadPage(page, host);
      await readyCalls(host, 1);
      const record = await recordWithTabs(page, abas.length);
      assert.deepEqual(Object.keys(record), RECORD_KEYS);
      assert.deepEqual(record.abas, abas);
      assert.equal(record.ativa, ativa);
      assert.equal(record.tema, 'sistema');
      await openTabs(host, abas.length);
      await page.getByText(abas[ativa].nome, { exact: true }).first().waitFor();
      await readyExactlyOnce(page, host, commands);
      assert.deepEqual(errors, []);
    });
  });
}

// #rrggbb of the palettes' --color-bg, and the window background the page sets from it.
const BACKGROUND = {
  light: { hex: '#f2f2f3', rgba: { r: 242, g: 242, b: 243, a: 255 } },
  dark: { hex: '#17191b', rgba: { r: 23, g: 25, b: 27, a: 255 } },
};

async function themeOf(page) {
  return page.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    bg: getComputedStyle(document.documentElement).getPropertyValue('--color-bg').trim(),
  }));
}

const sameColour = (a, b) => !!a && ['r', 'g', 'b', 'a'].every((c) => a[c] === b[c]);

async function lastBackground(host) {
  const { window_ops } = await host.state();
  const set = window_ops.filter((op) => op.op === 'shell.window.set_background');
  return set.length ? set[set.length - 1].args : null;
}

const THEMES = [
  { tema: 'claro', system: 'dark', expected: 'light', shot: 'tema-claro' },
  { tema: 'escuro', system: 'light', expected: 'dark', shot: 'tema-escuro' },
  { tema: 'sistema', system: 'dark', expected: 'dark' },
  { tema: 'sistema', system: 'light', expected: 'light' },
];

for (const { tema, system, expected, shot } of THEMES) {
  test(`theme "${tema}" with a ${system} desktop shows the ${expected} palette`, LIMIT, async () => {
    const storage = { [RECORD_KEY]: savedRecord({ tema }) };
    const options = { storage, colorScheme: system };
    await journey(browser, `tema-${tema}-${system}`, options, async ({ host, page, errors }) => {
      await loadPage(page, host);
      await readyCalls(host, 1);
      assert.deepEqual(await themeOf(page), {
        theme: expected,
        bg: BACKGROUND[expected].hex,
      });
      await waitUntil(
        async () => sameColour(await lastBackground(host), BACKGROUND[expected].rgba),
        'the window background set to the palette',
      );
      await page.evaluate(() => document.fonts.ready);
      assert.ok(await page.evaluate(() => document.fonts.check('13px Barlow')), 'Barlow is carried');
      if (shot) {
        await page.getByText('Meu Jogo', { exact: true }).first().waitFor();
        await screenshot(page, shot);
      }
      assert.deepEqual(errors, []);
    });
  });
}

test('"sistema" follows the desktop when its preference changes', LIMIT, async () => {
  const storage = { [RECORD_KEY]: savedRecord({ tema: 'sistema' }) };
  await journey(browser, 'tema-sistema-muda', { storage, colorScheme: 'light' }, async ({ host, page }) => {
    await loadPage(page, host);
    await readyCalls(host, 1);
    assert.equal((await themeOf(page)).theme, 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await waitUntil(async () => (await themeOf(page)).theme === 'dark', 'the dark palette');
    await waitUntil(
      async () => sameColour(await lastBackground(host), BACKGROUND.dark.rgba),
      'the window background following the desktop',
    );
  });
});

test('a page whose script fails to load still lets the window be shown', LIMIT, async () => {
  await journey(browser, 'script-falhou', {}, async ({ host, page }) => {
    await page.route(
      (url) => url.pathname.startsWith('/assets/') && url.pathname.endsWith('.js'),
      (route) => route.abort('failed'),
    );
    const commands = watchCommands(page);
    await loadPage(page, host);
    await readyExactlyOnce(page, host, commands, { moduleRan: false });
    assert.deepEqual(await backEndTabs(host), [], 'no tab opened without the page');
  });
});

test('a saved tab name that looks like markup is shown as plain text', LIMIT, async () => {
  const nome = '<img src="x" onerror="window.__injetado = 1"><b>Mega</b>';
  const storage = { [RECORD_KEY]: savedRecord({ abas: [{ nome, p: DEFAULT_P, o: DEFAULT_O }] }) };
  await journey(browser, 'nome-como-texto', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await page.getByText(nome, { exact: true }).first().waitFor();
    assert.equal(await page.locator('#root img[src="x"]').count(), 0);
    assert.equal(await page.locator('#root b', { hasText: /^Mega$/ }).count(), 0);
    assert.equal(await page.evaluate(() => window.__injetado), undefined);
    assert.equal((await recordWithTabs(page, 1)).abas[0].nome, nome);
    assert.deepEqual(errors, []);
  });
});
