// Small things of the frame seen while using the page: the help of a side-bar action goes in
// the frame a dialog covers the side bar, a dialog's frame that holds the focus draws no ring,
// and the keyboard's focus shows on buttons, segments and switches in both themes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage, recordShown, screenshot, waitUntil } from './harness.mjs';
import { corCss, mesmaCor, pixeis } from './pixeis.mjs';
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
    const visto = await recordShown(page, () => ({
      dialogo: document.querySelector('[data-dialogo]') !== null,
      ajuda: document.querySelector('.barra-status .status-msg.ajuda') !== null,
    }));
    await page.keyboard.press('F1');
    const primeiro = await visto.seen((v) => v.dialogo, 'o diálogo teclas desenhado');
    await visto.stop();
    await waitUntil(async () => (await pilha(page)).join() === 'teclas', 'o diálogo teclas');
    assert.equal(primeiro.ajuda, false, 'a ajuda ainda na barra quando o diálogo apareceu');
    await ajuda.waitFor({ state: 'detached', timeout: 5000 });

    // The frame takes the focus when none of its controls has it (as when a dialog above it
    // goes away): after keyboard use that focus is "visible", and still the frame shows no ring.
    const janela = page.locator('[data-dialogo="teclas"] .janela');
    await janela.focus();
    const foco = await janela.evaluate((el) => ({ visivel: el.matches(':focus-visible'), contorno: getComputedStyle(el).outlineStyle }));
    assert.deepEqual(foco, { visivel: true, contorno: 'none' });
    assert.deepEqual(errors, []);
  });
});

/** Whether the accent ring runs just above the focused control: the 4 pixels over its top edge. */
async function anelAcima(page, acento) {
  const r = await page.evaluate(() => {
    const b = document.activeElement.getBoundingClientRect();
    return { x: Math.round(b.left + b.width / 2), y: Math.floor(b.top) };
  });
  const faixa = await pixeis(page, { x: r.x, y: r.y - 5, width: 1, height: 5 });
  for (let y = 0; y < faixa.altura; y++) if (mesmaCor(faixa.cor(0, y), acento)) return true;
  return false;
}

test('o foco do teclado mostra o anel nos botões, segmentos e chaves, nos dois temas; o ponteiro não', async () => {
  await journey(browser, 'acabamento-foco', {}, async ({ page, host, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    for (const tema of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: tema });
      await waitUntil(async () => (await page.getAttribute('html', 'data-theme')) === tema, `o tema ${tema}`);
      const acento = await corCss(page, 'var(--color-accent)');
      await page.click('.lateral-item[data-acao="options"]');
      await waitUntil(async () => (await pilha(page)).join() === 'opcoes', 'o diálogo Opções');
      // Every button the Tab key reaches shows the ring, the filled one too.
      const tipos = new Map();
      for (let i = 0; i < 24 && tipos.size < 4; i++) {
        await page.keyboard.press('Tab');
        const tipo = await page.evaluate(() => {
          const e = document.activeElement;
          if (e.tagName !== 'BUTTON') return null;
          return e.matches('.switch') ? 'chave' : e.closest('.segmentado') ? 'segmento' : e.matches('.btn-primario') ? 'primário' : 'botão';
        });
        if (tipo === null || tipos.has(tipo)) continue;
        tipos.set(tipo, await anelAcima(page, acento));
        if (tipo === 'segmento') await screenshot(page, `acabamento-foco-segmento-${tema === 'light' ? 'claro' : 'escuro'}`);
      }
      assert.deepEqual(Object.fromEntries(tipos), { chave: true, segmento: true, primário: true, botão: true }, tema);
      // A click gives the focus with no ring.
      const segmento = page.locator('[data-dialogo="opcoes"] .segmentado > button').first();
      await segmento.click();
      await waitUntil(async () => segmento.evaluate((e) => e === document.activeElement), 'o segmento clicado com o foco');
      await page.mouse.move(1, 1);
      assert.equal(await anelAcima(page, acento), false, `${tema}: anel depois de um clique`);
      await page.keyboard.press('Escape');
      await waitUntil(async () => (await pilha(page)).length === 0, 'Opções fechado');
    }
    assert.deepEqual(errors, []);
  });
});
