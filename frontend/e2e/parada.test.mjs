// Journeys of a stop. One that comes before the run has a complete wheel: on a tab without
// one the stopped games stay and the export dialog warns that they do not guarantee the
// prize; on a tab that holds a complete wheel that wheel stays, the status line says so and
// the history still records the run as interrupted. One that comes once the run has a
// complete wheel of its own, larger than the tab's: the tab's wheel stays, with its figures.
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

// A reduction of several seconds (about 8 on a quiet machine) that lowers the wheel step by
// step, from 1,758 construction games down to 438 with the journeys' seed. Run to its end with
// no time limit, it leaves the same wheel on any machine; the same run stopped early in its
// reduction can only hold more games than that, however busy the machine is.
const REDUCAO_LONGA = { v: 33, k: 7, t: 4, m: 6 };

/** The counters and the chart the page shows with the wheel, read in one go. */
function figuras(page) {
  return page.evaluate(() => {
    const t = (s) => document.querySelector(s)?.textContent ?? null;
    const estat = {};
    for (const e of document.querySelectorAll('.estatisticas .estatistica')) {
      estat[e.querySelector('.estatistica-rotulo').textContent] = e.querySelector('.estatistica-valor').textContent;
    }
    const d = document.querySelector('.evo-total')?.getAttribute('d') ?? null;
    return {
      status: t('.barra-status .status-msg'),
      fase: t('.vista-estado .fase'),
      total: t('.cartao-total .numero-ajustado span:last-child'),
      completo: t('.cartao-completo .numero-ajustado span:last-child'),
      maxTotal: estat['Máx.total'] ?? null,
      trocas: estat['Trocas'] ?? null,
      apagados: estat['Apagados'] ?? null,
      pontos: d === null ? 0 : d.split(/[ML]/).filter((x) => x.trim()).length,
      d,
    };
  });
}

test('parar com um fechamento completo maior que o da aba: fica o da aba, com seus números e seu gráfico', async () => {
  const storage = registro([{ p: REDUCAO_LONGA, o: { auto_stop: false, time_limit_secs: 30 } }]);
  await journey(browser, 'parada-maior', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    await page.mouse.move(640, 300);
    const aba = await idAtiva(page);

    // A complete wheel: F9 builds it and reduces it to the end of its own rule.
    await actionEnabled(page, 'run_rule');
    await page.keyboard.press('F9');
    // About 8 s on a quiet machine; over 2 minutes beside the other journeys and a dozen
    // busy loops. The bound only guards against a run that never ends.
    await esperarFase(page, 'Concluído', 360_000);
    const antes = await runEnded(host, aba, () => true, 60_000);
    assert.equal(antes.complete, true);
    const jogos = await fechamento(host, aba);
    const amostras = await host.command('samples', { aba });
    assert.ok(amostras.length >= 2, `${amostras.length} amostras`);
    const vistoAntes = await waitUntil(async () => {
      const f = await figuras(page);
      return f.completo === 'SIM' && f.pontos === amostras.length ? f : null;
    }, 'o gráfico do fechamento completo');
    assert.equal(vistoAntes.total, milhar(antes.wheel_len));
    assert.equal(vistoAntes.maxTotal, milhar(antes.max_total));

    // F9 again, stopped as soon as its reduction shows: the run has a complete wheel, the
    // construction's, larger than the tab's.
    await actionEnabled(page, 'run_rule');
    await page.keyboard.press('F9');
    await esperarFase(page, 'Reduzindo', 120_000);
    const rodando = await host.command('snapshot', { aba });
    await page.keyboard.press('F5');
    const parado = await runEnded(host, aba, () => true, 60_000);
    assert.ok(Number(rodando.best) > Number(antes.wheel_len), `o cálculo tinha ${rodando.best} jogos, a aba ${antes.wheel_len}`);
    assert.equal(parado.phase, 'Interrompido');
    assert.equal(parado.wheel_len, antes.wheel_len);
    assert.equal(parado.wheel_gen, antes.wheel_gen);
    assert.equal(parado.complete, true);
    assert.equal(await fechamento(host, aba), jogos);
    assert.deepEqual(await host.command('samples', { aba }), amostras);
    for (const k of ['max_total', 'moves', 'moved', 'deleted']) assert.equal(parado[k], antes[k], k);
    const frase = `Parado antes de completar: ficou o fechamento anterior (${milhar(antes.wheel_len)} jogos).`;
    assert.equal(parado.status, frase);

    // The page shows the wheel that stayed with its own counters and chart.
    const visto = await waitUntil(async () => {
      const f = await figuras(page);
      return f.status === frase && f.d === vistoAntes.d ? f : null;
    }, 'o fechamento que ficou, com seu gráfico', 30_000);
    assert.equal(visto.fase, 'Interrompido');
    assert.equal(visto.total, vistoAntes.total);
    assert.equal(visto.completo, 'SIM');
    assert.equal(visto.maxTotal, vistoAntes.maxTotal);
    assert.equal(visto.trocas, vistoAntes.trocas);
    assert.equal(visto.apagados, vistoAntes.apagados);
    await screenshot(page, 'parada-maior-fechamento-mantido');
    assert.deepEqual(semBloqueio(errors), []);
  });
});
