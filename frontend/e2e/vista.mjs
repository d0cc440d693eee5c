// Helpers of the main-view journeys: reading what the page shows and seeding saved tabs.
import { RECORD_KEY, waitUntil } from './harness.mjs';

export const PARAMS = { v: 15, k: 6, t: 4, m: 5 };

/** A saved record with the given tabs' options (15/6/4/5 each unless `p` is given). */
export function registro(abas, extra = {}) {
  return {
    [RECORD_KEY]: JSON.stringify({
      abas: abas.map((a, i) => ({
        nome: a.nome ?? `Jogo ${i + 1}`,
        p: a.p ?? PARAMS,
        o: { auto_stop: true, time_limit_secs: 30, warn_clear: true, seed: 59087, ...a.o },
      })),
      ativa: 0,
      ...extra,
    }),
  };
}

export const fase = (page) => page.textContent('.vista-estado .fase');
export const pilha = async (page) => ((await page.getAttribute('.app', 'data-dialogos')) ?? '').split(' ').filter(Boolean);
export const nomesAbas = (page) => page.$$eval('.abas-lista [data-aba]', (els) => els.map((e) => e.querySelector('.aba-nome, input')?.textContent ?? ''));
export const idsAbas = (page) => page.$$eval('.abas-lista [data-aba]', (els) => els.map((e) => Number(e.dataset.aba)));
export const idAtiva = (page) => page.$eval('.abas-lista .aba.ativa', (e) => Number(e.dataset.aba));

/** Waits until the page shows a tab in front and its snapshot. */
export async function esperarPronta(page) {
  await waitUntil(async () => (await page.$('.vista-estado .fase')) && (await page.$('.abas-lista .aba.ativa')), 'a aba da frente', 15_000);
}

export async function esperarFase(page, fases, limite = 30_000) {
  const lista = Array.isArray(fases) ? fases : [fases];
  let ultima = null;
  return waitUntil(async () => {
    ultima = await fase(page);
    return lista.includes(ultima) ? ultima : false;
  }, `fase ${lista.join(' ou ')}`, limite).catch((error) => {
    throw new Error(`${error.message}; a última fase mostrada: ${ultima}`);
  });
}

export async function esperarRodando(page, limite = 10_000) {
  await waitUntil(() => page.$('.barra-status .led.aceso'), 'o cálculo rodando', limite);
}

/** The tab's wheel as text, asked of the back end directly. */
export async function fechamento(host, aba) {
  return host.command('export_text', { aba, format: 'Txt' });
}
