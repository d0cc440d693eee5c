// Journeys through the parameter, option and confirmation dialogs against the real back end.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  actionEnabled,
  answeredAndSettled,
  holdCommands,
  journey,
  launchBrowser,
  loadPage,
  openTabs,
  screenshot,
  waitUntil,
  watchCommands,
} from './harness.mjs';

// The machine that runs the journeys may be busy: waits are generous, never timing checks.
const esperar = (probe, what, limitMs = 30_000) => waitUntil(probe, what, Math.max(limitMs, 30_000));
import { escreverRoda, importarRoda } from './rodas.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const dialogo = (page, id) => page.locator(`[data-dialogo="${id}"]`);

/** The one open tab's id. */
async function abaDaFrente(host) {
  return (await openTabs(host, 1))[0].aba;
}

/**
 * Waits for the page to have opened its tab and drawn the side bar, and for the tab's first
 * snapshot: until it arrives every action is disabled, and a key pressed then does nothing.
 */
async function pronta(page) {
  await page.locator('.barra-lateral').getByText('Parâmetros', { exact: true }).waitFor();
  await esperar(() => page.evaluate(() => !!localStorage.getItem('korvex.v2')), 'a aba aberta', 10_000);
  await actionEnabled(page, 'params');
}

async function preencher(page, campos) {
  const inputs = dialogo(page, 'parametros').locator('.param-input');
  for (let i = 0; i < 4; i++) await inputs.nth(i).fill(campos[i]);
}

const frase = (page) => dialogo(page, 'parametros').locator('.param-frase');
const ok = (page, id) => dialogo(page, id).locator('.janela-rodape').getByRole('button', { name: 'OK', exact: true });

for (const tema of ['light', 'dark']) {
  test(`parameters: real preview, each error text, OK only for the text in the fields (${tema})`, async () => {
    const storage = { 'korvex.v2': JSON.stringify({ recentes: ['18/6/4/5'] }) };
    await journey(browser, `parametros-${tema}`, { colorScheme: tema, storage }, async ({ host, page, errors }) => {
      await loadPage(page, host);
      await pronta(page);
      await page.keyboard.press('Insert');
      const d = dialogo(page, 'parametros');
      await d.waitFor();
      // The first field has the focus with its text selected.
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Dezenas');
      await esperar(async () => (await frase(page).innerText()) === 'Se 5 das sorteadas estiverem entre as 15, garanto quadra.', 'a frase da prévia');
      assert.match(await d.locator('.param-figuras').innerText(), /3\.003/);
      assert.equal(await d.locator('.param-nota').count(), 0);
      await screenshot(page, `dialogo-parametros-${tema}`);

      // Typing: only digits stay; Tab wraps round the four fields.
      const campos = d.locator('.param-input');
      await campos.nth(1).focus();
      await page.keyboard.type('6a');
      assert.equal(await campos.nth(1).inputValue(), '6');
      await campos.nth(3).focus();
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Dezenas');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Condição');

      const casos = [
        [['2', '1', '1', '1'], 'Dezenas deve ficar entre 3 e 64'],
        [['15', '15', '4', '5'], 'Por jogo deve ficar entre 1 e Dezenas-1'],
        [['15', '6', '7', '8'], 'Garantia deve ficar entre 1 e Por jogo'],
        [['15', '6', '4', '15'], 'Condição deve ficar entre Garantia e Dezenas-1'],
        [['40', '6', '4', '12'], 'C(Dezenas,Condição) acima de 120 milhões de formações'],
        [['30', '6', '4', '15'], 'C(Dezenas,Condição) acima de 120 milhões de formações'],
      ];
      for (const [c, texto] of casos) {
        await preencher(page, c);
        await esperar(async () => (await frase(page).innerText()) === texto, texto);
        assert.equal(await ok(page, 'parametros').isDisabled(), true, texto);
        const erradas = await campos.evaluateAll((els) => els.map((e) => e.classList.contains('erro')));
        const limite = texto.startsWith('C(');
        assert.deepEqual(erradas, [limite, false, false, limite], texto);
        if (c[0] === '40') await screenshot(page, `dialogo-parametros-limite-${tema}`);
      }

      // An empty field: its own message and no OK; Enter does nothing either.
      await preencher(page, ['15', '', '4', '5']);
      await esperar(async () => (await frase(page).innerText()) === 'Preencha os quatro campos.', 'campo vazio');
      assert.equal(await ok(page, 'parametros').isDisabled(), true);
      await campos.nth(0).press('Enter');
      assert.equal(await d.count(), 1);

      // Different valid parameters: the note, then OK applies them in the tab.
      await preencher(page, ['20', '6', '4', '5']);
      await esperar(async () => !(await ok(page, 'parametros').isDisabled()), 'OK habilitado');
      assert.equal(await d.locator('.param-nota').innerText(), 'Confirmar parâmetros diferentes limpa o fechamento atual.');
      await campos.nth(2).press('Enter');
      await d.waitFor({ state: 'detached' });
      const aba = await abaDaFrente(host);
      assert.deepEqual((await host.command('snapshot', { aba })).params, { v: 20, k: 6, t: 4, m: 5 });

      // The recent list fills the fields and applies nothing.
      await page.keyboard.press('Insert');
      await d.waitFor();
      await esperar(async () => !(await d.getByRole('button', { name: /Recentes/ }).isDisabled()), 'recentes');
      await d.getByRole('button', { name: /Recentes/ }).click();
      const menu = page.locator('.menu-contexto');
      await menu.waitFor();
      await screenshot(page, `dialogo-parametros-recentes-${tema}`);
      await menu.getByText('18/6/4/5', { exact: true }).click();
      assert.deepEqual(await campos.evaluateAll((els) => els.map((e) => e.value)), ['18', '6', '4', '5']);
      assert.deepEqual((await host.command('snapshot', { aba })).params, { v: 20, k: 6, t: 4, m: 5 });
      await page.keyboard.press('Escape');
      await d.waitFor({ state: 'detached' });
      assert.deepEqual(errors, []);
    });
  });
}

test('parameters: a late preview for older text never enables OK', async () => {
  await journey(browser, 'parametros-atrasada', {}, async ({ host, page }) => {
    const commands = watchCommands(page);
    await loadPage(page, host);
    await pronta(page);
    // Hold back every preview reply until released.
    await page.evaluate(() => {
      const original = window.fetch;
      window.__soltar = [];
      window.fetch = (url, init) => {
        if (String(url).endsWith('/cmd') && init && String(init.body).includes('"preview_params"')) {
          return new Promise((res) => window.__soltar.push(() => res(original(url, init))));
        }
        return original(url, init);
      };
    });
    await page.keyboard.press('Insert');
    const d = dialogo(page, 'parametros');
    await d.waitFor();
    await preencher(page, ['15', '6', '4', '5']);
    await preencher(page, ['15', '6', '7', '8']);
    // The reply for 15/6/4/5 (valid) comes now; the fields say 15/6/7/8. The held requests
    // leave the page only when released, so the next answer is that one.
    const antes = commands.answered('preview_params');
    await page.evaluate(() => window.__soltar.shift()?.());
    await answeredAndSettled(page, commands, 'preview_params', antes + 1);
    assert.equal(await ok(page, 'parametros').isDisabled(), true);
    await page.evaluate(() => window.__soltar.forEach((f) => f()));
    await esperar(async () => (await frase(page).innerText()) === 'Garantia deve ficar entre 1 e Por jogo', 'a prévia do texto atual');
    assert.equal(await ok(page, 'parametros').isDisabled(), true);
  });
});

test('options: valid and invalid limits, seed, theme', async () => {
  await journey(browser, 'opcoes', {}, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await pronta(page);
    const aba = await abaDaFrente(host);
    const abrir = async () => {
      await page.locator('.barra-lateral').getByText('Opções', { exact: true }).click();
      await dialogo(page, 'opcoes').waitFor();
    };
    const livre = () => dialogo(page, 'opcoes').getByLabel('Limite livre');
    const opcoes = async () => (await host.command('snapshot', { aba })).options;

    const casos = [
      // free text, preset clicked first, expected limit, invalid
      ['0', null, 1, false],
      ['2:75', '5 min', 300, true],
      ['90 seg', null, 90, false],
      ['3 min', null, 180, false],
      ['1:02:05', '1 min', 60, true],
    ];
    for (const [texto, preset, limite, invalido] of casos) {
      await abrir();
      if (preset) await dialogo(page, 'opcoes').getByRole('radio', { name: preset }).click();
      await livre().fill(texto);
      assert.equal(await livre().evaluate((e) => e.classList.contains('erro')), invalido, texto);
      if (texto === '2:75') {
        await screenshot(page, 'dialogo-opcoes-invalido-light');
      }
      await ok(page, 'opcoes').click();
      await dialogo(page, 'opcoes').waitFor({ state: 'detached' });
      assert.equal((await opcoes()).time_limit_secs, limite, texto);
    }

    // A limit of no preset opens as a duration in the free field, marked invalid, and stays.
    await host.command('set_options', { aba, o: { ...(await opcoes()), time_limit_secs: 3725 } });
    await page.getByText('SIM · 1:02:05', { exact: true }).first().waitFor();
    await abrir();
    assert.equal(await livre().inputValue(), '1:02:05');
    assert.equal(await livre().evaluate((e) => e.classList.contains('erro')), true);
    await ok(page, 'opcoes').click();
    await dialogo(page, 'opcoes').waitFor({ state: 'detached' });
    assert.equal((await opcoes()).time_limit_secs, 3725);

    // Seed typed, seed emptied; the switches; the theme.
    await abrir();
    const semente = dialogo(page, 'opcoes').getByLabel('Semente');
    await semente.fill('');
    await semente.type('12a3456');
    assert.equal(await semente.inputValue(), '123456');
    await dialogo(page, 'opcoes').getByRole('switch', { name: 'Avisar antes de limpar' }).click();
    await dialogo(page, 'opcoes').getByRole('radio', { name: /Escuro/ }).click();
    await screenshot(page, 'dialogo-opcoes-light');
    await ok(page, 'opcoes').click();
    await dialogo(page, 'opcoes').waitFor({ state: 'detached' });
    let o = await opcoes();
    assert.equal(o.seed, 123456);
    assert.equal(o.warn_clear, false);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await abrir();
    await screenshot(page, 'dialogo-opcoes-dark');
    await semente.fill('');
    await ok(page, 'opcoes').click();
    await dialogo(page, 'opcoes').waitFor({ state: 'detached' });
    assert.equal((await opcoes()).seed, 123456);

    // "Nova semente" acts at once; Cancel keeps what it drew.
    await abrir();
    await dialogo(page, 'opcoes').getByRole('button', { name: /Nova semente/ }).click();
    await esperar(async () => (await semente.inputValue()) !== '123456' && (await semente.inputValue()) !== '', 'nova semente');
    const nova = Number(await semente.inputValue());
    assert.equal((await opcoes()).seed, nova);
    // Parada automática off dims the limit row.
    await dialogo(page, 'opcoes').getByRole('switch', { name: 'Parada automática' }).click();
    assert.equal(await dialogo(page, 'opcoes').locator('.opc-limite').evaluate((e) => getComputedStyle(e).opacity), '0.45');
    await dialogo(page, 'opcoes').getByRole('button', { name: 'Cancelar' }).click();
    o = await opcoes();
    assert.equal(o.seed, nova);
    assert.equal(o.auto_stop, true);
    assert.deepEqual(errors, []);
  });
});

for (const tema of ['light', 'dark']) {
  test(`confirmations and the small dialogs (${tema})`, async () => {
    await journey(browser, `confirmacoes-${tema}`, { colorScheme: tema }, async ({ host, page, errors }) => {
      const caminho = escreverRoda(host, 'roda.txt', ['01 02 03 04 05 06', '07 08 09 10 11 12', '01 05 09 13 14 15']);
      await loadPage(page, host);
      await pronta(page);
      await importarRoda(host, caminho, { v: 15, k: 6, t: 1, m: 1 });
      const aba = await abaDaFrente(host);
      await host.command('mark', { aba });
      // The page has seen the wheel and the marked one once both actions are enabled.
      for (const acao of ['clear', 'restore']) await actionEnabled(page, acao);

      // Clear: the question, both counts, "Sim" has the focus.
      await page.keyboard.press('Alt+l');
      const limpar = dialogo(page, 'limpar');
      await limpar.waitFor();
      assert.equal(
        await limpar.locator('.conf-detalhe').innerText(),
        '3 jogos serão descartados, junto com o fechamento marcado (3 jogos).',
      );
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Sim');
      await screenshot(page, `dialogo-limpar-${tema}`);
      await limpar.getByRole('button', { name: 'Não' }).click();
      assert.equal((await host.command('snapshot', { aba })).wheel_len, 3);

      // Shift+Insert and Parâmetros + OK throw the same wheels away: the same counts, under
      // a title and a question that name the step the player took. The import set 15/6/1/1,
      // so the swap goes back to the default parameters.
      const pergunta = async () => [
        await limpar.locator('.janela-titulo h2').innerText(),
        await limpar.locator('.conf-pergunta').innerText(),
        await limpar.locator('.conf-detalhe').innerText(),
      ];
      const contagens = '3 jogos serão descartados, junto com o fechamento marcado (3 jogos).';
      await actionEnabled(page, 'swap_params');
      await page.keyboard.press('Shift+Insert');
      await limpar.waitFor();
      assert.deepEqual(await pergunta(), ['Trocar parâmetros (Shift+Ins)', 'Voltar para os parâmetros 15/6/4/5?', contagens]);
      await screenshot(page, `dialogo-trocar-${tema}`);
      await limpar.getByRole('button', { name: 'Não' }).click();
      await limpar.waitFor({ state: 'detached' });
      await page.keyboard.press('Insert');
      await dialogo(page, 'parametros').waitFor();
      await preencher(page, ['20', '6', '4', '5']);
      await esperar(async () => !(await ok(page, 'parametros').isDisabled()), 'OK habilitado');
      await ok(page, 'parametros').click();
      await limpar.waitFor();
      assert.deepEqual(await pergunta(), ['Parâmetros (Ins)', 'Mudar para os parâmetros 20/6/4/5?', contagens]);
      await screenshot(page, `dialogo-parametros-limpar-${tema}`);
      await limpar.getByRole('button', { name: 'Não' }).click();
      await limpar.waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await dialogo(page, 'parametros').waitFor({ state: 'detached' });
      const depois = await host.command('snapshot', { aba });
      assert.equal(depois.wheel_len, 3);
      assert.deepEqual(depois.params, { v: 15, k: 6, t: 1, m: 1 });

      // Keys.
      await page.keyboard.press('F1');
      const teclas = dialogo(page, 'teclas');
      await teclas.waitFor();
      const linhas = await teclas.locator('.teclas-linha').allInnerTexts();
      assert.equal(linhas.length, 23);
      assert.match(linhas[0], /Ctrl\+T\s+Novo jogo/);
      assert.match(linhas[14], /Alt\+M\s+Marcar fechamento/);
      assert.match(linhas[22], /Alt\+X\s+Sair/);
      await screenshot(page, `dialogo-teclas-${tema}`);
      await page.keyboard.press('Escape');
      await teclas.waitFor({ state: 'detached' });

      // About.
      await page.locator('.barra-lateral').getByText('Sobre', { exact: true }).click();
      const sobre = dialogo(page, 'sobre');
      await sobre.waitFor();
      await esperar(async () => (await sobre.locator('.sobre-versao').count()) === 1, 'a versão');
      await screenshot(page, `dialogo-sobre-${tema}`);
      await ok(page, 'sobre').click();
      await sobre.waitFor({ state: 'detached' });

      // Close a tab that holds a wheel not exported. The imported wheel is in its file;
      // the marked copy restored in its place is in none.
      await host.command('restore', { aba });
      await page.locator('.abas-nova').click();
      await esperar(async () => (await page.locator('.aba').count()) === 2, 'a segunda aba');
      await esperar(async () => (await page.locator('.aba').nth(1).getAttribute('class')).includes('ativa'), 'a segunda aba na frente');
      await page.locator('.aba').first().click();
      await esperar(async () => (await page.locator('.aba').first().getAttribute('class')).includes('ativa'), 'a primeira aba na frente');
      await page.keyboard.press('Control+w');
      const fechar = dialogo(page, 'fecharAba');
      await fechar.waitFor();
      assert.equal(await fechar.locator('.conf-pergunta').innerText(), 'Fechar “Meu Jogo”?');
      assert.equal(await fechar.locator('.conf-detalhe').innerText(), 'O fechamento (3 jogos) não foi exportado e será descartado.');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Cancelar');
      await screenshot(page, `dialogo-fecharAba-${tema}`);
      await fechar.locator('.janela-rodape').getByRole('button', { name: 'Fechar', exact: true }).click();
      await esperar(async () => (await host.command('resumo_abas')).length === 1, 'a aba fechada');

      // Exit while a run goes on: the question, then "Cancelar".
      const aba2 = await abaDaFrente(host);
      await host.command('set_params', { aba: aba2, p: { v: 40, k: 12, t: 5, m: 6 } });
      await host.command('set_options', { aba: aba2, o: { auto_stop: false, time_limit_secs: 30, warn_clear: true, seed: 7 } });
      await host.command('start', { aba: aba2, mode: 'Full' });
      await actionEnabled(page, 'stop');
      await host.requestClose();
      const sair = dialogo(page, 'sair');
      await sair.waitFor();
      assert.equal(await sair.locator('.conf-pergunta').innerText(), 'O cálculo ainda está rodando.');
      assert.match(await sair.locator('.conf-detalhe').innerText(), /^Parar o motor e sair\?/);
      await screenshot(page, `dialogo-sair-${tema}`);
      await sair.getByRole('button', { name: 'Cancelar' }).click();
      await sair.waitFor({ state: 'detached' });

      // Stop: "parando" shows only when the stop takes more than 300 ms, then goes by itself.
      // The page's snapshots are held back for a while, as from a run slow to answer.
      const lento = await holdCommands(page, ['snapshot']);
      await page.keyboard.press('F5');
      const parando = dialogo(page, 'parando');
      await parando.locator('.conf-pergunta').waitFor();
      assert.equal(await parando.locator('.conf-pergunta').innerText(), 'Parando o cálculo…');
      assert.equal(
        await parando.locator('.conf-detalhe').first().innerText(),
        'O motor termina o passo atual e fica com o melhor fechamento válido.',
      );
      assert.equal(await parando.locator('.janela-fechar, .janela-titulo').count(), 0);
      await screenshot(page, `dialogo-parando-${tema}`);
      lento.release();
      await esperar(async () => !(await host.command('snapshot', { aba: aba2 })).running, 'o fim do cálculo', 30_000);
      await esperar(async () => (await dialogo(page, 'parando').count()) === 0, 'parando removido', 5_000);

      // Exit while a run goes on: "Parar e sair" puts up "saindo" while the exit waits for
      // the run's thread (held back here), then the program ends with code 0.
      await host.command('start', { aba: aba2, mode: 'Full' });
      await esperar(async () => (await host.command('snapshot', { aba: aba2 })).running, 'o cálculo de novo');
      await host.requestClose();
      await sair.waitFor();
      const saida = await holdCommands(page, ['shutdown_and_exit']);
      await sair.getByRole('button', { name: 'Parar e sair' }).click();
      const saindo = dialogo(page, 'saindo');
      await saindo.waitFor();
      await esperar(() => saida.held() === 1, 'o pedido de saída');
      assert.equal(await saindo.locator('.conf-detalhe').innerText(), 'Parando o motor e aguardando a thread terminar…');
      assert.deepEqual(await page.evaluate(() => document.querySelector('.app')?.dataset.dialogos), 'saindo');
      await page.keyboard.press('Escape');
      assert.equal(await saindo.count(), 1);
      await screenshot(page, `dialogo-saindo-${tema}`);
      assert.deepEqual(errors, []);
      saida.release();
      assert.equal(await host.waitExit(20_000), 0);
    });
  });
}
