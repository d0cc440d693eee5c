// Journey of a stop that comes before the run has a complete wheel: on a tab without one the
// stopped games stay and the export dialog warns that they do not guarantee the prize; on a
// tab that holds a complete wheel that wheel stays, the status line says so and the history
// still records the run as interrupted.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { actionEnabled, journey, runEnded, launchBrowser, loadPage, pageSettled, readRecord, screenshot, screenshotBothThemes, waitUntil } from './harness.mjs';
import { esperarFase, esperarPronta, fechamento, idAtiva, registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const semBloqueio = (errors) => errors.filter((e) => e.startsWith('pageerror'));

// 15.9 million formations: a construction long enough to stop inside it.
const GRANDE = { v: 50, k: 6, t: 4, m: 6 };
const AVISO = 'Este fechamento está incompleto: não garante o prêmio.';
const milhar = (n) => String(n).replace(/\B(?=(\d{3})+$)/g, '.');

/** The status line's message and the "Fechamento completo" card, read in one go. */
function ler(page) {
  return page.evaluate(() => {
    const t = (s) => document.querySelector(s)?.textContent ?? null;
    return {
      status: t('.barra-status .status-msg'),
      completo: t('.cartao-completo .numero-ajustado span:last-child'),
      nota: t('.cartao-completo .cartao-nota'),
    };
  });
}

/** F8, and F5 as soon as the page shows the construction; waits for the stopped tab. */
async function pararNaConstrucao(page, host, aba) {
  await actionEnabled(page, 'run_full');
  await page.keyboard.press('F8');
  await esperarFase(page, 'Construindo', 60_000);
  await page.keyboard.press('F5');
  await esperarFase(page, 'Interrompido', 60_000);
  // The phase shows before the final validation has ended: the tab's run ends after it.
  const snap = await runEnded(host, aba, () => true, 60_000);
  assert.equal(snap.phase, 'Interrompido');
  // Still before the end of the construction, or the test would prove nothing.
  assert.ok(Number(snap.wheel_len) > 0);
  return snap;
}

/** Opens the export dialog (F2) and waits for its preview; the dialog's locator. */
async function abrirExportar(page) {
  await actionEnabled(page, 'export');
  await page.keyboard.press('F2');
  const d = page.locator('[data-dialogo="exportar"]');
  await d.waitFor();
  await waitUntil(async () => (await d.locator('.exp-previa > div').count()) > 0, 'a prévia');
  await pageSettled(page);
  return d;
}

async function fecharDialogo(page, d) {
  await d.getByRole('button', { name: 'Cancelar', exact: true }).click();
  await d.waitFor({ state: 'detached' });
}

test('parar antes de completar: sem fechamento completo ficam os jogos parados, com um completo ele fica', async () => {
  const storage = registro([{ p: GRANDE, o: { auto_stop: true, time_limit_secs: 5 } }]);
  await journey(browser, 'parada', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    await page.mouse.move(640, 300);
    const aba = await idAtiva(page);

    // A tab without a complete wheel: the stopped games stay, incomplete, as always, and
    // the export dialog says in one line that they do not guarantee the prize.
    const incompleto = await pararNaConstrucao(page, host, aba);
    assert.equal(incompleto.invalid, true);
    assert.equal(incompleto.complete, false);
    await waitUntil(async () => (await ler(page)).completo === 'NÃO', 'NÃO no cartão');
    let d = await abrirExportar(page);
    assert.equal(await d.locator('.exp-incompleto').textContent(), AVISO);
    // one line, inside the dialog
    const caixa = await d.locator('.exp-incompleto').boundingBox();
    assert.ok(caixa && caixa.height < 24, `a linha do aviso tem ${caixa?.height} px de altura`);
    await screenshotBothThemes(page, 'parada-exportar-incompleto');
    await fecharDialogo(page, d);

    // A complete wheel: F9 builds it, the 5 s limit cuts the reduction short.
    await actionEnabled(page, 'run_rule');
    await page.keyboard.press('F9');
    await esperarFase(page, 'Concluído', 120_000);
    const completo = await runEnded(host, aba, () => true, 60_000);
    assert.equal(completo.complete, true);
    const jogos = await fechamento(host, aba);
    await waitUntil(async () => (await ler(page)).completo === 'SIM', 'SIM no cartão');
    d = await abrirExportar(page);
    assert.equal(await d.locator('.exp-incompleto').count(), 0, 'sem aviso num fechamento completo');
    await fecharDialogo(page, d);

    // F8 stopped while it builds: the complete wheel stays, with its verdict.
    const parado = await pararNaConstrucao(page, host, aba);
    assert.equal(parado.complete, true);
    assert.equal(parado.invalid, false);
    assert.equal(parado.wheel_len, completo.wheel_len);
    assert.equal(parado.wheel_gen, completo.wheel_gen);
    assert.equal(await fechamento(host, aba), jogos);
    const frase = `Parado antes de completar: ficou o fechamento anterior (${milhar(completo.wheel_len)} jogos).`;
    assert.equal(parado.status, frase);
    const visto = await waitUntil(async () => {
      const l = await ler(page);
      return l.status === frase && l.completo === 'SIM' ? l : null;
    }, 'a frase na linha de status');
    assert.equal(visto.nota, `melhor fechamento (${milhar(completo.best)} jogos) válido`);

    // The history records the run as interrupted, with the wheel the tab kept.
    const historico = await waitUntil(async () => {
      const h = (await readRecord(page))?.historico ?? [];
      return h.length === 3 ? h : null;
    }, 'três execuções no histórico');
    assert.equal(historico[0].fase, 'Interrompido');
    assert.equal(historico[0].modo, 'Regra + annealing');
    assert.equal(Number(historico[0].jogos), Number(completo.wheel_len));
    assert.equal(historico[0].valido, true);
    await page.click('.graficos-aba:has-text("Histórico")');
    await waitUntil(async () => (await page.$$('.historico-tabela:not(.medida) tbody tr, .historico-cartao')).length === 3, 'o histórico na tela');
    await screenshotBothThemes(page, 'parada-fechamento-mantido');

    d = await abrirExportar(page);
    assert.equal(await d.locator('.exp-incompleto').count(), 0, 'sem aviso no fechamento que ficou');
    await fecharDialogo(page, d);
    await screenshot(page, 'parada-fim');
    assert.deepEqual(semBloqueio(errors), []);
  });
});
