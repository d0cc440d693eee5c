// Journeys of what the main view says during a run: a wheel the validation rejected is not
// shown complete while the next run prepares and builds, the clock moves while the run
// prepares, and the tab bar, the "Total" card and the chart's last point show one total.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage, screenshot, waitUntil } from './harness.mjs';
import { esperarFase, esperarPronta, idAtiva, registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const semBloqueio = (errors) => errors.filter((e) => e.startsWith('pageerror'));

// 15.9 million formations: long enough a preparation (over a second here) and construction
// to watch, 222 MB of lists.
const GRANDE = { v: 50, k: 6, t: 4, m: 6 };

/** Everything the checks compare, read in one go so that it is one rendered moment. */
function ler(page) {
  return page.evaluate(() => {
    const t = (s) => document.querySelector(s)?.textContent ?? null;
    const total = document.querySelector('.evo-total')?.getAttribute('d') ?? null;
    const eixo = [...document.querySelectorAll('.evolucao-eixo-y span')].map((e) => Number(e.textContent.replace(/\./g, '')));
    const ultimo = total ? total.split(/[ML]/).filter(Boolean).pop().trim().split(/\s+/).map(Number) : null;
    return {
      fase: t('.vista-estado .fase'),
      relogio: t('.vista-estado .relogio'),
      limite: t('.barra-status .status-limite'),
      aba: t('.abas-lista .aba.ativa .aba-total'),
      total: t('.cartao-total .numero-ajustado span:last-child'),
      melhor: t('.cartao-melhor .numero-ajustado span:last-child'),
      completo: t('.cartao-completo .numero-ajustado span:last-child'),
      notaCompleto: t('.cartao-completo .cartao-nota'),
      // the value of the chart's newest point, from its height on the 160-unit box
      grafico: ultimo && eixo.length ? ((160 - ultimo[1]) / 160) * Math.max(...eixo) : null,
    };
  });
}

/** Reads the page every few milliseconds while `enquanto` holds; the readings, in order. */
async function observar(page, enquanto, limiteMs, tambem = async () => ({})) {
  const leituras = [];
  const fim = Date.now() + limiteMs;
  for (;;) {
    const l = await ler(page);
    leituras.push({ ...l, ...(await tambem()), quando: Date.now() });
    if (!enquanto(l) || Date.now() > fim) return leituras;
    await new Promise((r) => setTimeout(r, 20));
  }
}

const numero = (texto) => (texto === null ? null : Number(texto.replace(/\./g, '')));

test('um fechamento reprovado não aparece completo enquanto o próximo cálculo prepara e constrói; o relógio anda no Preparando', async (t) => {
  const storage = registro([{ p: GRANDE, o: { time_limit_secs: 300 } }]);
  await journey(browser, 'verdade-veredito', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    await esperarPronta(page);
    const aba = await idAtiva(page);

    // A run stopped while it builds leaves a wheel that does not cover every formation.
    await page.keyboard.press('F8');
    await esperarFase(page, 'Construindo', 60_000);
    await page.keyboard.press('F5');
    await esperarFase(page, 'Interrompido', 60_000);
    const parado = await host.command('snapshot', { aba });
    assert.equal(parado.invalid, true, 'o cálculo parou antes de cobrir todas as formações');
    assert.ok(Number(parado.wheel_len) > 0);
    await waitUntil(async () => (await ler(page)).completo === 'NÃO', 'NÃO no cartão');

    // The next run: until it has a complete wheel of its own, "Melhor" is the stopped
    // wheel's size and the card keeps saying NÃO.
    const antigo = String(parado.wheel_len).replace(/\B(?=(\d{3})+$)/g, '.');
    await page.keyboard.press('F8');
    const doHost = async () => {
      const s = await host.command('snapshot', { aba });
      return { faseHost: s.phase, decorridoHost: s.elapsed_ms };
    };
    const leituras = await observar(page, (l) => l.fase !== 'Reduzindo' && l.fase !== 'Annealing' && l.fase !== 'Concluído', 120_000, doHost);
    const durante = leituras.filter((l) => (l.fase === 'Preparando' || l.fase === 'Construindo') && l.melhor === antigo);
    assert.ok(durante.some((l) => l.fase === 'Preparando'), 'o Preparando foi visto');
    assert.ok(durante.some((l) => l.fase === 'Construindo'), 'a construção antes do primeiro fechamento completo foi vista');
    const sim = durante.filter((l) => l.completo !== 'NÃO' || /válido/.test(l.notaCompleto ?? ''));
    assert.deepEqual(sim, [], 'nenhuma leitura diz SIM antes do primeiro fechamento completo do cálculo');
    // Once the run has its own complete wheel, the card says so.
    assert.ok(leituras.some((l) => l.melhor !== antigo && l.completo === 'SIM'), 'SIM com o fechamento do próprio cálculo');

    // The clock counts from the start while the engine prepares: it shows more than 0:00
    // before the first stage when the preparation lasts over a second, and never goes back.
    const preparando = leituras.filter((l) => l.fase === 'Preparando');
    const segundos = (r) => {
      const [m, s] = r.split(':').map(Number);
      return m * 60 + s;
    };
    const relogios = preparando.map((l) => segundos(l.relogio));
    for (let i = 1; i < relogios.length; i++) assert.ok(relogios[i] >= relogios[i - 1], `o relógio voltou: ${relogios}`);
    // What the page is given while the engine prepares: a time that moves.
    const noHost = leituras.filter((l) => l.faseHost === 'Preparando').map((l) => l.decorridoHost);
    assert.ok(noHost.length >= 2, 'o Preparando visto pelos comandos');
    for (let i = 1; i < noHost.length; i++) assert.ok(noHost[i] >= noHost[i - 1], `o tempo voltou: ${noHost}`);
    assert.ok(noHost[noHost.length - 1] > noHost[0], `o tempo parado em ${noHost[0]} ms durante o Preparando`);
    const duracao = preparando.length > 0 ? preparando.at(-1).quando - preparando[0].quando : 0;
    t.diagnostic(`Preparando visto por ${duracao} ms; relógio de ${preparando[0]?.relogio} a ${preparando.at(-1)?.relogio}`);
    if (duracao >= 1500) {
      assert.ok(relogios[relogios.length - 1] >= 1, `o relógio parado em ${preparando.at(-1).relogio} durante ${duracao} ms de Preparando`);
      assert.notEqual(preparando.at(-1).limite, 'Para em 5:00 · faltam 5:00');
    }
    await screenshot(page, 'verdade-durante');

    await page.keyboard.press('F5');
    await esperarFase(page, ['Interrompido', 'Concluído'], 60_000);
    assert.deepEqual(semBloqueio(errors), []);
  });
});

for (const tema of ['claro', 'escuro']) {
  test(`a aba, o cartão Total e o gráfico mostram o mesmo total durante a construção (tema ${tema})`, async () => {
    const storage = registro([{ p: GRANDE, o: { time_limit_secs: 300 } }], { tema });
    await journey(browser, `verdade-totais-${tema}`, { storage, colorScheme: tema === 'escuro' ? 'dark' : 'light' }, async ({ host, page, errors }) => {
      await loadPage(page, host);
      await esperarPronta(page);
      await page.keyboard.press('F8');
      await esperarFase(page, 'Construindo', 60_000);
      await screenshot(page, `verdade-construindo-${tema}`);
      const leituras = await observar(page, (l) => l.fase === 'Construindo', 60_000);
      const comparaveis = leituras.filter((l) => l.fase === 'Construindo' && l.total !== null);
      assert.ok(comparaveis.length > 3, 'leituras durante a construção');
      for (const l of comparaveis) {
        assert.equal(numero(l.aba), numero(l.total), `aba ${l.aba}, cartão ${l.total}`);
        // The chart's newest point is the card's total, within a pixel of the 160-unit box.
        if (l.grafico !== null) assert.ok(Math.abs(l.grafico - numero(l.total)) <= numero(l.total) * 0.02 + 1, `gráfico ${l.grafico}, cartão ${l.total}`);
      }
      assert.ok(comparaveis.some((l) => l.grafico !== null), 'o gráfico desenhou a construção');
      await page.keyboard.press('F5');
      await esperarFase(page, ['Interrompido', 'Concluído'], 60_000);
      assert.deepEqual(semBloqueio(errors), []);
    });
  });
}
