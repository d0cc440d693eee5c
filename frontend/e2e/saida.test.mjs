// Leaving the program: the window's close button with no run in progress ends the program
// with exit code 0; with a wheel never exported it asks first.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  actionEnabled,
  journey,
  launchBrowser,
  loadPage,
  openTabs,
  runEnded,
  screenshotBothThemes,
  waitUntil,
} from './harness.mjs';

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
