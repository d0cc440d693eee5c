// Leaving the program: the window's close button with no run in progress ends the program
// with exit code 0.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage, waitUntil } from './harness.mjs';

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
