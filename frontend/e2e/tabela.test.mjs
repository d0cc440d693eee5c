// Journeys through the results table against the real back end: a wheel of 319,770 games
// (every 8-subset of 1..22) scrolled end to end, searched, selected and copied; go-to by row
// and by exact ordinal past 2^53; a restore of the same size that brings other rows.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { actionEnabled, journey, launchBrowser, loadPage, openTabs, recordText, screenshot, waitUntil } from './harness.mjs';

// The machine that runs the journeys may be busy: waits are generous, never timing checks.
const esperar = (probe, what, limitMs = 30_000) => waitUntil(probe, what, Math.max(limitMs, 30_000));
import { escreverRoda, esperarComando, importarRoda, ordinal, todosOsSubconjuntos } from './rodas.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const tabela = (page) => page.locator('[data-dialogo="tabela"]');
const rodape = (page) => tabela(page).locator('.tab-rodape');
const linha = (page, n) => tabela(page).locator(`.tv-linha[data-linha="${n}"]`);

/** Opens the table with the key of its action once the page shows the tab's wheel of n games. */
async function abrirTabela(page, n) {
  // A wheel adopted through the host reaches the page at its next poll; Tab does nothing
  // before then.
  await actionEnabled(page, 'table');
  const texto = n.toLocaleString('pt-BR');
  await page.keyboard.press('Tab');
  await tabela(page).waitFor();
  await esperar(async () => (await rodape(page).innerText()).includes(`${texto} jogos`), `${n} jogos na tabela`, 15_000);
}

/** Text of a drawn row once its page has arrived. */
async function textoLinha(page, n) {
  return esperar(async () => {
    const t = await linha(page, n).innerText({ timeout: 500 });
    return t.includes('…') ? null : t;
  }, `a linha ${n} carregada`);
}

async function irPara(page, texto) {
  const campo = tabela(page).getByPlaceholder('2500 ou #1240');
  await campo.fill(texto);
  await campo.press('Enter');
}

async function erroIrPara(page) {
  const caixa = page.locator('.janela[aria-label="Ir para"]');
  await caixa.waitFor();
  const texto = await caixa.locator('.erro-gravar p').innerText();
  await caixa.getByRole('button', { name: 'OK' }).click();
  await caixa.waitFor({ state: 'detached' });
  return texto;
}

const cursorNoRodape = async (page) => /Linha ([\d.]+) de/.exec(await rodape(page).innerText())?.[1];

test('a table of 319,770 games: shown, flung end to end, searched, selected and copied', async () => {
  await journey(browser, 'tabela-grande', {}, async ({ host, page, errors }) => {
    const linhas = todosOsSubconjuntos(22, 8);
    assert.equal(linhas.length, 319770);
    const caminho = escreverRoda(host, 'oito-de-22.txt', linhas);
    await loadPage(page, host);
    const { aba, n } = await importarRoda(host, caminho, { v: 22, k: 8, t: 8, m: 8 });
    assert.equal(n, 319770);

    await abrirTabela(page, 319770);
    assert.match(await textoLinha(page, 1), /#1\b/);

    // Only the rows in view and a few around them are in the document.
    const desenhadas = await tabela(page).locator('.tv-linha').count();
    assert.ok(desenhadas < 80, `linhas desenhadas: ${desenhadas}`);
    await screenshot(page, 'tabela-grande-light');

    // Fling the scroll bar from top to bottom and back (bench/page/tabela.mjs times it).
    const medida = await page.evaluate(async () => {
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
          if (f >= 1) {
            el.scrollTop = max;
            fim();
            return;
          }
          // Down in the first half, back up in the second, as a hand on the scroll bar.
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
        linhas: document.querySelectorAll('.tv-linha').length,
      };
    });
    assert.ok(medida.linhas < 80, `linhas desenhadas ao rolar: ${medida.linhas}`);
    // At the end: the last row, its ordinal equal to its place (every 8-subset, in order).
    assert.match(await textoLinha(page, 319770), /#319\.770/);
    assert.match(await textoLinha(page, 319770), /15\s*16\s*17\s*18\s*19\s*20\s*21\s*22/);

    // Highlight 07: the count, the mark strip on one canvas, F3 walks the highlighted rows.
    await page.keyboard.press('Home');
    await tabela(page).getByLabel('Dezena').fill('7');
    const nav = tabela(page).locator('.tab-nav-texto');
    await esperar(async () => (await nav.innerText()).startsWith('116.280 jogos contêm 07'), 'a contagem da dezena 7');
    assert.equal(await tabela(page).locator('canvas.tv-faixa').count(), 1);
    await tabela(page).locator('.tv-vista').focus();
    await page.keyboard.press('F3');
    await esperar(async () => (await cursorNoRodape(page)) !== '1', 'F3');
    const primeiro = Number((await cursorNoRodape(page)).replace(/\./g, ''));
    const rs = await host.command('next_with', { aba, dezena: 7, from: 1, forward: true });
    assert.equal(primeiro, rs);
    await page.keyboard.press('Shift+F3');
    await esperar(async () => (await cursorNoRodape(page)) === '1', 'Shift+F3 volta à linha 1');
    await screenshot(page, 'tabela-destaque-light');

    // Only the highlighted rows.
    await tabela(page).locator('.tab-toggle').first().click();
    await esperar(async () => (await rodape(page).innerText()).includes('mostrando 116.280 destacados'), 'só destacados');
    await screenshot(page, 'tabela-so-destacados-light');
    await tabela(page).locator('.tab-toggle').first().click();

    // Select rows 1..3 (click, Shift+click), copy: CR LF lines.
    await textoLinha(page, 1);
    await linha(page, 1).click();
    await linha(page, 3).click({ modifiers: ['Shift'] });
    assert.match(await rodape(page).innerText(), /3 selecionadas/);
    // The footer's "copiados" goes after 1.8 s: what the footer shows is recorded from before
    // the key, and looked at before the slower clipboard.
    let visto = await recordText(page, '[data-dialogo="tabela"] .tab-rodape');
    await page.keyboard.press('Control+c');
    await visto.seen('3 copiados', 'o aviso de cópia');
    await visto.stop();
    await esperar(async () => (await host.state()).clipboard === linhas.slice(0, 3).join('\r\n'), 'a seleção copiada');

    // Copy everything: the exact DAT text.
    visto = await recordText(page, '[data-dialogo="tabela"] .tab-rodape');
    await page.keyboard.press('Control+Shift+C');
    // The notice follows the write of 7.7 MB to the clipboard, slow on a busy machine.
    await visto.seen('319.770 copiados', 'o aviso de cópia de tudo', 60_000);
    await visto.stop();
    const dat = await host.command('export_text', { aba, format: 'Dat' });
    await esperar(async () => (await host.state()).clipboard === dat, 'tudo copiado', 20_000);

    // Ctrl+A selects every row.
    await page.keyboard.press('Control+a');
    assert.match(await rodape(page).innerText(), /319\.770 selecionadas/);

    // The context menu on a row that is not selected selects it alone.
    await page.keyboard.press('Home');
    await textoLinha(page, 2);
    await linha(page, 2).click({ button: 'right' });
    const menu = page.locator('.menu-contexto');
    await menu.waitFor();
    assert.equal(await menu.locator('.menu-cabeca').innerText(), '1 jogo selecionado · linha 2');
    await screenshot(page, 'tabela-menu-light');
    await menu.getByText('Destacar dezena').hover();
    await page.locator('.submenu').waitFor();
    await page.locator('.submenu').getByText('22', { exact: true }).click();
    assert.equal(await tabela(page).getByLabel('Dezena').inputValue(), '22');

    // The draw check: typed numbers, the summary, the prize winners.
    await tabela(page).getByLabel('Sorteadas').fill('01 02 03 04 05 06 07 08 99');
    const premiados = tabela(page).locator('.tab-premiados');
    await esperar(async () => (await premiados.innerText()) === 'Ir aos premiados (1)', 'a conferência');
    await tabela(page).getByRole('button', { name: 'Acertos' }).click();
    const resumo = page.locator('.janela[aria-label="Acertos na conferência"]');
    await resumo.waitFor();
    assert.equal(await resumo.locator('.resumo-titulo').innerText(), 'Maior acerto: 8');
    assert.match(await resumo.locator('.resumo-sub').innerText(), /Sorteadas 01 02 03 04 05 06 07 08 · 319\.770 jogos conferidos/);
    await screenshot(page, 'tabela-acertos-light');
    await resumo.getByRole('button', { name: /Ir aos premiados/ }).click();
    await esperar(async () => (await cursorNoRodape(page)) === '1', 'o premiado');

    // The number picker: a ninth pick does nothing with m = 8.
    await tabela(page).getByRole('button', { name: /Escolher/ }).click();
    const volante = page.locator('.janela[aria-label="Dezenas sorteadas"]');
    await volante.waitFor();
    assert.match(await volante.locator('.volante-conta').innerText(), /8 de 8/);
    await volante.locator('.volante-num', { hasText: '22' }).click();
    assert.match(await volante.locator('.volante-conta').innerText(), /8 de 8/);
    await screenshot(page, 'tabela-volante-light');
    await volante.getByRole('button', { name: 'Cancelar' }).click();
    assert.deepEqual(errors, []);
  });
});

test('go-to by row and by exact ordinal past 2^53, and its errors', async () => {
  await journey(browser, 'tabela-ordinal', { colorScheme: 'dark' }, async ({ host, page, errors }) => {
    const faixa = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
    const jogos = [faixa(1, 32), faixa(2, 33), [32, ...faixa(34, 64)], faixa(33, 64)];
    const ords = jogos.map((j) => ordinal(64, j));
    assert.equal(ords[3], 1832624140942590534n);
    assert.equal(ords[2], 1832624140942590533n);
    const dd = (n) => String(n).padStart(2, '0');
    const caminho = escreverRoda(host, 'c64-32.txt', jogos.map((j) => j.map(dd).join(' ')));
    await loadPage(page, host);
    await importarRoda(host, caminho, { v: 64, k: 32, t: 1, m: 1 });
    await abrirTabela(page, 4);

    // The ordinals are shown exactly.
    for (let i = 0; i < 4; i++) {
      const t = await textoLinha(page, i + 1);
      const esperado = ords[i].toString().replace(/\B(?=(\d{3})+(?!\d))/g, '.');
      assert.ok(t.includes(`#${esperado}`), `linha ${i + 1}: ${t}`);
    }
    await screenshot(page, 'tabela-ordinais-dark');

    // Two ordinals one apart, past 2^53: each finds its own row.
    await irPara(page, '#1832624140942590533');
    await esperar(async () => (await cursorNoRodape(page)) === '3', 'o ordinal ímpar');
    await irPara(page, '#1.832.624.140.942.590.534');
    await esperar(async () => (await cursorNoRodape(page)) === '4', 'o ordinal par');
    await irPara(page, '2');
    await esperar(async () => (await cursorNoRodape(page)) === '2', 'a linha 2');
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('tv-vista')), true);

    await irPara(page, '#1832624140942590535');
    assert.equal(await erroIrPara(page), 'O ordinal #1.832.624.140.942.590.535 não está neste fechamento.');
    // OK gives the field back with its text selected.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')), '2500 ou #1240');
    await irPara(page, '0');
    assert.equal(await erroIrPara(page), 'Linha de 1 a 4.');
    await irPara(page, '5');
    assert.equal(await erroIrPara(page), 'Linha de 1 a 4.');
    await irPara(page, 'abc');
    const caixa = page.locator('.janela[aria-label="Ir para"]');
    await caixa.waitFor();
    await screenshot(page, 'tabela-ir-para-erro-dark');
    assert.equal(await erroIrPara(page), 'Digite um número de linha (2500) ou um ordinal (#1240).');
    assert.deepEqual(errors, []);
  });
});

test('go-to on the large wheel: thousands dots, ordinal equals row', async () => {
  await journey(browser, 'tabela-ir-grande', {}, async ({ host, page }) => {
    const caminho = escreverRoda(host, 'oito-de-22.txt', todosOsSubconjuntos(22, 8));
    await loadPage(page, host);
    await importarRoda(host, caminho, { v: 22, k: 8, t: 8, m: 8 });
    await abrirTabela(page, 319770);
    await irPara(page, '2.500');
    await esperar(async () => (await cursorNoRodape(page)) === '2.500', 'a linha 2500');
    assert.match(await textoLinha(page, 2500), /#2\.500/);
    await irPara(page, '#300000');
    await esperar(async () => (await cursorNoRodape(page)) === '300.000', 'o ordinal 300000');
    await irPara(page, '319771');
    assert.equal(await erroIrPara(page), 'Linha de 1 a 319.770.');
  });
});

test('a restore of the same size brings the other rows', async () => {
  await journey(browser, 'tabela-restaurar', {}, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await page.locator('.barra-lateral').getByText('Tabela', { exact: true }).waitFor();
    const [{ aba }] = await openTabs(host, 1);
    // Two runs of the rule from these seeds give two different wheels of 35 games each.
    await host.command('set_params', { aba, p: { v: 10, k: 4, t: 3, m: 3 } });
    const rodar = async (seed) => {
      await host.command('set_options', { aba, o: { auto_stop: true, time_limit_secs: 30, warn_clear: false, seed } });
      await host.command('start', { aba, mode: 'Rule' });
      await esperarComando(host, 'snapshot', { aba }, (s) => !s.running && s.phase === 'Concluído', 'o fim do cálculo');
      return host.command('rows_text', { aba, indices: [1, 2, 3] });
    };
    const a = await rodar(1);
    await host.command('mark', { aba });
    const b = await rodar(2);
    const snap = await host.command('snapshot', { aba });
    assert.equal(snap.wheel_len, 35);
    assert.equal(snap.marked_len, 35);
    assert.notEqual(a, b);

    const seletor = (texto) => new RegExp('^\\s*1\\s+' + texto.split('\r\n')[0].split(' ').join('\\D+'));
    await abrirTabela(page, 35);
    await esperar(async () => seletor(b).test(await textoLinha(page, 1)), 'a primeira linha da roda atual');
    await linha(page, 1).click({ button: 'right' });
    await page.locator('.menu-contexto').getByText('Restaurar marcado').click();
    await esperar(async () => seletor(a).test(await textoLinha(page, 1)), 'a primeira linha da roda restaurada');
    assert.equal((await host.command('snapshot', { aba })).wheel_len, 35);
    assert.equal(await rodape(page).locator('strong').innerText(), '35 jogos');
    assert.deepEqual(errors, []);
  });
});

test('a tabela sem fechamento: Escape com "Ir para" vazio fecha de uma vez; com texto, o primeiro só o apaga', async () => {
  await journey(browser, 'tabela-vazia', {}, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await actionEnabled(page, 'table');
    const ir = tabela(page).locator('#tab-ir');
    // With no table to take it, the focus is in the go-to field.
    await page.keyboard.press('Tab');
    await tabela(page).locator('.tab-vazia').waitFor();
    await esperar(async () => ir.evaluate((e) => e === document.activeElement), 'o foco em Ir para');
    await page.keyboard.press('Escape');
    await tabela(page).waitFor({ state: 'detached', timeout: 5000 });

    await page.keyboard.press('Tab');
    await tabela(page).locator('.tab-vazia').waitFor();
    await esperar(async () => ir.evaluate((e) => e === document.activeElement), 'o foco em Ir para de novo');
    await page.keyboard.type('12');
    await page.keyboard.press('Escape');
    assert.equal(await ir.inputValue(), '');
    assert.equal(await tabela(page).count(), 1, 'o primeiro Escape só apaga o campo');
    await page.keyboard.press('Escape');
    await tabela(page).waitFor({ state: 'detached', timeout: 5000 });
    assert.deepEqual(errors, []);
  });
});

test('a tabela aberta antes do fechamento: quando ele chega, a tabela toma o foco e Escape fecha de uma vez', async () => {
  await journey(browser, 'tabela-chegada', {}, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await actionEnabled(page, 'table');
    await page.keyboard.press('Tab');
    await tabela(page).locator('.tab-vazia').waitFor();
    const ir = tabela(page).locator('#tab-ir');
    await esperar(async () => ir.evaluate((e) => e === document.activeElement), 'o foco em Ir para');
    // The wheel comes while the dialog is open and the player has pressed nothing.
    const caminho = escreverRoda(host, 'chegada.txt', ['01 02 03 04', '01 02 05 06', '03 04 05 06']);
    await importarRoda(host, caminho, { v: 6, k: 4, t: 2, m: 3 });
    await esperar(async () => (await rodape(page).innerText()).includes('3 jogos'), '3 jogos na tabela');
    const vista = tabela(page).locator('.tv-vista');
    await esperar(async () => vista.evaluate((e) => e === document.activeElement && e.hasAttribute('data-anel')), 'o foco com o anel na tabela');
    await page.keyboard.press('Escape');
    await tabela(page).waitFor({ state: 'detached', timeout: 5000 });
    assert.deepEqual(errors, []);
  });
});
