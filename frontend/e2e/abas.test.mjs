// Journeys of the tab bar: three runs at once, renaming, reordering by dragging, closing
// with and without the confirmation.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage, pageSettled, readRecord, screenshot, waitUntil, watchCommands } from './harness.mjs';
import { esperarFase, esperarPronta, esperarRodando, idAtiva, idsAbas, nomesAbas, pilha, registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('três abas rodando ao mesmo tempo', async () => {
  const storage = registro([{ o: { auto_stop: false } }]);
  await journey(browser, 'tres-abas', { storage }, async ({ host, page }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    await page.keyboard.press('F8');
    await esperarRodando(page);
    for (const n of [2, 3]) {
      await page.keyboard.press('Control+t');
      await waitUntil(async () => (await idsAbas(page)).length === n, `${n} abas`);
      await waitUntil(async () => (await page.textContent('.aba.ativa .aba-nome')) === `Jogo ${n}`, `Jogo ${n} na frente`);
      await page.keyboard.press('F8');
      await esperarRodando(page);
    }
    const ids = await idsAbas(page);
    // Ctrl+T copied the parameters and the seed
    for (const aba of ids) {
      const s = await host.command('snapshot', { aba });
      assert.deepEqual([s.params, s.options.seed, s.running], [{ v: 15, k: 6, t: 4, m: 5 }, 59087, true]);
    }
    await waitUntil(async () => (await page.$$('.aba .aba-pulso')).length === 3, 'três marcas de rodando');
    await waitUntil(async () => (await page.textContent('.sistema-rodape')).includes('3 cálculos rodando'), 'o rodapé do Sistema');
    // Ctrl+Tab wraps around
    const frente = await idAtiva(page);
    await page.keyboard.press('Control+Tab');
    await waitUntil(async () => (await idAtiva(page)) === ids[0], 'a primeira aba depois da última');
    assert.equal(frente, ids[2]);
    await page.keyboard.press('Control+Shift+Tab');
    await waitUntil(async () => (await idAtiva(page)) === ids[2], 'de volta à última');
    await screenshot(page, 'abas-tres-rodando');
    for (const aba of ids) await host.command('stop', { aba });
    await waitUntil(async () => (await host.command('resumo_abas')).every((r) => !r.running), 'todas paradas', 20_000);
  });
});

test('renomear, reordenar arrastando e fechar com confirmação', async () => {
  const storage = registro([{ nome: 'A' }, { nome: 'B' }, { nome: 'C' }, { nome: 'D' }]);
  await journey(browser, 'abas-editar', { storage }, async ({ host, page }) => {
    const commands = watchCommands(page);
    await loadPage(page, host);
    await esperarPronta(page);
    assert.deepEqual(await nomesAbas(page), ['A', 'B', 'C', 'D']);

    // rename: spaces only keep the name; a long name keeps 40 characters
    await page.dblclick('.abas-lista [data-aba]:nth-child(2) .aba-nome');
    await page.fill('.aba-campo', '   ');
    await page.keyboard.press('Enter');
    assert.deepEqual(await nomesAbas(page), ['A', 'B', 'C', 'D']);
    await page.dblclick('.abas-lista [data-aba]:nth-child(2) .aba-nome');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Mega da virada '.repeat(4));
    // F9 inside the field starts nothing
    await page.keyboard.press('F9');
    await page.keyboard.press('Enter');
    const nomes = await nomesAbas(page);
    assert.equal(nomes[1], 'Mega da virada Mega da virada Mega da vi');
    // A start the key had asked for would have been sent once the page has settled.
    await pageSettled(page);
    assert.equal(commands.sent('start'), 0);
    assert.equal((await host.command('resumo_abas')).filter((r) => r.running).length, 0);
    // Escape cancels
    await page.dblclick('.abas-lista [data-aba]:nth-child(3) .aba-nome');
    await page.keyboard.type('xyz');
    await page.keyboard.press('Escape');
    assert.equal((await nomesAbas(page))[2], 'C');
    await waitUntil(async () => (await readRecord(page))?.abas?.[1]?.nome === nomes[1], 'o nome gravado');

    // drag the second past the centre of the fourth: it goes last
    const caixa = async (i) => (await page.$(`.abas-lista [data-aba]:nth-child(${i})`)).boundingBox();
    const b2 = await caixa(2);
    const b4 = await caixa(4);
    await page.mouse.move(b2.x + 10, b2.y + b2.height / 2);
    await page.mouse.down();
    for (let x = b2.x + 10; x <= b4.x + b4.width - 5; x += 8) await page.mouse.move(x, b2.y + b2.height / 2);
    await page.mouse.up();
    await waitUntil(async () => (await nomesAbas(page))[3] === nomes[1], 'a segunda por último');
    assert.deepEqual(await nomesAbas(page), ['A', 'C', 'D', nomes[1]]);
    // a move of 3 px is a click: brings the tab forward, reorders nothing
    const b1 = await caixa(1);
    await page.mouse.move(b1.x + 20, b1.y + 10);
    await page.mouse.down();
    await page.mouse.move(b1.x + 23, b1.y + 10);
    await page.mouse.up();
    assert.deepEqual(await nomesAbas(page), ['A', 'C', 'D', nomes[1]]);
    await waitUntil(async () => (await readRecord(page))?.abas?.map((a) => a.nome).join('|') === ['A', 'C', 'D', nomes[1]].join('|'), 'a ordem gravada');

    // a tab with a wheel not exported asks before closing; one without closes at once
    await page.click('.abas-lista [data-aba]:nth-child(2) .aba-nome');
    await waitUntil(async () => (await page.textContent('.aba.ativa .aba-nome')) === 'C', 'C na frente');
    await page.keyboard.press('F9');
    await esperarFase(page, 'Concluído');
    await page.click('.aba.ativa .aba-fechar');
    await waitUntil(async () => (await pilha(page)).includes('fecharAba'), 'a confirmação');
    assert.equal((await idsAbas(page)).length, 4);
    await page.keyboard.press('Escape');
    await waitUntil(async () => (await pilha(page)).length === 0 || !(await page.$('[role="dialog"]')), 'sem diálogo desenhado');
    const ids = await idsAbas(page);
    // the context menu's "Fechar" on the first tab (no wheel) closes it at once
    await page.click('.abas-lista [data-aba]:nth-child(1) .aba-nome', { button: 'right' });
    await page.click('.menu-contexto .menu-item:has-text("Fechar")');
    await waitUntil(async () => (await idsAbas(page)).length === 3, 'três abas');
    assert.deepEqual(await idsAbas(page), ids.slice(1));
    await screenshot(page, 'abas-editadas');
  });
});

test('com uma aba só não há botão de fechar e o menu não fecha', async () => {
  await journey(browser, 'uma-aba', {}, async ({ host, page }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    assert.equal(await page.$('.aba-fechar'), null);
    await page.click('.abas-lista [data-aba]', { button: 'middle' });
    await page.click('.abas-lista [data-aba]', { button: 'right' });
    const desab = await page.$$eval('.menu-contexto .menu-item.desabilitado', (els) => els.map((e) => e.textContent));
    assert.deepEqual(desab.map((t) => t.replace(/Ctrl\+W$/, '')), ['Fechar', 'Fechar as outras']);
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.menu-contexto'), null);
    assert.equal((await idsAbas(page)).length, 1);
  });
});
