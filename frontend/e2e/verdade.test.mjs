// Journeys of what the main view says during a run: a wheel the validation rejected is not
// shown complete while the next run prepares and builds, the clock moves while the run
// prepares, and the tab bar, the "Total" card and the chart's last point show one total.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { journey, launchBrowser, loadPage, recordShown, runEnded, screenshot, waitUntil } from './harness.mjs';
import { esperarFase, esperarPronta, idAtiva, registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const semBloqueio = (errors) => errors.filter((e) => e.startsWith('pageerror'));

// 15.9 million formations, 222 MB of lists: a preparation of about 0.2 s on a quiet machine,
// which the page shows right after the start's answer, and a construction long enough to
// watch.
const GRANDE = { v: 50, k: 6, t: 4, m: 6 };

/** Everything the checks compare, read in the page in one go so that it is one rendered moment. */
function leitura() {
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
}
const ler = (page) => page.evaluate(leitura);

/**
 * Every moment the page shows from `acao` on (a phase lasts as long as the run makes it, not
 * as long as a look takes), until one with `fim(leitura, i, todas)` true or `limiteMs`: the
 * readings in order, each with `quando` (the page's clock), the last one the first with `fim`.
 */
async function observar(page, acao, fim, limiteMs) {
  const visto = await recordShown(page, leitura);
  await acao();
  await visto.seen(fim, 'o fim da observação', limiteMs);
  await visto.stop();
  const leituras = (await visto.entries()).map((e) => ({ ...e.v, quando: e.t }));
  return leituras.slice(0, leituras.findIndex((l, i, todas) => fim(l, i, todas)) + 1);
}

/** The back end's phase and elapsed time for the tab, asked over and over until `parar()`. */
function seguirHost(host, aba) {
  const lidas = [];
  let ativo = true;
  const laco = (async () => {
    while (ativo) {
      const s = await host.command('snapshot', { aba });
      lidas.push({ faseHost: s.phase, decorridoHost: s.elapsed_ms });
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  return async () => {
    ativo = false;
    await laco;
    return lidas;
  };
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
    // The phase shows before the final validation has ended: the tab's run ends after it.
    const parado = await runEnded(host, aba, () => true, 60_000);
    assert.equal(parado.invalid, true, 'o cálculo parou antes de cobrir todas as formações');
    assert.ok(Number(parado.wheel_len) > 0);
    await waitUntil(async () => (await ler(page)).completo === 'NÃO', 'NÃO no cartão');

    // The next run: until it has a complete wheel of its own, "Melhor" is the stopped
    // wheel's size and the card keeps saying NÃO.
    const antigo = String(parado.wheel_len).replace(/\B(?=(\d{3})+$)/g, '.');
    const pararHost = seguirHost(host, aba);
    let leituras;
    let doHost;
    try {
      leituras = await observar(
        page,
        () => page.keyboard.press('F8'),
        (l) => ['Reduzindo', 'Annealing', 'Concluído'].includes(l.fase),
        120_000,
      );
    } finally {
      doHost = await pararHost();
    }
    const durante = leituras.filter((l) => (l.fase === 'Preparando' || l.fase === 'Construindo') && l.melhor === antigo);
    // What the page showed, one entry a change of phase, Melhor or the card, for a failure's message.
    const mostrado = () =>
      leituras
        .map((l) => `${l.fase}/${l.melhor}/${l.completo}`)
        .filter((x, i, todas) => i === 0 || x !== todas[i - 1])
        .join(' → ');
    assert.ok(durante.some((l) => l.fase === 'Preparando'), `o Preparando foi visto com Melhor ${antigo}; mostrado: ${mostrado()}`);
    assert.ok(durante.some((l) => l.fase === 'Construindo'), `a construção antes do primeiro fechamento completo foi vista; mostrado: ${mostrado()}`);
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
    const noHost = doHost.filter((l) => l.faseHost === 'Preparando').map((l) => l.decorridoHost);
    assert.ok(noHost.length >= 2, 'o Preparando visto pelos comandos');
    for (let i = 1; i < noHost.length; i++) assert.ok(noHost[i] >= noHost[i - 1], `o tempo voltou: ${noHost}`);
    assert.ok(noHost[noHost.length - 1] > noHost[0], `o tempo parado em ${noHost[0]} ms durante o Preparando`);
    // From the first moment shown in Preparando to the first shown after it.
    const depois = leituras[leituras.findLastIndex((l) => l.fase === 'Preparando') + 1];
    const duracao = preparando.length > 0 && depois ? depois.quando - preparando[0].quando : 0;
    // How much room the page had: the preparation as the commands saw it, and how soon after
    // the key the page showed it.
    const aPartir = leituras.find((l) => l.fase === 'Preparando')?.quando - leituras[0].quando;
    t.diagnostic(
      `Preparando visto por ${duracao} ms, ${aPartir} ms após a tecla; nos comandos de ${noHost[0]} a ${noHost.at(-1)} ms; relógio de ${preparando[0]?.relogio} a ${preparando.at(-1)?.relogio}`,
    );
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
      const fotografar = async () => {
        await esperarFase(page, 'Construindo', 60_000).catch(() => {});
        await screenshot(page, `verdade-construindo-${tema}`);
      };
      const leituras = await observar(
        page,
        async () => {
          await page.keyboard.press('F8');
          // A picture of the construction when a look still finds it; the checks go by the record.
          await fotografar();
        },
        (l, i, todas) => l.fase !== 'Construindo' && todas.slice(0, i).some((x) => x.fase === 'Construindo'),
        120_000,
      );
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
