import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage } from './harness.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('the page loads from the host and reaches nothing else', async () => {
  await journey(browser, 'smoke', {}, async ({ host, page, blocked, errors }) => {
    await loadPage(page, host);
    assert.equal(await page.title(), 'Korvex');
    const outside = await page.evaluate(async () => {
      try {
        await fetch('https://example.org/');
        return 'reached';
      } catch {
        return 'refused';
      }
    });
    assert.equal(outside, 'refused');
    assert.deepEqual(blocked, ['https://example.org/']);
    assert.deepEqual(errors, []);
  });
});
