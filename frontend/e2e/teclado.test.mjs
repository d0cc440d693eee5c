// Journeys of the keyboard and the exit: only F5 passes while a dialog is open, function
// keys never reach the web view, and the exit ends the program with code 0.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  countHandledEvents,
  eventHandled,
  journey,
  launchBrowser,
  loadPage,
  pageSettled,
  waitUntil,
  watchCommands,
} from './harness.mjs';
import { esperarFase, esperarPronta, esperarRodando, fase, idAtiva, idsAbas, pilha, registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// What a key the page ignores would have asked of the back end, had it not been ignored.
const PEDIDOS_DE_ACAO = ['start', 'stop', 'nova_aba', 'shutdown_and_exit', 'shell.window.close', 'shell.window.destroy'];
const pedidosDeAcao = (commands) => PEDIDOS_DE_ACAO.filter((c) => commands.sent(c) > 0);

test('com um diálogo aberto só F5 passa; F1 a F10 nunca chegam ao navegador', async () => {
  const storage = registro([{ o: { auto_stop: false } }]);
  await journey(browser, 'teclado-diálogo', { storage }, async ({ host, page }) => {
    const commands = watchCommands(page);
    await loadPage(page, host);
    await esperarPronta(page);
    // note, after the page's own handler, whether each press had its default prevented
    await page.evaluate(() => {
      window.__prevenidas = [];
      window.addEventListener('keydown', (e) => window.__prevenidas.push(`${e.key}:${e.defaultPrevented}`));
    });
    await page.keyboard.press('F1');
    await waitUntil(async () => (await pilha(page)).join() === 'teclas', 'o diálogo teclas');
    for (const k of ['F9', 'Tab', 'Control+t', 'Alt+x', 'F8']) await page.keyboard.press(k);
    // Whatever the keys started has been sent once the page has run the tasks they queued.
    await pageSettled(page);
    assert.deepEqual(pedidosDeAcao(commands), []);
    assert.equal(await fase(page), 'Início');
    assert.equal((await idsAbas(page)).length, 1);
    assert.equal((await host.command('resumo_abas')).some((r) => r.running), false);
    assert.deepEqual(await pilha(page), ['teclas']);
    const prev = await page.evaluate(() => window.__prevenidas);
    assert.ok(prev.includes('F9:true') && prev.includes('F8:true'), prev.join(' '));

    // F5 still stops a run while a dialog is open
    const aba = await idAtiva(page);
    await host.command('start', { aba, mode: 'Full' });
    await esperarRodando(page);
    await page.keyboard.press('F5');
    await esperarFase(page, ['Interrompido', 'Concluído'], 20_000);
    assert.deepEqual((await pilha(page)).slice(0, 1), ['teclas']);

    // every listed function key is prevented, with or without a dialog
    await page.evaluate(() => (window.__prevenidas = []));
    for (const k of ['F1', 'F2', 'F3', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']) await page.keyboard.press(k);
    const todas = await page.evaluate(() => window.__prevenidas);
    assert.deepEqual(todas, ['F1', 'F2', 'F3', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10'].map((k) => `${k}:true`));
  });
});

test('Tab sem diálogo abre a tabela; uma ação desabilitada não faz nada', async () => {
  await journey(browser, 'teclado-tab', {}, async ({ host, page }) => {
    const commands = watchCommands(page);
    await loadPage(page, host);
    await esperarPronta(page);
    // stop is disabled while nothing runs: dimmed, and neither click nor key opens "parando"
    assert.ok(await page.$('.lateral-item.desabilitado[data-acao="stop"]'));
    await page.click('.lateral-item[data-acao="stop"]', { force: true });
    await page.keyboard.press('F5');
    await pageSettled(page);
    assert.deepEqual(await pilha(page), []);
    assert.deepEqual(pedidosDeAcao(commands), []);
    const aba = await idAtiva(page);
    if ((await host.command('snapshot', { aba })).enabled.table) {
      await page.keyboard.press('Tab');
      await waitUntil(async () => (await pilha(page)).join() === 'tabela', 'a tabela');
    }
  });
});

test('sair sem cálculo rodando termina na hora com código 0 (Alt+X)', async () => {
  await journey(browser, 'sair-parado', {}, async ({ host, page }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    await page.keyboard.press('Alt+x');
    assert.equal(await host.waitExit(10_000), 0);
  });
});

test('pedido de fechar da janela sem cálculo rodando termina com código 0', async () => {
  await journey(browser, 'sair-fechar', {}, async ({ host, page }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    await host.requestClose();
    assert.equal(await host.waitExit(10_000), 0);
  });
});

test('sair com um cálculo rodando pergunta e termina com código 0', async () => {
  const storage = registro([{ o: { auto_stop: false } }]);
  await journey(browser, 'sair-rodando', { storage }, async ({ host, page }) => {
    await countHandledEvents(page);
    await loadPage(page, host);
    await esperarPronta(page);
    await page.keyboard.press('F8');
    await esperarRodando(page);
    await page.click('.janela-botao.fechar');
    await waitUntil(async () => (await pilha(page)).join() === 'sair', 'o diálogo sair');
    // the window's own close request while asking changes nothing
    await host.requestClose();
    await eventHandled(page, 'window:close-requested');
    assert.deepEqual(await pilha(page), ['sair']);
    await page.click('[data-dialogo="sair"] button:has-text("Parar e sair")');
    assert.equal(await host.waitExit(15_000), 0);
  });
});
