// The main view and the results table at the window sizes players use (1120x720, 1280x800,
// 1920x1080), in both themes, with wheels of 3, 44 and 319,770 games: nothing in the cards is
// cut or wrapped, TOTAL is never drawn smaller than MELHOR, the chart stays where it is when
// another tab comes to the front, and the table's columns hold their places. Screenshots of
// every combination land in build/screenshots/tamanhos-*.png.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { actionEnabled, journey, launchBrowser, loadPage, openTabs, screenshot, waitUntil } from './harness.mjs';
import { corCss, mesmaCor, pixeis } from './pixeis.mjs';
import { escreverRoda, importarRoda, todosOsSubconjuntos } from './rodas.mjs';
import { registro } from './vista.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const TAMANHOS = [
  [1120, 720],
  [1280, 800],
  [1920, 1080],
];

// Three complete wheels: 3 games of 4 from 6 (every 3 numbers hold 2 in one game), the first
// 44 games of 6 from 15 (every number is in one) and every game of 8 from 22.
const RODAS = [
  { nome: 'Três', p: { v: 6, k: 4, t: 2, m: 3 }, linhas: ['01 02 03 04', '01 02 05 06', '03 04 05 06'] },
  { nome: 'Quarenta e quatro', p: { v: 15, k: 6, t: 1, m: 1 }, linhas: todosOsSubconjuntos(15, 6).slice(0, 44) },
  { nome: 'Completo', p: { v: 22, k: 8, t: 8, m: 8 }, linhas: todosOsSubconjuntos(22, 8) },
];

const fmt = (n) => n.toLocaleString('pt-BR');

/** Adopts each wheel into its own tab (the record opened one tab per wheel, in this order). */
async function adotarRodas(host) {
  const abas = await openTabs(host, RODAS.length, 30_000);
  for (const [i, r] of RODAS.entries()) {
    const caminho = escreverRoda(host, `roda-${i}.txt`, r.linhas);
    await host.command('matriz_ler', { path: caminho });
    await host.command('matriz_conferir', { path: caminho, p: r.p });
    const n = await host.command('matriz_adotar', { aba: abas[i].aba, path: caminho, p: r.p });
    assert.equal(Number(n), r.linhas.length);
  }
  return abas.map((a) => a.aba);
}

/** Brings a tab to the front and waits until its cards show its wheel. */
async function mostrarAba(page, aba, n) {
  await page.click(`.abas-lista [data-aba="${aba}"]`);
  await waitUntil(
    async () => (await page.textContent('.cartao-total .numero-ajustado > span:last-child')) === fmt(n),
    `o total ${fmt(n)} nos cartões`,
    15_000,
  );
  await waitUntil(async () => (await page.textContent('.cartoes')).includes(`(${fmt(n)} jogos)`), 'a nota do fechamento completo');
}

/** What the cards show and where the result column's parts lie. */
function medirVista(page) {
  return page.evaluate(() => {
    const linhas = (el) => {
      const r = document.createRange();
      r.selectNodeContents(el);
      return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size;
    };
    // Titles take one line; a note has room for two and may use them in a narrow card.
    const textos = [...document.querySelectorAll('.cartao .cartao-rotulo, .cartao .cartao-nota')].map((el) => ({
      texto: el.textContent,
      cortado: el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight,
      linhas: linhas(el),
      maxLinhas: el.matches('.cartao-nota') ? 2 : 1,
    }));
    // A big figure is drawn by its last span; the first one only measures the text at full size.
    for (const el of document.querySelectorAll('.cartao .numero-ajustado')) {
      const visto = el.lastElementChild;
      textos.push({
        texto: visto.textContent,
        cortado: visto.getBoundingClientRect().width > el.clientWidth + 0.5,
        linhas: linhas(visto),
        maxLinhas: 1,
      });
    }
    // The processor's name may be cut at its end (its tooltip holds it), never in height.
    for (const el of document.querySelectorAll('.painel-sistema .sistema-cpu, .painel-sistema .sistema-maquina')) {
      textos.push({ texto: el.textContent, cortado: el.scrollHeight > el.clientHeight, linhas: 1, maxLinhas: 1 });
    }
    const fonte = (sel) => parseFloat(getComputedStyle(document.querySelector(`${sel} .numero-ajustado > span:last-child`)).fontSize);
    const caixa = (sel) => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return { top: r.top, height: r.height };
    };
    return {
      textos,
      total: fonte('.cartao-total'),
      melhor: fonte('.cartao-melhor'),
      cartoes: caixa('.cartoes'),
      estatisticas: caixa('.estatisticas'),
      graficos: caixa('.painel-graficos'),
    };
  });
}

const tabela = (page) => page.locator('[data-dialogo="tabela"]');

async function abrirTabela(page, n) {
  await actionEnabled(page, 'table');
  await page.keyboard.press('Tab');
  await tabela(page).waitFor();
  await waitUntil(async () => (await tabela(page).locator('.tab-rodape').innerText()).includes(`${fmt(n)} jogos`), 'o rodapé da tabela');
  await waitUntil(async () => !(await tabela(page).locator('.tv-linha[data-linha="1"]').innerText({ timeout: 500 })).includes('…'), 'a linha 1');
}

async function fecharTabela(page) {
  await page.keyboard.press('Escape');
  await tabela(page).waitFor({ state: 'detached' });
}

test('a vista e a tabela em 1120x720, 1280x800 e 1920x1080, nos dois temas, com 3, 44 e 319.770 jogos', async () => {
  const storage = registro(RODAS.map((r) => ({ nome: r.nome, p: r.p })));
  await journey(browser, 'tamanhos', { storage }, async ({ host, page, errors }) => {
    await loadPage(page, host);
    const abas = await adotarRodas(host);
    const falhas = [];
    for (const [w, h] of TAMANHOS) {
      await page.setViewportSize({ width: w, height: h });
      const porAba = [];
      for (const [i, r] of RODAS.entries()) {
        const n = r.linhas.length;
        await mostrarAba(page, abas[i], n);
        for (const tema of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme: tema });
          await waitUntil(async () => (await page.getAttribute('html', 'data-theme')) === tema, `o tema ${tema}`);
          const m = await medirVista(page);
          const onde = `${w}x${h}, ${n} jogos, ${tema}`;
          for (const t of m.textos) {
            if (t.cortado) falhas.push(`${onde}: "${t.texto}" cortado`);
            if (t.linhas > t.maxLinhas) falhas.push(`${onde}: "${t.texto}" em ${t.linhas} linhas`);
          }
          if (m.total < m.melhor) falhas.push(`${onde}: TOTAL em ${m.total}px, menor que MELHOR em ${m.melhor}px`);
          porAba.push({ onde, m });
          await screenshot(page, `tamanhos-vista-${w}x${h}-${n}-${tema === 'light' ? 'claro' : 'escuro'}`);
        }
        // The chart's own tabs move nothing either.
        for (const painel of ['Dezenas', 'Histórico', 'Evolução']) {
          await page.click(`.graficos-aba:has-text("${painel}")`);
          await waitUntil(async () => (await page.textContent('.graficos-aba.ativa')).startsWith(painel), `o painel ${painel}`);
          porAba.push({ onde: `${w}x${h}, ${n} jogos, painel ${painel}`, m: await medirVista(page) });
        }
        await abrirTabela(page, n);
        // The frequency row stands at the bottom of the table, under 3 rows as under 319,770.
        const folga = await tabela(page).evaluate((el) => {
          const vista = el.querySelector('.tv-vista');
          const fundo = vista.getBoundingClientRect().top + vista.clientTop + vista.clientHeight;
          return fundo - el.querySelector('.tv-freq').getBoundingClientRect().bottom;
        });
        if (Math.abs(folga) > 0.5) falhas.push(`${w}x${h}, ${n} jogos: a linha FREQ. ${folga}px acima do fim da tabela`);
        for (const tema of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme: tema });
          await waitUntil(async () => (await page.getAttribute('html', 'data-theme')) === tema, `o tema ${tema}`);
          await screenshot(page, `tamanhos-tabela-${w}x${h}-${n}-${tema === 'light' ? 'claro' : 'escuro'}`);
        }
        await fecharTabela(page);
      }
      // The same layout whichever tab or chart is in front: the chart does not jump on a switch.
      const [primeira] = porAba;
      for (const { onde, m } of porAba.slice(1)) {
        for (const parte of ['cartoes', 'estatisticas', 'graficos']) {
          if (Math.abs(m[parte].top - primeira.m[parte].top) > 0.5 || Math.abs(m[parte].height - primeira.m[parte].height) > 0.5) {
            falhas.push(`${onde}: ${parte} em ${JSON.stringify(m[parte])}, ${primeira.onde} em ${JSON.stringify(primeira.m[parte])}`);
          }
        }
      }
    }
    assert.deepEqual(falhas, []);
    assert.deepEqual(errors, []);
  });
});

test('a tabela de 319.770 jogos: anel de foco, cursor e linha sob o ponteiro inteiros, acertos numa coluna, linhas por vir no salto', async () => {
  await journey(browser, 'tamanhos-tabela', {}, async ({ host, page, errors }) => {
    const r = RODAS[2];
    const caminho = escreverRoda(host, 'completo.txt', r.linhas);
    await loadPage(page, host);
    await importarRoda(host, caminho, r.p);
    await abrirTabela(page, r.linhas.length);
    const t = tabela(page);
    const vista = t.locator('.tv-vista');
    const acento = await corCss(page, 'var(--color-accent)');

    // The keyboard moves the cursor to row 3; the view keeps the keyboard focus.
    await vista.press('ArrowDown');
    await vista.press('ArrowDown');
    await waitUntil(async () => (await t.locator('.tv-linha.cursor').getAttribute('data-linha')) === '3', 'o cursor na linha 3');
    const caixa = await t.locator('.tv-caixa').boundingBox();
    const cab = await t.locator('.tv-cab').boundingBox();
    const freq = await t.locator('.tv-freq').boundingBox();
    // The focus ring runs unbroken down the table's left edge, over every row.
    const alturaLinhas = Math.floor(freq.y - (cab.y + cab.height)) - 2;
    const borda = await pixeis(page, { x: caixa.x, y: cab.y + cab.height + 1, width: 1, height: alturaLinhas });
    const fora = [];
    for (let y = 0; y < borda.altura; y++) if (!mesmaCor(borda.cor(0, y), acento)) fora.push(y);
    assert.deepEqual(fora, [], `anel de foco sem a cor de destaque em ${fora.length} de ${borda.altura} pixels`);
    // The cursor's mark is a bar down the whole row, not covered by the row-number column.
    const cursor = await t.locator('.tv-linha.cursor').boundingBox();
    const marca = await pixeis(page, { x: cursor.x + 1, y: cursor.y, width: 1, height: Math.round(cursor.height) });
    const semMarca = [];
    for (let y = 0; y < marca.altura; y++) if (!mesmaCor(marca.cor(0, y), acento)) semMarca.push(y);
    assert.deepEqual(semMarca, [], 'a marca do cursor');

    // The row under the pointer is shaded across, its sticky row-number and ordinal columns too.
    const quinta = await t.locator('.tv-linha[data-linha="5"]').boundingBox();
    await page.mouse.move(quinta.x + quinta.width / 2, quinta.y + quinta.height / 2);
    const tom = async (linha, x) => {
      const b = await t.locator(`.tv-linha[data-linha="${linha}"]`).boundingBox();
      return (await pixeis(page, { x, y: b.y + 2, width: 1, height: 1 })).cor(0, 0);
    };
    const xEsq = quinta.x + 8;
    const xDir = quinta.x + quinta.width - 60;
    await waitUntil(async () => !mesmaCor(await tom(5, xEsq), await tom(6, xEsq), 1), 'a linha 5 sombreada sob o ponteiro');
    assert.deepEqual(await tom(5, xDir), await tom(5, xEsq));
    await page.mouse.move(1, 1);

    // With a draw, the hits badges stand in one column from #1 to #319.770.
    await t.getByPlaceholder(/digite ou escolha/).fill('01 02 03 04 05 06 07 08');
    const badge = (n) => t.locator(`.tv-linha[data-linha="${n}"] .tv-acertos`);
    await badge(1).waitFor();
    const x1 = (await badge(1).boundingBox()).x;
    await vista.focus();
    await vista.press('End');
    await badge(319770).waitFor({ timeout: 15_000 });
    assert.equal((await badge(319770).boundingBox()).x, x1);
    assert.match(await t.locator('.tv-freq .tv-legenda').innerText(), /máx 116\.280\s+mín 116\.280/);
    // Six-digit counts stay readable and whole in their chips, and clear of each other.
    const chips = await t.locator('.tv-freq .tv-freq-chip').evaluateAll((els) =>
      els.map((el) => ({ fonte: parseFloat(getComputedStyle(el).fontSize), cabe: el.scrollWidth <= el.clientWidth, caixa: el.getBoundingClientRect() })),
    );
    assert.equal(chips.length, 22);
    assert.ok(chips.every((c) => c.fonte >= 10 && c.cabe), JSON.stringify(chips[0]));
    assert.ok(chips.every((c, i) => i === 0 || c.caixa.left >= chips[i - 1].caixa.right), 'chips sobrepostos');
    // ... with a visible gap between them: no ribbon of digits.
    assert.deepEqual((await medirChips(t.locator('.tv-freq'), '.tv-freq-chip')).fora, []);

    // A jump of the scroll thumb lands where no row is drawn yet: until the page catches up,
    // what lies under the eye paints placeholder rows, never blank space.
    const sob = await page.evaluate(() => {
      const el = document.querySelector('.tv-vista');
      el.scrollTop = Math.floor(el.scrollHeight / 2);
      const r = el.getBoundingClientRect();
      const achados = [];
      for (let y = r.top + 60; y < r.bottom - 40; y += 23) {
        const e = document.elementFromPoint(r.left + 45, y);
        achados.push({ classe: e?.className ?? '', fundo: e ? getComputedStyle(e).backgroundImage : 'none' });
      }
      return achados;
    });
    const vazios = sob.filter((e) => !/tv-/.test(e.classe) || (/tv-vazio/.test(e.classe) && e.fundo === 'none'));
    assert.deepEqual(vazios, [], `sob o olhar no salto: ${JSON.stringify(sob.slice(0, 3))}`);
    await screenshot(page, 'tamanhos-tabela-salto');
    // The sequence layout's frequency strip groups its legend too.
    await t.getByRole('radio', { name: 'Sequência' }).click();
    await t.locator('.tab-freq-faixa').waitFor();
    assert.match(await t.locator('.tab-freq-faixa .tv-legenda').innerText(), /máx 116\.280\s+mín 116\.280/);
    // The strip's chips stand apart, clear of its scroll bar, and the last one whole at its end.
    const faixa = t.locator('.tab-freq-faixa');
    const medida = await medirChips(faixa, '.tv-freq-chip');
    assert.equal(medida.n, 22);
    assert.deepEqual(medida.fora, []);
    const ultimo = await faixa.evaluate((el) => {
      const rol = el.querySelector('.tab-freq-chips');
      rol.scrollLeft = rol.scrollWidth;
      const r = rol.getBoundingClientRect();
      const c = rol.lastElementChild.getBoundingClientRect();
      return { chip: c.right, fim: r.left + rol.clientLeft + rol.clientWidth };
    });
    assert.ok(ultimo.chip <= ultimo.fim + 0.5, `o último chip cortado: ${JSON.stringify(ultimo)}`);
    await screenshot(page, 'tamanhos-tabela-sequencia');
    assert.deepEqual(errors, []);
  });
});

/** Where the sequence's columns lie against the sticky columns, and whether their texts are whole. */
function medirSequencia(t) {
  return t.evaluate((el) => {
    const fora = [];
    const caixa = (e) => e.getBoundingClientRect();
    for (const linha of el.querySelectorAll('.tv-cab, .tv-linha')) {
      const esq = caixa(linha.querySelector('.tv-esq')).right;
      const dir = caixa(linha.querySelector('.tv-dir')).left;
      // What the view clips the middle columns to: the middle box when there is one.
      const meio = linha.querySelector('.tv-meio');
      const clip = meio ? caixa(meio) : null;
      const de = Math.max(esq, clip ? clip.left : -Infinity);
      const ate = Math.min(dir, clip ? clip.right : Infinity);
      for (const cel of linha.querySelectorAll('.tv-cel')) {
        const r = caixa(cel);
        const visivel = Math.min(r.right, ate) - Math.max(r.left, de);
        const nome = `${linha.dataset.linha ?? 'cabeçalho'}:${cel.textContent}`;
        // A column is shown whole or not at all, never cut by a sticky column or the clip.
        if (visivel > 0.5 && visivel < r.width - 0.5) fora.push(`${nome} cortada (${visivel.toFixed(1)} de ${r.width})`);
        // Under a sticky column is no place for a column: the clip ends where they begin.
        if (clip && (clip.left < esq - 0.5 || clip.right > dir + 0.5)) fora.push(`${nome}: meio sob uma coluna fixa`);
        if (!clip && (r.left < esq - 0.5 || r.right > dir + 0.5)) fora.push(`${nome} sob uma coluna fixa`);
        const chip = cel.querySelector('.tv-chip');
        if (chip && chip.scrollWidth > chip.clientWidth) fora.push(`${nome}: chip cortado`);
        if (!chip && cel.scrollWidth > cel.clientWidth) fora.push(`${nome}: texto cortado`);
      }
    }
    return fora;
  });
}

/** The frequency chips of a box: whole, apart by at least 2 pixels, and clear of its scroll bar. */
function medirChips(caixa, seletor) {
  return caixa.evaluate((el, sel) => {
    const fora = [];
    const chips = [...el.querySelectorAll(sel)];
    const rolagem = el.querySelector('.tab-freq-chips');
    const fundo = rolagem ? rolagem.getBoundingClientRect().top + rolagem.clientTop + rolagem.clientHeight : Infinity;
    chips.forEach((c, i) => {
      const r = c.getBoundingClientRect();
      if (c.scrollWidth > c.clientWidth) fora.push(`${c.textContent} cortado`);
      if (i > 0 && r.left - chips[i - 1].getBoundingClientRect().right < 2) fora.push(`${c.textContent} colado ao anterior`);
      if (r.bottom > fundo + 0.5) fora.push(`${c.textContent} sob a barra de rolagem`);
    });
    return { fora, n: chips.length };
  }, seletor);
}

test('C(64,32,1,1) em sequência, contagens de seis dígitos e o painel Dados com o fechamento total de C(64,32)', async () => {
  const p = { v: 64, k: 32, t: 1, m: 1 };
  const storage = registro([{ nome: 'Largo', p }]);
  await journey(browser, 'tamanhos-largo', { storage }, async ({ host, page, errors }) => {
    const linhas = [todosOsSubconjuntos(32, 32)[0], todosOsSubconjuntos(32, 32)[0].split(' ').map((x) => String(Number(x) + 32)).join(' ')];
    const caminho = escreverRoda(host, 'largo.txt', linhas);
    await loadPage(page, host);
    await importarRoda(host, caminho, p);
    const falhas = [];
    for (const [w, h] of [TAMANHOS[0], TAMANHOS[2]]) {
      await page.setViewportSize({ width: w, height: h });
      for (const tema of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: tema });
        await waitUntil(async () => (await page.getAttribute('html', 'data-theme')) === tema, `o tema ${tema}`);
        // Dados: every label on one line, every figure whole in its place.
        const dados = await page.locator('.painel-dados').evaluate((el) => {
          const fora = [];
          // The lines its text takes (an icon beside the text is no line of its own).
          const linhas = (e) => {
            const tops = new Set();
            const w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
            for (let n = w.nextNode(); n; n = w.nextNode()) {
              if (!n.textContent.trim()) continue;
              const r = document.createRange();
              r.selectNodeContents(n);
              for (const x of r.getClientRects()) tops.add(Math.round(x.top));
            }
            return tops.size;
          };
          for (const dt of el.querySelectorAll('.dados-linhas dt')) if (linhas(dt) > 1) fora.push(`"${dt.textContent.trim()}" em ${linhas(dt)} linhas`);
          const painel = el.getBoundingClientRect();
          for (const dd of el.querySelectorAll('.dados-linhas dd')) {
            const r = dd.getBoundingClientRect();
            if (dd.scrollWidth > dd.clientWidth + 0.5 || r.right > painel.right) fora.push(`"${dd.textContent}" cortado`);
            if (linhas(dd) > 1) fora.push(`"${dd.textContent}" em ${linhas(dd)} linhas`);
          }
          return fora;
        });
        falhas.push(...dados.map((f) => `${w}x${h} ${tema}: ${f}`));
        await screenshot(page, `tamanhos-dados-64-${w}x${h}-${tema === 'light' ? 'claro' : 'escuro'}`);
      }
      await page.emulateMedia({ colorScheme: 'light' });
      await abrirTabela(page, 2);
      const t = tabela(page);
      await t.locator('.tab-freq-faixa').waitFor();
      falhas.push(...(await medirSequencia(t)).map((f) => `${w}x${h} início: ${f}`));
      // Scrolled to its end, the middle columns still never lie under a sticky column.
      await t.evaluate((el) => {
        for (const e of el.querySelectorAll('.tv-rolagem, .tv-vista')) e.scrollLeft = e.scrollWidth;
      });
      await page.waitForTimeout(0);
      await waitUntil(async () => (await t.locator('.tv-cab .tv-cel').last().evaluate((e) => {
        const r = e.getBoundingClientRect();
        const dir = e.closest('.tv-cab').querySelector('.tv-dir').getBoundingClientRect();
        return r.right <= dir.left + 0.5;
      })), 'a 32ª coluna à vista');
      falhas.push(...(await medirSequencia(t)).map((f) => `${w}x${h} fim: ${f}`));
      await screenshot(page, `tamanhos-tabela-64-32-${w}x${h}`);
      await page.emulateMedia({ colorScheme: 'dark' });
      await waitUntil(async () => (await page.getAttribute('html', 'data-theme')) === 'dark', 'o tema escuro');
      await screenshot(page, `tamanhos-tabela-64-32-${w}x${h}-escuro`);
      await page.emulateMedia({ colorScheme: 'light' });
      await fecharTabela(page);
    }
    assert.deepEqual(falhas, []);
    assert.deepEqual(errors, []);
  });
});
