import { describe, expect, test } from 'vitest';
import {
  fmtC,
  fmtContagem,
  fmtDecimal,
  fmtDezena,
  fmtDuracao,
  fmtDuracaoMs,
  fmtLimite,
  fmtNumero,
  fmtParams,
  fmtTamanho,
  parseLimite,
  plural,
} from '../src/formato';

describe('fmtNumero', () => {
  test.each<[Parameters<typeof fmtNumero>[0], string]>([
    [0, '0'],
    [7, '7'],
    [999, '999'],
    [1000, '1.000'],
    [1234567, '1.234.567'],
    [-1234, '-1.234'],
    [12.5, '12,5'],
    [0.1234, '0,123'],
    [1234.5, '1.234,5'],
    [2 ** 53, '9.007.199.254.740.992'],
    [1832624140942590534n, '1.832.624.140.942.590.534'],
    [340282366920938463463374607431768211455n, '340.282.366.920.938.463.463.374.607.431.768.211.455'],
    ['18446744073709551615', '18.446.744.073.709.551.615'],
    [null, '-'],
    [Number.NaN, '-'],
  ])('%s -> %s', (n, texto) => expect(fmtNumero(n)).toBe(texto));
});

describe('fmtDecimal', () => {
  test.each<[number, number, string]>([
    [12.345, 1, '12,3'],
    [0.9999, 3, '1,000'],
    [1536.25, 2, '1.536,25'],
    [-0.04, 1, '0,0'],
    [-2.5, 1, '-2,5'],
    [3, 0, '3'],
  ])('%s com %s casas -> %s', (n, casas, texto) => expect(fmtDecimal(n, casas)).toBe(texto));
});

describe('fmtDezena', () => {
  test.each([
    [1, '01'],
    [7, '07'],
    [60, '60'],
    [0, '00'],
  ])('%s -> %s', (n, t) => expect(fmtDezena(n)).toBe(t));
});

describe('fmtDuracao', () => {
  test.each<[number | bigint, string]>([
    [0, '0:00'],
    [5.9, '0:05'],
    [59, '0:59'],
    [60, '1:00'],
    [754, '12:34'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3661, '1:01:01'],
    [90061, '25:01:01'],
    [-5, '0:00'],
    [36000000000000000000n, '10000000000000000:00:00'],
  ])('%s s -> %s', (s, t) => expect(fmtDuracao(s)).toBe(t));

  test.each<[number | bigint, string]>([
    [999, '0:00'],
    [61500, '1:01'],
    [3600000n, '1:00:00'],
  ])('%s ms -> %s', (ms, t) => expect(fmtDuracaoMs(ms)).toBe(t));
});

describe('fmtLimite', () => {
  test.each<[number | bigint, string]>([
    [0, '0 s'],
    [30, '30 s'],
    [59, '59 s'],
    [60, '1 min'],
    [300, '5 min'],
    [90, '1:30'],
    [3600, '60 min'],
    [3601, '1:00:01'],
    [18446744073709551615n, '5124095576030431:00:15'],
  ])('%s -> %s', (s, t) => expect(fmtLimite(s)).toBe(t));
});

describe('parseLimite', () => {
  test.each<[string, number | null]>([
    ['30', 30],
    ['  45  ', 45],
    ['45s', 45],
    ['45 s', 45],
    ['45 S', 45],
    ['45seg', 45],
    ['45   seg', 45],
    ['2min', 120],
    ['2 MIN', 120],
    ['1:30', 90],
    ['10:05', 605],
    ['0:59', 59],
    ['0', 0],
    ['1:60', null],
    ['1:5', null],
    [':30', null],
    ['1.5', null],
    ['-5', null],
    ['5 h', null],
    ['5 segundos', null],
    ['min', null],
    ['', null],
    ['5 m', null],
    ['99999999999999999999', null],
  ])('%j -> %s', (texto, s) => expect(parseLimite(texto)).toBe(s));
});

describe('fmtTamanho', () => {
  test.each<[number | bigint, string]>([
    [0, '≈ 0 B'],
    [1023, '≈ 1023 B'],
    [1024, '≈ 1 KB'],
    [1536, '≈ 2 KB'],
    [1048575, '≈ 1024 KB'],
    [1048576, '≈ 1 MB'],
    [1610612736, '≈ 2 GB'],
    [5n * 1073741824n, '≈ 5 GB'],
  ])('%s -> %s', (b, t) => expect(fmtTamanho(b)).toBe(t));
});

test('fmtC e fmtParams', () => {
  expect(fmtC({ v: 15, k: 6, t: 4, m: 5 })).toBe('C(15,6,4,5)');
  expect(fmtParams({ v: 60, k: 6, t: 4, m: 6 })).toBe('60/6/4/6');
});

describe('plural e fmtContagem', () => {
  test.each([
    [0, '0 jogos'],
    [1, '1 jogo'],
    [1n, '1 jogo'],
    [2, '2 jogos'],
    [1001, '1.001 jogos'],
    [0n, '0 jogos'],
    [2n ** 64n, '18.446.744.073.709.551.616 jogos'],
  ] as const)('%s', (n, texto) => {
    expect(fmtContagem(n, 'jogo', 'jogos')).toBe(texto);
  });
  test.each([
    [1, 'dezena', 'dezenas', 'dezena'],
    [3, 'dezena', 'dezenas', 'dezenas'],
    [1, 'formação', 'formações', 'formação'],
    [4, 'formação', 'formações', 'formações'],
    [1, 'núcleo', 'núcleos', 'núcleo'],
  ] as const)('plural(%s, %s)', (n, um, varios, nome) => {
    expect(plural(n, um, varios)).toBe(nome);
  });
});
