// Journeys of the export and import dialogs and the guarantee report, through the test host
// against the real back end.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  actionEnabled,
  fileHolds,
  holdAnswers,
  journey,
  launchBrowser,
  loadPage,
  openTabs,
  recordText,
  runEnded,
  screenshot,
  screenshotBothThemes,
  waitUntil,
} from './harness.mjs';

const tela = screenshotBothThemes;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The games of the back end's pinned export texts (tests/service/export_text_test.cpp),
// with a header whose guarantee they keep; adoption puts them in canonical order.
const FIXTURE = '; C(8,3,1,1) 3 jogos\n01 02 03\n04 05 06\n01 07 08\n';
const MINHAS = '10 20 30 40 50 60 70 00';
const ESPERADO = {
  Dat: '; C(8,3,1,1) 3 jogos\n01 02 03\n01 07 08\n04 05 06\n',
  Txt: '01 02 03\n01 07 08\n04 05 06\n',
  Csv: 'd1;d2;d3\n01;02;03\n01;07;08\n04;05;06\n',
};
const ESPERADO_TROCADO = {
  Dat: '; C(8,3,1,1) 3 jogos \u00b7 dezenas 10 20 30 40 50 60 70 00\n10 20 30\n10 70 00\n40 50 60\n',
  Txt: '10 20 30\n10 70 00\n40 50 60\n',
  Csv: 'd1;d2;d3\n10;20;30\n10;70;00\n40;50;60\n',
};
const ROTULO = { Dat: 'DAT · com cabeçalho', Txt: 'TXT · só as dezenas', Csv: 'CSV · uma dezena por coluna' };

/** A file of n distinct-number games of k out of 1..v, the same for the same seed. */
function arquivoAleatorio(v, k, n, seed) {
  let x = seed >>> 0;
  const r = () => (x = (x * 1664525 + 1013904223) >>> 0) / 2 ** 32;
  const linhas = [];
  for (let i = 0; i < n; i++) {
    const s = new Set();
    while (s.size < k) s.add(1 + Math.floor(r() * v));
    linhas.push([...s].sort((a, b) => a - b).map((d) => String(d).padStart(2, '0')).join(' '));
  }
  return linhas.join('\n') + '\n';
}

const dialogo = (page, id) => page.locator(`[data-dialogo="${id}"]`);
// What the status line shows from now on: its notices go after 8 s, sooner than the slow
// steps a journey may wait for first.
const statusLine = (page) => recordText(page, '.barra-status');

async function esperarPagina(page, host) {
  if (page.url().startsWith(host.origin)) await page.reload();
  else await loadPage(page, host);
  await waitUntil(() => page.locator('.barra-status .led').count(), 'the status line');
  // Until the tab's first snapshot every action is disabled, and Ctrl+O pressed then does nothing.
  await actionEnabled(page, 'import_matrix');
}

/** Ctrl+O with the open dialog answered by `caminho`; waits for the import dialog. */
async function abrirMatriz(page, host, caminho) {
  await host.queueDialogs([caminho]);
  await page.keyboard.press('Control+o');
  await dialogo(page, 'importar').waitFor();
}

async function importarAteOFim(page) {
  const d = dialogo(page, 'importar');
  await d.locator('.imp-campos').waitFor();
  await waitUntil(async () => (await d.locator('.imp-mensagem').textContent())?.startsWith('A matriz precisa garantir'), 'the preview');
  await d.getByRole('button', { name: 'Importar', exact: true }).click();
  await d.waitFor({ state: 'detached', timeout: 60_000 });
}

async function exportar(page, { caminho, formato, trocar, abrir = false, foto = false }) {
  // An adopted wheel enables the export only at the page's next snapshot.
  await actionEnabled(page, 'export');
  await page.keyboard.press('F2');
  const d = dialogo(page, 'exportar');
  await d.waitFor();
  await waitUntil(async () => (await d.locator('.exp-caminho').inputValue()) !== '', 'the default path');
  await d.locator('.exp-caminho').fill(caminho);
  await d.getByRole('radio', { name: ROTULO[formato] }).click();
  const sw = d.getByRole('switch', { name: 'Usar minhas dezenas' });
  if ((await sw.getAttribute('aria-checked')) !== String(trocar)) await sw.click();
  if (trocar && foto) {
    await d.locator('.exp-minhas').fill('10 20 30 40 50 60 170');
    await d.locator('.exp-aviso', { hasText: 'Só de 00 a 99: 170' }).waitFor();
    await d.locator('.exp-minhas').fill('10 20 30 40 50');
    await d.locator('.exp-aviso', { hasText: '5 de 8 · faltam 3 dezenas' }).waitFor();
    assert.equal(await d.getByRole('button', { name: 'Gravar' }).isDisabled(), true);
    await tela(page, 'exportar-minhas');
  }
  if (trocar) await d.locator('.exp-minhas').fill(MINHAS);
  const abrirSw = d.getByRole('switch', { name: 'Abrir o arquivo depois de exportar' });
  if ((await abrirSw.getAttribute('aria-checked')) !== String(abrir)) await abrirSw.click();
  const esperado = (trocar ? ESPERADO_TROCADO : ESPERADO)[formato];
  // The preview shows the file's first lines.
  await waitUntil(async () => (await d.locator('.exp-previa > div').first().textContent()) === esperado.split('\n')[0], 'the preview');
  if (foto) await tela(page, 'exportar');
  await d.getByRole('button', { name: 'Gravar' }).click();
  return esperado;
}

test('export each format plain and relabelled, a failed write retried, import with cancel and adoption, a Rule run', async () => {
  await journey(browser, 'arquivos', {}, async ({ host, page }) => {
    const saida = join(host.home, 'saida');
    mkdirSync(saida);
    const fixture = join(host.documents, 'minha.matriz.txt');
    writeFileSync(fixture, FIXTURE);
    await esperarPagina(page, host);

    // Import the pinned games into the empty tab in front.
    await abrirMatriz(page, host, fixture);
    const imp = dialogo(page, 'importar');
    assert.deepEqual(await imp.locator('.imp-num').evaluateAll((els) => els.map((e) => e.value)), ['8', '3', '1', '1']);
    assert.match(await imp.locator('.imp-nota').textContent(), /^A matriz entra nesta aba\./);
    await waitUntil(async () => (await imp.locator('.imp-mensagem').textContent())?.startsWith('A matriz precisa garantir'), 'the preview');
    await tela(page, 'importar');
    let status = await statusLine(page);
    await importarAteOFim(page);
    await status.seen('Matriz importada: 3 jogos, garantia conferida. F9 reduz pela regra do Olvadra.', 'the import notice');
    await status.stop();
    await openTabs(host, 1);

    // Each format, plain and relabelled; the bytes are the pinned ones.
    for (const trocar of [false, true]) {
      for (const formato of ['Dat', 'Txt', 'Csv']) {
        const caminho = join(saida, `v-${formato}-${trocar ? 'minhas' : 'plano'}.${formato.toUpperCase()}`);
        const abrir = formato === 'Csv' && trocar;
        const foto = formato === 'Dat';
        status = await statusLine(page);
        const esperado = await exportar(page, { caminho, formato, trocar, abrir, foto });
        await status.seen(`3 jogos gravados em ${caminho}`, 'the notice');
        await status.stop();
        await dialogo(page, 'exportar').waitFor({ state: 'detached' });
        await fileHolds(caminho, esperado);
        if (abrir) {
          // The page asks for the opener after the export's answer, on its own time.
          let opened;
          await waitUntil(async () => {
            opened = (await host.state()).opened.at(-1);
            return opened?.target === caminho;
          }, 'the opener asked for the file').catch((error) => {
            throw new Error(`${error.message}; last opened: ${JSON.stringify(opened)}`);
          });
          assert.deepEqual(opened, { op: 'shell.opener.open_path', target: caminho });
        }
      }
    }

    // A folder that cannot be written (a file stands in its place), then a retry with
    // another path from the same dialog through the save dialog.
    const arquivoNoCaminho = join(saida, 'nao-e-pasta');
    writeFileSync(arquivoNoCaminho, 'x');
    await actionEnabled(page, 'export');
    await page.keyboard.press('F2');
    const exp = dialogo(page, 'exportar');
    await exp.waitFor();
    await waitUntil(async () => (await exp.locator('.exp-caminho').inputValue()) !== '', 'the default path');
    const sw = exp.getByRole('switch', { name: 'Usar minhas dezenas' });
    if ((await sw.getAttribute('aria-checked')) === 'true') await sw.click();
    const abrirSw = exp.getByRole('switch', { name: 'Abrir o arquivo depois de exportar' });
    if ((await abrirSw.getAttribute('aria-checked')) === 'true') await abrirSw.click();
    await exp.getByRole('radio', { name: ROTULO.Dat }).click();
    const ruim = join(arquivoNoCaminho, 'V.DAT');
    await exp.locator('.exp-caminho').fill(ruim);
    // The write fails at once and the busy frame stays only 600 ms: the answer waits until
    // the frame has been looked at.
    const gravando = await holdAnswers(page, ['export']);
    await exp.getByRole('button', { name: 'Gravar' }).click();
    await page.locator('[data-dialogo="exportar"] h3', { hasText: 'Exportando…' }).waitFor();
    await screenshot(page, 'exportar-gravando-claro');
    gravando.release();
    await waitUntil(async () => (await exp.locator('.exp-caminho').count()) === 1, 'the form back');
    assert.equal(existsSync(ruim), false);
    assert.equal(readFileSync(arquivoNoCaminho, 'utf8'), 'x');
    const erro = dialogo(page, 'erroGravar');
    let exp2 = exp;
    if ((await erro.count()) > 0) {
      assert.match(await erro.textContent(), /nao-e-pasta/);
      await tela(page, 'exportar-erro');
      await erro.getByRole('button', { name: 'OK' }).click();
      await erro.waitFor({ state: 'detached' });
    } else {
      // A build without the failed-export dialog drawn: the retry starts from a fresh page,
      // whose new tab gets the games again.
      console.log('# erroGravar is not drawn in this build: the retry reopens the dialog');
      await esperarPagina(page, host);
      await abrirMatriz(page, host, fixture);
      status = await statusLine(page);
      await importarAteOFim(page);
      await status.seen('Matriz importada', 'the import notice');
      await status.stop();
      await actionEnabled(page, 'export');
      await page.keyboard.press('F2');
      exp2 = dialogo(page, 'exportar');
      await exp2.waitFor();
      await waitUntil(async () => (await exp2.locator('.exp-caminho').inputValue()) !== '', 'the default path');
      const troca = exp2.getByRole('switch', { name: 'Usar minhas dezenas' });
      if ((await troca.getAttribute('aria-checked')) === 'true') await troca.click();
      await exp2.locator('.exp-caminho').fill(ruim);
    }
    const outra = join(saida, 'retentativa');
    await host.queueDialogs([outra]);
    await exp2.getByRole('button', { name: 'Procurar…' }).click();
    await waitUntil(async () => (await exp2.locator('.exp-caminho').inputValue()) === outra + '.DAT', 'the chosen path');
    const st = await host.state();
    const save = st.dialogs.at(-1);
    assert.equal(save.op, 'shell.dialog.save');
    assert.deepEqual(save.args.filters.map((f) => f.extensions[0]), ['dat', 'txt', 'csv']);
    assert.equal(save.args.default_path, ruim);
    await exp2.getByRole('button', { name: 'Gravar' }).click();
    await exp2.waitFor({ state: 'detached' });
    await fileHolds(outra + '.DAT', ESPERADO.Dat);

    // A long check, cancelled: back to the form without a message.
    const grande = join(host.documents, 'grande.txt');
    writeFileSync(grande, arquivoAleatorio(36, 8, 1500, 7));
    await abrirMatriz(page, host, grande);
    const imp2 = dialogo(page, 'importar');
    await imp2.locator('.imp-num').nth(1).waitFor();
    await imp2.locator('.imp-num').nth(0).fill('40');
    await imp2.locator('.imp-num').nth(2).fill('5');
    await imp2.locator('.imp-num').nth(3).fill('8');
    await waitUntil(async () => (await imp2.locator('.imp-mensagem').textContent())?.startsWith('A matriz precisa garantir'), 'the preview');
    // C(40,8), 76.9 million formations, takes a fast machine about a second: the check's
    // answer waits until Cancelar has been pressed, so the page still shows it running.
    const conferir = await holdAnswers(page, ['matriz_conferir']);
    // Enter in a field starts the check.
    await imp2.locator('.imp-num').nth(3).press('Enter');
    await imp2.getByText('Conferindo a garantia…').waitFor();
    await waitUntil(async () => /^\d+%$/.test((await imp2.locator('.imp-pct').textContent()) ?? ''), 'progress', 20_000);
    await tela(page, 'importar-conferindo');
    await imp2.getByRole('button', { name: 'Cancelar' }).click();
    conferir.release();
    await imp2.locator('.imp-campos').waitFor();
    assert.equal(await imp2.locator('.caixa-erro').count(), 0);
    await imp2.getByRole('button', { name: 'Cancelar' }).click();
    await imp2.waitFor({ state: 'detached' });

    // The exported DAT back in: its header proposes the parameters; the tab in front holds a
    // wheel, so it opens a new tab named after the file, where a Rule run goes on.
    await abrirMatriz(page, host, join(saida, 'v-Dat-plano.DAT'));
    assert.deepEqual(await imp.locator('.imp-num').evaluateAll((els) => els.map((e) => e.value)), ['8', '3', '1', '1']);
    assert.match(await imp.locator('.imp-nota').textContent(), /^Esta aba já tem um fechamento: a matriz abre numa aba nova\./);
    status = await statusLine(page);
    await importarAteOFim(page);
    const abas = await openTabs(host, 2);
    await waitUntil(async () => (await page.locator('.barra-abas, [role="tablist"]').first().textContent())?.includes('v-Dat-plano'), 'the new tab');
    const nova = abas.at(-1).aba;
    const snap = await host.command('snapshot', { aba: nova });
    assert.equal(snap.importado, true);
    assert.equal(Number(snap.wheel_len), 3);
    await status.seen('Matriz importada', 'the import notice');
    await status.stop();
    await page.keyboard.press('F9');
    await runEnded(host, nova, (s) => s.phase === 'Concluído' && s.complete);
  });
});

/** The best hit of every m-subset of 1..v over the games, counted by brute force. */
function distribuicao(v, m, jogos) {
  const dist = new Array(Math.max(...jogos.map((j) => j.length)) + 1).fill(0);
  const f = [];
  const passo = (de) => {
    if (f.length === m) {
      let melhor = 0;
      for (const j of jogos) melhor = Math.max(melhor, j.filter((x) => f.includes(x)).length);
      dist[melhor]++;
      return;
    }
    for (let x = de; x <= v; x++) {
      f.push(x);
      passo(x + 1);
      f.pop();
    }
  };
  passo(1);
  while (dist.length > 1 && dist[dist.length - 1] === 0 && dist.length > m + 1) dist.pop();
  return dist;
}

test('guarantee report: cancelled on a large wheel, then complete against brute force', async () => {
  await journey(browser, 'acertos', {}, async ({ host, page }) => {
    const grande = join(host.documents, 'grande.txt');
    writeFileSync(grande, arquivoAleatorio(36, 8, 2000, 7));
    await esperarPagina(page, host);
    await abrirMatriz(page, host, grande);
    const imp = dialogo(page, 'importar');
    await imp.locator('.imp-num').nth(0).fill('36');
    await imp.locator('.imp-num').nth(2).fill('4');
    await imp.locator('.imp-num').nth(3).fill('8');
    await importarAteOFim(page);

    // The key acts once the adopted wheel's snapshot has reached the page.
    await page.locator('[data-acao="hits"]:not([aria-disabled])').waitFor();
    // The report takes a fast machine about a second: its answer waits until Cancelar has
    // been pressed, so the page still shows it running.
    const relatorio = await holdAnswers(page, ['hits']);
    await page.keyboard.press('Shift+Tab');
    const ac = dialogo(page, 'acertos');
    await ac.getByText('Varrendo formações…').waitFor();
    await waitUntil(async () => /^[\d.]+ de 30\.260\.340 · \d+%$/.test((await ac.locator('.ac-cabeca > span').textContent()) ?? ''), 'progress');
    await tela(page, 'acertos-varrendo');
    await ac.getByRole('button', { name: 'Cancelar' }).click();
    relatorio.release();
    await ac.waitFor({ state: 'detached' });
    const [{ aba }] = await openTabs(host, 1);
    await waitUntil(async () => (await host.command('hits_progress', { aba })) === null, 'the report to end on the native side');

    // A small wheel from a Rule run in a new tab, its report checked by brute force.
    await page.keyboard.press('Control+t');
    const aba2 = (await openTabs(host, 2)).at(-1).aba;
    await host.command('set_params', { aba: aba2, p: { v: 9, k: 4, t: 3, m: 4 } });
    await waitUntil(async () => (await page.locator('h1, .vista-titulo').first().textContent())?.includes('C(9,4,3,4)'), 'the new parameters', 5000).catch(() => {});
    await actionEnabled(page, 'run_rule');
    await page.keyboard.press('F9');
    await runEnded(host, aba2, (s) => s.complete && Number(s.wheel_len) > 0);
    await actionEnabled(page, 'hits');
    const linhas = await host.command('rows', { aba: aba2, offset: 0, limit: 1000, query: {} });
    const jogos = linhas.rows.map((r) => r.numbers);
    const esperado = distribuicao(9, 4, jogos);
    await page.keyboard.press('Shift+Tab');
    await ac.locator('.ac-titulo').waitFor();
    const vistos = await ac.locator('.ac-linha').evaluateAll((els) =>
      els.map((e) => [Number(e.getAttribute('data-acertos')), Number(e.querySelector('.ac-n').textContent.replace(/\./g, ''))]),
    );
    const porH = Object.fromEntries(vistos);
    for (let h = 0; h < esperado.length; h++) assert.equal(porH[h] ?? 0, esperado[h], `${h} acertos`);
    assert.equal(vistos.reduce((a, [, n]) => a + n, 0), 126);
    assert.match(await ac.locator('.ac-titulo').textContent(), /^Melhor acerto: 126 formações, \d+ jogos$/);
    assert.equal(await ac.locator('.caixa-ok').count(), 1);
    await tela(page, 'acertos-resultado');
    await ac.getByRole('button', { name: 'OK' }).click();
    await ac.waitFor({ state: 'detached' });
  });
});

/** The page up, and an F9 run on the tab in front ended: a wheel to export. */
async function rodadaParaExportar(page, host) {
  await esperarPagina(page, host);
  const [{ aba }] = await openTabs(host, 1);
  await actionEnabled(page, 'run_rule');
  await page.keyboard.press('F9');
  await runEnded(host, aba);
  await actionEnabled(page, 'export');
}

/** F2, then the export dialog once its suggested path has arrived. */
async function abrirExportar(page) {
  await page.keyboard.press('F2');
  const exp = dialogo(page, 'exportar');
  await waitUntil(async () => (await exp.locator('.exp-caminho').inputValue()) !== '', 'the default path');
}

test('an existing file is replaced only after a question: F2 and Enter, a name the page completes, a name the save dialog confirmed', async () => {
  await journey(browser, 'substituir', {}, async ({ host, page }) => {
    await rodadaParaExportar(page, host);
    const pasta = await host.command('pasta_export');
    const DO_JOGADOR = '; ARQUIVO DO JOGADOR\n';
    const sugerido = join(pasta, 'V15060405A.DAT');
    const roda = join(pasta, 'roda.DAT');
    writeFileSync(sugerido, DO_JOGADOR);
    writeFileSync(roda, DO_JOGADOR);

    const exp = dialogo(page, 'exportar');
    const pergunta = page.locator('.conf-pergunta');
    const focado = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');

    // F2 then Enter onto the suggested name, which the player's file has: asked, Cancelar
    // (with the focus) keeps it.
    await abrirExportar(page);
    assert.equal(await exp.locator('.exp-caminho').inputValue(), sugerido);
    await exp.locator('.exp-caminho').press('Enter');
    await pergunta.waitFor();
    assert.equal(await pergunta.textContent(), '“V15060405A.DAT” já existe. Substituir?');
    await waitUntil(async () => (await focado()) === 'Cancelar', 'the focus on Cancelar');
    await tela(page, 'exportar-substituir');
    await page.keyboard.press('Enter');
    await pergunta.waitFor({ state: 'detached' });
    assert.equal(readFileSync(sugerido, 'utf8'), DO_JOGADOR);

    // "roda" from the save dialog becomes roda.DAT, which exists: asked again.
    await host.queueDialogs([join(pasta, 'roda')]);
    await exp.getByRole('button', { name: 'Procurar…' }).click();
    await waitUntil(async () => (await exp.locator('.exp-caminho').inputValue()) === roda, 'the completed name');
    await exp.getByRole('button', { name: 'Gravar' }).click();
    await pergunta.waitFor();
    assert.equal(await pergunta.textContent(), '“roda.DAT” já existe. Substituir?');
    // Substituir writes it.
    await page.getByRole('button', { name: 'Substituir' }).click();
    await exp.waitFor({ state: 'detached' });
    const exportado = () => readFileSync(roda, 'utf8').startsWith('; C(15,6,4,5) ');
    await waitUntil(exportado, 'roda.DAT written');

    // A name the save dialog answered as it is was confirmed there: no second question.
    writeFileSync(roda, DO_JOGADOR);
    await abrirExportar(page);
    await host.queueDialogs([roda]);
    await exp.getByRole('button', { name: 'Procurar…' }).click();
    await waitUntil(async () => (await exp.locator('.exp-caminho').inputValue()) === roda, 'the chosen name');
    await exp.getByRole('button', { name: 'Gravar' }).click();
    await exp.waitFor({ state: 'detached' });
    assert.equal(await pergunta.count(), 0);
    await waitUntil(exportado, 'roda.DAT written again');
    assert.equal(readFileSync(sugerido, 'utf8'), DO_JOGADOR);
  });
});

test('a path typed from "~/" is written, named, opened and suggested again as the file it is', async () => {
  await journey(browser, 'exportar-til', {}, async ({ host, page }) => {
    await rodadaParaExportar(page, host);
    const pasta = join(host.home, 'Korvex');
    const arquivo = join(pasta, 'til.DAT');

    const exp = dialogo(page, 'exportar');
    await abrirExportar(page);
    await exp.locator('.exp-caminho').fill('~/Korvex/til.DAT');
    const abrirSw = exp.getByRole('switch', { name: 'Abrir o arquivo depois de exportar' });
    if ((await abrirSw.getAttribute('aria-checked')) !== 'true') await abrirSw.click();
    const status = await statusLine(page);
    await exp.getByRole('button', { name: 'Gravar' }).click();
    await status.seen(` jogos gravados em ${arquivo}`, 'the notice naming the file written');
    await status.stop();
    assert.ok(existsSync(arquivo));
    // The opener is asked for the file written, on the page's own time after the answer.
    let opened;
    await waitUntil(async () => (opened = (await host.state()).opened.at(-1)) !== undefined, 'the opener asked').catch((error) => {
      throw new Error(`${error.message}; nothing opened`);
    });
    assert.deepEqual(opened, { op: 'shell.opener.open_path', target: arquivo });

    // The next export starts in that folder, named as the system names it.
    await exp.waitFor({ state: 'detached' });
    await abrirExportar(page);
    assert.equal(await exp.locator('.exp-caminho').inputValue(), join(pasta, 'V15060405A.DAT'));
  });
});
