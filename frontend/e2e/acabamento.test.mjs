// Small things of the frame seen while using the page: the help of a side-bar action goes in
// the frame a dialog covers the side bar, and a dialog's frame that holds the focus draws no ring.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage, waitUntil } from './harness.mjs';
import { esperarPronta, pilha } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('a ajuda da barra lateral some sob um diálogo aberto; a moldura com o foco não tem anel', async () => {
  await journey(browser, 'acabamento', {}, async ({ page, host, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    const ajuda = page.locator('.barra-status .status-msg.ajuda');
    await page.hover('.lateral-item[data-acao="options"]');
    await ajuda.waitFor();
    // The pointer stays on "Opções" while F1 opens the keys dialog over it. WebKitGTK tells
    // the page nothing of a pointer that stands still while a dialog appears under it (Chromium
    // sends the leave events at once): here the page is kept from seeing them, as there.
    await page.evaluate(() => {
      for (const tipo of ['pointerleave', 'pointerout', 'mouseleave', 'mouseout']) {
        window.addEventListener(tipo, (e) => e.stopImmediatePropagation(), true);
      }
    });
    // The help goes in the very frame the dialog comes in: whoever watches the document sees
    // the dialog's first drawing without it.
    await page.evaluate(() => {
      window.ajudaComDialogo = null;
      new MutationObserver(() => {
        if (window.ajudaComDialogo === null && document.querySelector('[data-dialogo]')) {
          window.ajudaComDialogo = document.querySelector('.barra-status .status-msg.ajuda') !== null;
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    await page.keyboard.press('F1');
    await waitUntil(async () => (await pilha(page)).join() === 'teclas', 'o diálogo teclas');
    assert.equal(await page.evaluate(() => window.ajudaComDialogo), false, 'a ajuda ainda na barra quando o diálogo apareceu');
    await ajuda.waitFor({ state: 'detached', timeout: 5000 });
    // Closed again, the dialog leaves no help behind: the pointer may be anywhere by now.
    await page.keyboard.press('Escape');
    await waitUntil(async () => (await pilha(page)).length === 0, 'o diálogo fechado');
    assert.equal(await ajuda.count(), 0);
    await page.keyboard.press('F1');
    await waitUntil(async () => (await pilha(page)).join() === 'teclas', 'o diálogo teclas de novo');

    // The frame takes the focus when none of its controls has it (as when a dialog above it
    // goes away): after keyboard use that focus is "visible", and still the frame shows no ring.
    const janela = page.locator('[data-dialogo="teclas"] .janela');
    await janela.focus();
    const foco = await janela.evaluate((el) => ({ visivel: el.matches(':focus-visible'), contorno: getComputedStyle(el).outlineStyle }));
    assert.deepEqual(foco, { visivel: true, contorno: 'none' });
    assert.deepEqual(errors, []);
  });
});
