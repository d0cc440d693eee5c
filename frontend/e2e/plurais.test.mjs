// A wheel of one game: every text where its count meets a noun says "1 jogo".
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { actionEnabled, journey, launchBrowser, loadPage, recordText, screenshot, waitUntil } from './harness.mjs';
import { esperarFase, esperarPronta, registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const dialogo = (page, id) => page.locator(`[data-dialogo="${id}"]`);
const texto = async (page, seletor) => ((await page.textContent(seletor)) ?? '').replace(/\s+/g, ' ').trim();

for (const tema of ['claro', 'escuro']) {
  test(`um fechamento de um jogo fala no singular (tema ${tema})`, async () => {
    // Any 3 of 4 numbers meet every pair: the wheel is one game.
    const storage = registro([{ p: { v: 4, k: 3, t: 1, m: 2 } }], { tema });
    await journey(browser, `plurais-${tema}`, { storage, colorScheme: tema === 'escuro' ? 'dark' : 'light' }, async ({ page, host, errors }) => {
      await loadPage(page, host);
      await esperarPronta(page);
      await page.keyboard.press('F9');
      await esperarFase(page, 'Concluído');
      await waitUntil(async () => (await texto(page, '.cartao-completo .cartao-nota')) === 'melhor fechamento (1 jogo) válido', 'a nota do cartão');
      assert.equal((await page.innerText('.cartao-total-nota')).replace(/\s+/g, ' '), 'jogo no fechamento atual');
      assert.equal(await texto(page, '.abas-lista .aba.ativa .aba-total'), '1');
      assert.equal(await texto(page, '.barra-status .status-limite'), '1 jogo');

      const status = await recordText(page, '.barra-status');
      await page.keyboard.press('Alt+m');
      await status.seen('Fechamento marcado (1 jogo)', 'o aviso de Marcar');
      await status.stop();
      await waitUntil(async () => (await page.textContent('.painel-dados')).includes('SIM · 1 jogo'), 'Marcado no painel Dados');
      assert.ok(!(await page.textContent('.painel-dados')).includes('1 jogos'));
      await screenshot(page, `plurais-vista-${tema}`);

      await actionEnabled(page, 'clear');
      await page.keyboard.press('Alt+l');
      const limpar = dialogo(page, 'limpar');
      await limpar.waitFor();
      assert.equal(await limpar.locator('.conf-detalhe').innerText(), '1 jogo será descartado, junto com o fechamento marcado (1 jogo).');
      await limpar.getByRole('button', { name: 'Não' }).click();
      await limpar.waitFor({ state: 'detached' });

      await page.keyboard.press('F2');
      const exportar = dialogo(page, 'exportar');
      await exportar.waitFor();
      assert.equal((await exportar.locator('.exp-contagem').innerText()).replace(/\s+/g, ' ').trim(), '1 jogo no fechamento atual');
      await screenshot(page, `plurais-exportar-${tema}`);
      assert.deepEqual(errors.filter((e) => e.startsWith('pageerror')), []);
    });
  });
}
