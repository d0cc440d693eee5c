import { describe, expect, test } from 'vitest';
import {
  cabecalhoMenu,
  clicarLinha,
  faixaVisivel,
  interpretarIrPara,
  larguraOrdinal,
  layoutTabela,
  pxLayout,
  lerDezena,
  limparSorteio,
  linhasFaixa,
  lugaresVolante,
  moverCursor,
  numerosSorteio,
  ordemVolante,
  paginasFaltando,
  resumoAcertos,
  scrollCentrado,
  scrollVisivel,
  selecionarPremiados,
  selecionarTudo,
  textoNavegacao,
  escapeIrPara,
  type Lista,
  type Movimento,
  type Selecao,
} from '../src/tabela/logica';
import { chaveRoda } from '../src/componentes/dialogos/DialogoTabela';
import { fmtContagem } from '../src/formato';
import { snap } from './fixtures';

describe('go-to text', () => {
  test.each<[string, number, ReturnType<typeof interpretarIrPara>]>([
    ['2500', 3000, { tipo: 'linha', linha: 2500 }],
    [' 2.500 ', 3000, { tipo: 'linha', linha: 2500 }],
    ['1', 1, { tipo: 'linha', linha: 1 }],
    ['0', 3000, { tipo: 'erro', msg: 'Linha de 1 a 3.000.' }],
    ['3001', 3000, { tipo: 'erro', msg: 'Linha de 1 a 3.000.' }],
    ['99999999999999999999999', 10, { tipo: 'erro', msg: 'Linha de 1 a 10.' }],
    ['#1240', 10, { tipo: 'ordinal', ordinal: 1240, texto: '1240' }],
    ['#1.240', 10, { tipo: 'ordinal', ordinal: 1240, texto: '1240' }],
    // Past 2^53 the ordinal stays exact: a double would make ...993 into ...992.
    ['#9007199254740993', 10, { tipo: 'ordinal', ordinal: 9007199254740993n, texto: '9007199254740993' }],
    ['#1832624140942590534', 10, { tipo: 'ordinal', ordinal: 1832624140942590534n, texto: '1832624140942590534' }],
    ['#18446744073709551615', 10, { tipo: 'ordinal', ordinal: 18446744073709551615n, texto: '18446744073709551615' }],
    ['#18446744073709551616', 10, { tipo: 'erro', msg: 'O ordinal #18.446.744.073.709.551.616 não está neste fechamento.' }],
    ['', 10, { tipo: 'erro', msg: 'Digite um número de linha (2500) ou um ordinal (#1240).' }],
    ['#', 10, { tipo: 'erro', msg: 'Digite um número de linha (2500) ou um ordinal (#1240).' }],
    ['12a', 10, { tipo: 'erro', msg: 'Digite um número de linha (2500) ou um ordinal (#1240).' }],
    ['-3', 10, { tipo: 'erro', msg: 'Digite um número de linha (2500) ou um ordinal (#1240).' }],
    ['# 12', 10, { tipo: 'erro', msg: 'Digite um número de linha (2500) ou um ordinal (#1240).' }],
  ])('%j (wheel of %i)', (texto, n, r) => expect(interpretarIrPara(texto, n)).toEqual(r));
});

const sel = (cursor: number, ancora: number, linhas: number[]): Selecao => ({ cursor, ancora, sel: new Set(linhas) });
const todas: Lista = { n: 20, filtro: null };
const filtradas: Lista = { n: 20, filtro: [2, 5, 9, 14] };
const linhasDe = (s: Selecao) => [...s.sel].sort((a, b) => a - b);

describe('selection by pointer', () => {
  test.each<[string, Selecao, Lista, number, { shift: boolean; ctrl: boolean }, [number, number, number[]]]>([
    ['plain click selects alone', sel(3, 3, [3, 4]), todas, 7, { shift: false, ctrl: false }, [7, 7, [7]]],
    ['shift extends from the anchor', sel(10, 10, [10]), todas, 13, { shift: true, ctrl: false }, [13, 10, [10, 11, 12, 13]]],
    ['shift upwards', sel(10, 10, [10]), todas, 8, { shift: true, ctrl: false }, [8, 10, [8, 9, 10]]],
    ['ctrl adds and moves the anchor', sel(3, 3, [3]), todas, 6, { shift: false, ctrl: true }, [6, 6, [3, 6]]],
    ['ctrl removes', sel(6, 6, [3, 6]), todas, 3, { shift: false, ctrl: true }, [3, 3, [6]]],
    ['filtered shift from a hidden anchor starts at the first shown row', sel(4, 4, [4]), filtradas, 9, { shift: true, ctrl: false }, [9, 4, [2, 5, 9]]],
    ['filtered shift between shown rows', sel(5, 5, [5]), filtradas, 14, { shift: true, ctrl: false }, [14, 5, [5, 9, 14]]],
  ])('%s', (_n, antes, lista, linha, mod, [cursor, ancora, linhas]) => {
    const r = clicarLinha(antes, lista, linha, mod);
    expect([r.cursor, r.ancora, linhasDe(r)]).toEqual([cursor, ancora, linhas]);
  });
});

describe('selection by keys', () => {
  test.each<[string, Selecao, Lista, Movimento, boolean, [number, number, number[]]]>([
    ['Shift+Down from 10 selects 10 and 11', sel(10, 10, [10]), todas, 'baixo', true, [11, 10, [10, 11]]],
    ['then Down selects 12 alone', sel(11, 10, [10, 11]), todas, 'baixo', false, [12, 12, [12]]],
    ['Up at the top stays', sel(1, 1, [1]), todas, 'cima', false, [1, 1, [1]]],
    ['Down at the end stays', sel(20, 20, [20]), todas, 'baixo', false, [20, 20, [20]]],
    ['Page Down by a page', sel(3, 3, [3]), todas, 'pgBaixo', false, [8, 8, [8]]],
    ['Page Down clamps', sel(18, 18, [18]), todas, 'pgBaixo', false, [20, 20, [20]]],
    ['Page Up clamps', sel(3, 3, [3]), todas, 'pgCima', false, [1, 1, [1]]],
    ['Shift+End', sel(17, 17, [17]), todas, 'fim', true, [20, 17, [17, 18, 19, 20]]],
    ['Home', sel(17, 17, [17]), todas, 'inicio', false, [1, 1, [1]]],
    ['filtered Down steps to the next shown row', sel(5, 5, [5]), filtradas, 'baixo', false, [9, 9, [9]]],
    ['filtered, cursor not shown: from the top', sel(7, 7, [7]), filtradas, 'baixo', false, [2, 2, [2]]],
  ])('%s', (_n, antes, lista, mov, shift, [cursor, ancora, linhas]) => {
    const r = moverCursor(antes, lista, mov, shift, 5);
    expect([r.cursor, r.ancora, linhasDe(r)]).toEqual([cursor, ancora, linhas]);
  });

  test('nothing happens without shown rows', () => {
    const s0 = sel(1, 1, []);
    expect(moverCursor(s0, { n: 0, filtro: null }, 'baixo', false, 5)).toBe(s0);
    expect(selecionarTudo(s0, { n: 3, filtro: [] })).toBe(s0);
  });

  test('select all takes every shown row', () => {
    expect(linhasDe(selecionarTudo(sel(1, 1, []), filtradas))).toEqual([2, 5, 9, 14]);
    expect(selecionarTudo(sel(1, 1, []), { n: 319770, filtro: null }).sel.size).toBe(319770);
  });

  test.each<[number, number[], [number, number, number[]] | null]>([
    [5, [2, 7, 9], [7, 7, [2, 7, 9]]],
    [9, [2, 7, 9], [2, 2, [2, 7, 9]]],
    [1, [], null],
  ])('prize winners from cursor %i', (cursor, linhas, esperado) => {
    const r = selecionarPremiados(cursor, linhas);
    expect(r && [r.cursor, r.ancora, linhasDe(r)]).toEqual(esperado);
  });
});

describe('hits summary', () => {
  test('lines from k down to 0, shares with a decimal comma, the best in bold', () => {
    const r = resumoAcertos(3, [10, 25, 12, 3], 3);
    expect(r.n).toBe(50n);
    expect(r.linhas.map((l) => [l.rotulo, l.quantidade, l.pct, l.fracao, l.melhor])).toEqual([
      ['3 acertos', 3, '6,00%', 3 / 25, true],
      ['2 acertos', 12, '24,00%', 12 / 25, false],
      ['1 acerto', 25, '50,00%', 1, false],
      ['0 acertos', 10, '20,00%', 10 / 25, false],
    ]);
  });
  test('thirds round to two places', () => {
    expect(resumoAcertos(1, [2, 1], 1).linhas.map((l) => l.pct)).toEqual(['33,33%', '66,67%']);
  });
  test('no games: 0,00 and bars of nothing', () => {
    const r = resumoAcertos(0, [0, 0, 0], 2);
    expect(r.linhas.map((l) => [l.pct, l.fracao])).toEqual([
      ['0,00%', 0],
      ['0,00%', 0],
      ['0,00%', 0],
    ]);
  });
  test('counts past 2^53 stay exact', () => {
    const r = resumoAcertos(1, [9007199254740993n, 1], 1);
    expect(r.n).toBe(9007199254740994n);
  });
});

describe('draw numbers', () => {
  test.each<[string, number, number, number[]]>([
    ['05 10 15', 60, 6, [5, 10, 15]],
    ['1,2;3.4-5', 60, 6, [1, 2, 3, 4, 5]],
    ['7 7 8 0 61 99 9', 60, 6, [7, 8, 9]],
    ['1 2 3 4 5 6 7 8', 60, 6, [1, 2, 3, 4, 5, 6]],
    ['12 3', 15, 5, [12, 3]],
    ['', 15, 5, []],
  ])('%j (v %i, m %i)', (t, v, m, r) => expect(numerosSorteio(t, v, m)).toEqual(r));
  test('typing keeps digits and separators only', () => expect(limparSorteio('1a, 2;b 3.4-5x')).toBe('1, 2; 3.4-5'));
  test.each<[string, number, string, number | null]>([
    ['6a', 60, '6', 6],
    ['123', 60, '12', 12],
    ['0', 60, '0', null],
    ['61', 60, '61', null],
    ['', 60, '', null],
  ])('Dezena %j', (t, v, texto, q) => expect(lerDezena(t, v)).toEqual({ texto, q }));
});

describe('view and pages', () => {
  test.each<[number, number, number, [number, number]]>([
    [0, 460, 319770, [0, 36]],
    [23 * 1000, 460, 319770, [992, 1028]],
    [23 * 319760, 460, 319770, [319752, 319770]],
    [0, 460, 5, [0, 5]],
    [0, 460, 0, [0, 0]],
  ])('scroll %i, height %i, %i rows', (top, h, n, r) => expect(faixaVisivel(top, h, n)).toEqual(r));

  test('only the missing pages that overlap the range are asked', () => {
    expect(paginasFaltando(180, 230, new Set())).toEqual([0, 1]);
    expect(paginasFaltando(180, 230, new Set([0]))).toEqual([1]);
    expect(paginasFaltando(992, 1028, new Set())).toEqual([4, 5]);
    expect(paginasFaltando(10, 10, new Set())).toEqual([]);
  });

  test('centring and keeping in view', () => {
    expect(scrollCentrado(0, 400)).toBe(0);
    expect(scrollCentrado(1000, 400)).toBe(1000 * 23 - 200 + 23);
    expect(scrollVisivel(10, 0, 400)).toBe(null);
    expect(scrollVisivel(20, 0, 400)).toBe(20 * 23 + 4 + 23 - 400);
    expect(scrollVisivel(5, 1000, 400)).toBe(5 * 23 + 4);
  });

  test('mark strip: one pixel row for many rows, never one element a row', () => {
    const px = linhasFaixa([1, 2, 3, 319770], 319770, 100);
    expect(px.length).toBe(100);
    expect([...px].reduce((a, b) => a + b, 0)).toBe(2);
    expect(px[0]).toBe(1);
    expect(px[99]).toBe(1);
  });

  test.each<[number, number, number, 'grid' | 'seq', Partial<ReturnType<typeof layoutTabela>>]>([
    [960, 15, 6, 'grid', { larga: true, celula: 30, chip: 28, gap: 4, alturaChip: 19 }],
    [960, 25, 15, 'grid', { larga: false, estreita: true, celula: 27, chip: 26, gap: 2 }],
    [920, 22, 15, 'grid', { larga: true, celula: 28, chip: 26, gap: 4 }],
    [960, 60, 6, 'grid', { larga: false, estreita: true, celula: 22, chip: 21, gap: 2, alturaChip: 17, fonteCabecalho: 9 }],
    [960, 60, 6, 'seq', { larga: false, estreita: false, celula: 30, chip: 28, gap: 4, rolante: false }],
    // Beside the ordinals of C(64,k): 20 cells of 30 need 684 of 685 pixels; 21 do not fit and
    // take narrow cells; 32 do not fit even narrow and scroll, 27 whole columns in view.
    [958, 64, 20, 'seq', { estreita: false, celula: 30, gap: 4, rolante: false }],
    [958, 64, 21, 'seq', { estreita: true, celula: 27, chip: 26, gap: 2, alturaChip: 17, rolante: false }],
    [958, 64, 32, 'seq', { estreita: true, celula: 22, chip: 21, gap: 2, rolante: true, visiveis: 27, meio: 27 * 22 + 26 * 2 }],
  ])('geometry W %i v %i k %i %s', (W, v, k, l, r) => expect(layoutTabela(W, v, k, l)).toMatchObject(r));

  // The widest ordinal of games of k among v is C(v,k): "#" and its grouped digits.
  test.each<[number, number, string]>([
    [22, 8, '#319.770'],
    [64, 6, '#74.974.368'],
    [64, 32, '#1.832.624.140.942.590.534'],
  ])('right column of v %i k %i holds %s beside the hits badge, within the width', (v, k, maior) => {
    expect(larguraOrdinal(v, k)).toBeGreaterThanOrEqual(maior.length * 6);
    for (const W of [960, 1872]) {
      for (const l of ['grid', 'seq'] as const) {
        const g = layoutTabela(W, v, k, l);
        expect(g.direita - 14 - 24 - 8).toBeGreaterThanOrEqual(g.ordinal);
        const colunas = l === 'grid' ? v : k;
        // A grid that layout_for would accept (room for 22 pixels a number) fits beside it.
        if (l === 'grid' && pxLayout(W, v, k) >= 22 * v) expect(60 + colunas * g.celula + (colunas + 1) * g.gap + g.direita).toBeLessThanOrEqual(W - 6);
        // The sequence always fits: all k cells, or its scrolling middle of whole columns.
        if (l === 'seq') {
          const meio = g.rolante ? g.meio : k * g.celula + (k - 1) * g.gap;
          expect(60 + g.gap + meio + g.gap + g.direita).toBeLessThanOrEqual(W - 6);
          expect(g.rolante ? g.visiveis < k && g.meio === g.visiveis * g.celula + (g.visiveis - 1) * g.gap : g.visiveis === k).toBe(true);
        }
      }
    }
  });
});

describe('texts', () => {
  test.each<[number[], string]>([
    [[], 'Nenhum jogo selecionado'],
    [[1240], '1 jogo selecionado · linha 1.240'],
    [[9, 3, 2000], '3 jogos selecionados · linhas 3 a 2.000'],
  ])('menu head %j', (linhas, t) => expect(cabecalhoMenu(new Set(linhas))).toBe(t));

  test.each<[number | null, number[], number, string]>([
    [null, [], 1, 'nenhuma dezena destacada'],
    [7, [2, 5, 9], 5, '3 jogos contêm 07 · destacado 2 de 3'],
    [7, [2, 5, 9], 4, '3 jogos contêm 07 · destacado · de 3'],
    [7, [5], 5, '1 jogo contém 07 · destacado 1 de 1'],
  ])('navigation q %s', (q, d, c, t) => expect(textoNavegacao(q, d, c)).toBe(t));

  test.each<[number, string]>([
    [0, '0 jogos'],
    [1, '1 jogo'],
    [2, '2 jogos'],
    [1234, '1.234 jogos'],
  ])('count %s', (n, t) => expect(fmtContagem(n, 'jogo', 'jogos')).toBe(t));

  test.each<[string, boolean, 'limpar' | 'fechar']>([
    ['', false, 'fechar'],
    ['12', false, 'limpar'],
    ['', true, 'limpar'],
    ['#5', true, 'limpar'],
  ])('Escape in the go-to field with %j (table %s): %s', (texto, tabela, r) => expect(escapeIrPara(texto, tabela)).toBe(r));

  test('number picker: 00 last, places in ascending order with 0 as 100', () => {
    expect(ordemVolante(0, 12)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0]);
    expect([...lugaresVolante([0, 40, 7]).entries()]).toEqual([
      [7, 1],
      [40, 2],
      [0, 3],
    ]);
  });
});

describe('wheel key', () => {
  test('a restore of the same size changes the key through the generation', () => {
    const a = snap({ wheel_len: 300, marked_len: 300, wheel_gen: 4 });
    const b = snap({ wheel_len: 300, marked_len: 300, wheel_gen: 5 });
    expect(chaveRoda(a)).not.toBe(chaveRoda(b));
    expect(chaveRoda(a)).toBe(chaveRoda(snap({ wheel_len: 300, marked_len: 300, wheel_gen: 4 })));
    expect(chaveRoda(null)).toBe('');
  });
});
