// Journeys of the main view: runs by keyboard (F9, F8 with a limit, F5 and F6), what the view
// and the status line show, and screenshots of the view idle, running and finished.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage, recordShown, screenshot, waitUntil } from './harness.mjs';
import { esperarFase, esperarPronta, esperarRodando, fase, fechamento, idAtiva, pilha, registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Refused commands (409) are answers the page handles; only its uncaught errors count.
const semBloqueio = (errors) => errors.filter((e) => e.startsWith('pageerror'));

for (const tema of ['claro', 'escuro']) {
  test(`F9 duas vezes em 15/6/4/5 semente 59087: Concluído com o mesmo fechamento (tema ${tema})`, async () => {
    const storage = registro([{}], { tema });
    await journey(browser, `f9-${tema}`, { storage, colorScheme: tema === 'escuro' ? 'dark' : 'light' }, async ({ host, page, errors }) => {
      await loadPage(page, host);
      await esperarPronta(page);
      assert.equal(await fase(page), 'Início');
      assert.equal(await page.textContent('.vista-titulo'), 'C(15,6,4,5)');
      assert.match(await page.textContent('.grafico-vazio'), /Ainda sem fechamento\. Tecle F9 ou F8\./);
      assert.equal(await page.textContent('.barra-status .status-semente'), 'Semente 59087');
      assert.equal(await page.textContent('.barra-status .status-limite'), 'Parada automática 30 s');
      // the suggested action is F8 before the first run
      assert.equal(await page.getAttribute('.lateral-item.sugerido', 'data-acao'), 'run_full');
      // let the machine readings arrive before the picture
      await waitUntil(() => page.$('.carga-linha'), 'as leituras do sistema', 5000);
      await screenshot(page, `vista-parada-${tema}`);

      const aba = await idAtiva(page);
      await page.keyboard.press('F9');
      await esperarFase(page, 'Concluído');
      await waitUntil(async () => (await page.textContent('.cartao:nth-child(3) .numero-ajustado span:last-child')) === 'SIM', 'completo SIM');
      const primeiro = await fechamento(host, aba);
      const snap1 = await host.command('snapshot', { aba });
      assert.equal(snap1.complete, true);
      assert.ok(Number(snap1.wheel_len) > 0);
      assert.match(await page.textContent('.barra-status .status-limite'), new RegExp(`^${snap1.wheel_len} jogos$`));
      assert.equal(await page.textContent('.cartao:nth-child(2) .cartao-nota'), 'menor válido encontrado');

      await waitUntil(async () => (await page.textContent('.graficos-aba .contador').catch(() => '')) === '1', 'a primeira no histórico');
      await page.keyboard.press('F9');
      await waitUntil(async () => (await page.textContent('.graficos-aba .contador')) === '2', 'a segunda no histórico', 30_000);
      await esperarFase(page, 'Concluído');
      assert.equal(await fechamento(host, aba), primeiro);
      // both finished runs are in the history
      await page.click('.graficos-aba:has-text("Histórico")');
      await waitUntil(async () => (await page.$$('.historico-tabela tbody tr, .historico-cartao')).length >= 2, 'duas execuções no histórico');
      await screenshot(page, `vista-historico-${tema}`);
      await page.click('.graficos-aba:has-text("Dezenas")');
      await waitUntil(async () => (await page.$$('.dezenas-barra')).length === 15, 'as 15 barras');
      assert.match(await page.textContent('.dezenas-resumo'), /mais usada \d+ jogos.*menos usada \d+ jogos.*média \d+,\d.*diferença \d+/);
      await screenshot(page, `vista-dezenas-${tema}`);
      await page.click('.graficos-aba:has-text("Evolução")');
      // the lower-bound tip
      await page.hover('.dados-limite');
      assert.match(await page.textContent('.dica-flutuante'), /^Piso teórico, não é meta\. Contagem simples/);
      await screenshot(page, `vista-concluida-${tema}`);
      assert.deepEqual(semBloqueio(errors), []);
    });
  });
}

test('F8 com limite de 2 s: conta o tempo que falta e termina sozinho', async () => {
  const storage = registro([{ o: { time_limit_secs: 2 } }]);
  await journey(browser, 'f8-limite', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    assert.equal(await page.textContent('.barra-status .status-limite'), 'Parada automática 2 s');
    // The run lasts 2 s, which a busy machine may spend before a look: what the status line
    // and the side bar show while it runs is recorded from before the key.
    const visto = await recordShown(page, () => ({
      rodando: document.querySelector('.barra-status .led.aceso') !== null,
      limite: document.querySelector('.barra-status .status-limite')?.textContent ?? null,
      sugerido: document.querySelector('.lateral-item.sugerido')?.getAttribute('data-acao') ?? null,
    }));
    const inicio = Date.now();
    await page.keyboard.press('F8');
    await visto.seen((v) => v.rodando, 'o cálculo rodando');
    await visto.seen((v) => /^Para em 0:02 · faltam 0:0[0-2]$/.test(v.limite), 'o texto do limite');
    await visto.seen((v) => v.rodando && v.sugerido === 'stop', 'F5 sugerido enquanto roda');
    await visto.stop();
    const f = await esperarFase(page, 'Concluído', 20_000);
    assert.equal(f, 'Concluído');
    const aba = await idAtiva(page);
    const snap = await host.command('snapshot', { aba });
    assert.ok(snap.elapsed_ms >= 2000 && snap.elapsed_ms < 10_000, `tempo ${snap.elapsed_ms}`);
    assert.ok(Date.now() - inicio < 15_000);
    assert.equal(snap.mode, 'Regra + annealing');
    assert.deepEqual(semBloqueio(errors), []);
  });
});

// The limit cuts a rule run's reduction as it cuts the annealing: the status line says so
// (without a countdown: a reduction may end on its own first, and the construction goes on
// past the limit), the run ends there (the reduction of 25/15/11/15 goes on for far longer),
// and the history row gives the limit.
test('F9 com limite de 3 s em 25/15/11/15: diz o limite, para nele e o histórico diz 3 s', async () => {
  const storage = registro([{ p: { v: 25, k: 15, t: 11, m: 15 }, o: { time_limit_secs: 3 } }]);
  await journey(browser, 'f9-limite', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    assert.equal(await page.textContent('.barra-status .status-limite'), 'Parada automática 3 s');
    // Every text of the limit the status line shows from here on.
    await page.evaluate(() => {
      const el = document.querySelector('.barra-status .status-limite');
      window.__limites = [el.textContent];
      new MutationObserver(() => window.__limites.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
    });
    const aba = await idAtiva(page);
    await page.keyboard.press('F9');
    await esperarRodando(page);
    assert.equal(await esperarFase(page, 'Concluído', 60_000), 'Concluído');
    const limites = await page.evaluate(() => window.__limites);
    // On a busy machine the construction may outlast the limit, and the reduction is never
    // seen before it.
    const ditos = ['Para em 0:03 · só após a construção', 'Para em 0:03 ou ao fim da redução', 'Limite atingido · terminando a construção'];
    assert.ok(limites.some((l) => ditos.includes(l)), `textos do limite: ${limites}`);
    // Only a limit already reached is counted down: the reduction then ends at its next look.
    assert.ok(!limites.some((l) => /faltam 0:0[1-3]/.test(l)), `textos do limite: ${limites}`);
    assert.ok(!limites.includes('Sem parada automática'), `textos do limite: ${limites}`);
    const snap = await host.command('snapshot', { aba });
    assert.equal(snap.mode, 'Regra do Olvadra');
    assert.ok(snap.elapsed_ms >= 3000, `tempo ${snap.elapsed_ms}`);
    await page.click('.graficos-aba:has-text("Histórico")');
    const limite = page.locator('.historico-tabela tbody tr:first-child td:nth-child(7)');
    await waitUntil(async () => (await limite.count()) === 1, 'a execução no histórico');
    assert.equal(await limite.textContent(), '3 s');
    await screenshot(page, 'vista-historico-regra-limite');
    assert.deepEqual(semBloqueio(errors), []);
  });
});

test('F5 para e F6 continua do fechamento que ficou', async () => {
  const storage = registro([{ o: { auto_stop: false } }]);
  await journey(browser, 'f5-f6', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    const aba = await idAtiva(page);
    await page.keyboard.press('F8');
    await esperarRodando(page);
    assert.equal(await page.textContent('.barra-status .status-limite'), 'Sem parada automática');
    await waitUntil(async () => (await host.command('snapshot', { aba })).best !== null, 'um melhor fechamento', 20_000);
    // a few seconds of samples, then the running view in both themes (the theme button)
    await waitUntil(async () => (await host.command('snapshot', { aba })).elapsed_ms > 4000, '4 s de cálculo', 20_000);
    await screenshot(page, 'vista-rodando-claro');
    await page.click('.titulo-tema');
    await waitUntil(async () => (await page.getAttribute('html', 'data-theme')) === 'dark', 'tema escuro');
    await page.mouse.move(600, 400);
    await screenshot(page, 'vista-rodando-escuro');
    // The stop ends within a few hundred ms, so "parando" may come and go between two looks:
    // every dialog stack the page shows is recorded from before the key.
    const pilhas = await recordShown(page, () => document.querySelector('.app')?.getAttribute('data-dialogos') ?? '');
    await page.keyboard.press('F5');
    await pilhas.seen((p) => p.split(' ').includes('parando'), 'o diálogo parando');
    await pilhas.stop();
    const f = await esperarFase(page, ['Interrompido', 'Concluído'], 20_000);
    assert.ok(f);
    const parado = await host.command('snapshot', { aba });
    assert.equal(parado.running, false);
    assert.ok(Number(parado.wheel_len) > 0);
    // The "parando" dialog closes itself once the run has stopped.
    await waitUntil(async () => !(await pilha(page)).includes('parando'), 'o parando fechado');
    await page.keyboard.press('F6');
    await esperarRodando(page);
    const cont = await host.command('snapshot', { aba });
    assert.equal(cont.running, true);
    assert.ok(['Reduzindo', 'Annealing', 'Construindo', 'Preparando'].includes(cont.phase), cont.phase);
    await host.command('stop', { aba });
    await esperarFase(page, ['Interrompido', 'Concluído'], 20_000);
    assert.deepEqual(semBloqueio(errors), []);
  });
});
