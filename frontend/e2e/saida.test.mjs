// Leaving the program: the window's close button with no run in progress ends the program
// with exit code 0; with a wheel never exported it asks first; a wheel imported and not
// changed since is in its file and does not make it ask, and the status line speaks of the
// imported wheel only until a run has changed it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  actionEnabled,
  journey,
  launchBrowser,
  loadPage,
  openTabs,
  recordText,
  runEnded,
  screenshotBothThemes,
  waitUntil,
} from './harness.mjs';
import { escreverRoda, importarRoda, todosOsSubconjuntos } from './rodas.mjs';

const IMPORTADA = 'Matriz importada · F9 reduz pela regra do Olvadra, F8 com annealing';
const OCIOSA = 'Ins parâmetros, F9 regra Olvadra, F8 + annealing';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test(
  'closing the window with no run in progress ends the program with code 0',
  { timeout: 120_000 },
  async () => {
    await journey(browser, 'saida', {}, async ({ host, page }) => {
      await loadPage(page, host);
      await waitUntil(async () => (await host.state()).janela_pronta >= 1, 'janela_pronta');
      await host.requestClose();
      assert.equal(await host.waitExit(10_000), 0);
    });
  },
);

test(
  'closing the window with a wheel never exported asks: Cancelar keeps the program, Sair ends it',
  { timeout: 120_000 },
  async () => {
    await journey(browser, 'saida-nao-exportado', {}, async ({ host, page }) => {
      await loadPage(page, host);
      await actionEnabled(page, 'run_rule');
      const [{ aba }] = await openTabs(host, 1);
      await page.keyboard.press('F9');
      await runEnded(host, aba);
      await actionEnabled(page, 'export');
      await actionEnabled(page, 'run_rule');

      const sair = page.locator('[data-dialogo="sair"]');
      await host.requestClose();
      await sair.waitFor();
      assert.equal(await sair.locator('.conf-pergunta').textContent(), 'Sair do Korvex?');
      assert.deepEqual(await sair.locator('.conf-detalhe').allTextContents(), [
        '1 fechamento não foi exportado e será descartado.',
      ]);
      await waitUntil(
        () => page.evaluate(() => document.activeElement?.textContent?.trim() === 'Cancelar'),
        'the focus on Cancelar',
      );
      await screenshotBothThemes(page, 'sair-nao-exportado');
      await page.keyboard.press('Enter');
      await sair.waitFor({ state: 'detached' });
      assert.equal(Number((await host.command('snapshot', { aba })).wheel_len) > 0, true);

      await page.keyboard.press('Alt+x');
      await sair.waitFor();
      await sair.getByRole('button', { name: 'Sair', exact: true }).click();
      assert.equal(await host.waitExit(10_000), 0);
    });
  },
);

test(
  'an imported wheel is in its file: leaving asks only once a run has changed it',
  { timeout: 120_000 },
  async () => {
    await journey(browser, 'saida-importada', {}, async ({ host, page }) => {
      await loadPage(page, host);
      await actionEnabled(page, 'run_rule');
      const p = { v: 8, k: 3, t: 2, m: 3 };
      const caminho = escreverRoda(host, 'roda.txt', todosOsSubconjuntos(8, 3));
      const { aba } = await importarRoda(host, caminho, p);
      await actionEnabled(page, 'run_rule');
      const linha = await recordText(page, '.barra-status .status-msg');
      await linha.seen(IMPORTADA, 'the imported wheel\'s status line');

      // F9 reduces the imported wheel: the tab now holds games that are in no file.
      await page.keyboard.press('F9');
      const reduzida = await runEnded(host, aba, (s) => s.mode === 'Regra sobre a matriz');
      assert.ok(Number(reduzida.wheel_len) < 56, `jogos: ${reduzida.wheel_len}`);
      // The page learns of the end at its next poll: until then it would ask to stop a run.
      await actionEnabled(page, 'run_rule');
      // The line no longer speaks of the imported wheel, which is gone.
      await linha.seen(
        (v, i, vistos) => v === OCIOSA && vistos.slice(0, i).includes(IMPORTADA),
        'the idle status line once F9 has changed the imported wheel',
      );
      linha.stop();
      const sair = page.locator('[data-dialogo="sair"]');
      await host.requestClose();
      await sair.waitFor();
      assert.deepEqual(await sair.locator('.conf-detalhe').allTextContents(), [
        '1 fechamento não foi exportado e será descartado.',
      ]);
      await sair.getByRole('button', { name: 'Cancelar', exact: true }).click();
      await sair.waitFor({ state: 'detached' });

      // The same file imported again, unchanged: leaving loses nothing and does not ask.
      await host.command('matriz_ler', { path: caminho });
      await host.command('matriz_conferir', { path: caminho, p });
      assert.equal(await host.command('matriz_adotar', { aba, path: caminho, p }), 56);
      await waitUntil(async () => Number((await host.command('resumo_abas'))[0].wheel_len) === 56, 'the wheel back');
      await host.requestClose();
      assert.equal(await host.waitExit(10_000), 0);
    });
  },
);
