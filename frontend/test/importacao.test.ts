import { describe, expect, test } from 'vitest';
import {
  entraNestaAba,
  filtrarCampo,
  mensagemImportar,
  nomeDaMatriz,
  paramsIniciaisMatriz,
  podeImportar,
} from '../src/importacao';
import type { MatrizInfo, Preview } from '../src/tipos';

const info = (x: Partial<MatrizInfo>): MatrizInfo => ({ jogos: 10, k: 6, maior: 20, repetidos: 0, cabecalho: null, ...x });

describe('parâmetros iniciais', () => {
  test.each([
    ['cabeçalho que cabe', info({ k: 15, maior: 25, cabecalho: { v: 25, k: 15, t: 14, m: 15 } }), null, { v: 25, k: 15, t: 14, m: 15 }],
    ['sem cabeçalho, aba não cabe', info({ k: 10, maior: 30 }), { v: 15, k: 6, t: 4, m: 5 }, { v: 30, k: 10, t: 8, m: 10 }],
    ['sem cabeçalho, aba cabe', info({ k: 10, maior: 30 }), { v: 40, k: 10, t: 5, m: 6 }, { v: 40, k: 10, t: 5, m: 6 }],
    ['cabeçalho com v pequeno demais: a aba', info({ k: 6, maior: 20, cabecalho: { v: 18, k: 6, t: 4, m: 5 } }), { v: 20, k: 6, t: 3, m: 3 }, { v: 20, k: 6, t: 3, m: 3 }],
    ['cabeçalho com outro k: feito do arquivo', info({ k: 6, maior: 20, cabecalho: { v: 25, k: 7, t: 4, m: 5 } }), null, { v: 20, k: 6, t: 4, m: 6 }],
    ['k pequeno: t pelo menos 1, m até maior-1', info({ k: 2, maior: 2 }), null, { v: 2, k: 2, t: 1, m: 1 }],
  ])('%s', (_n, i, atual, esperado) => expect(paramsIniciaisMatriz(i, atual)).toEqual(esperado));
});

test.each([
  ['minha.matriz.txt em qualquer pasta', '/home/u/Documentos/minha.matriz.txt', 'minha.matriz'],
  ['sem extensão', '/tmp/matriz', 'matriz'],
  ['começa com ponto', '/tmp/.oculta', '.oculta'],
  ['barra invertida', 'C:\\x\\y.dat', 'y'],
])('nome da aba: %s', (_n, c, nome) => expect(nomeDaMatriz(c)).toBe(nome));

test('campos: só dois dígitos', () => {
  expect(filtrarCampo('a1b23')).toBe('12');
  expect(filtrarCampo('')).toBe('');
});

describe('linha de mensagem', () => {
  const prev = (x: Partial<Preview>): Preview => ({
    valid: true,
    error: null,
    formations: 100,
    full_wheel: 10,
    lower_bound: 1,
    lower_bound_is_schonheim: true,
    memory_bytes: 1000,
    sentence: 'frase',
    ...x,
  });
  const i = info({ maior: 25 });
  test.each([
    ['campo vazio', { v: '', t: '4', m: '5' }, null, '', { erro: true, texto: 'Preencha os três campos.' }],
    ['dezenas abaixo do maior', { v: '24', t: '4', m: '5' }, prev({}), '', { erro: true, texto: 'O arquivo usa a dezena 25: Dezenas precisa ser pelo menos 25.' }],
    ['erro da prévia', { v: '25', t: '9', m: '5' }, prev({ valid: false, error: 'Garantia grande.' }), 'x', { erro: true, texto: 'Garantia grande.' }],
    ['erro da conferência', { v: '25', t: '4', m: '5' }, prev({}), 'Não garante.', { erro: true, texto: 'Não garante.' }],
    ['a frase', { v: '25', t: '4', m: '5' }, prev({}), '', { erro: false, texto: 'A matriz precisa garantir: frase.' }],
    ['antes da prévia', { v: '25', t: '4', m: '5' }, null, '', { erro: false, texto: '' }],
  ])('%s', (_n, c, p, e, esperado) => expect(mensagemImportar(c, i, p, e)).toEqual(esperado));

  test.each([
    ['tudo certo', { v: '25', t: '4', m: '5' }, prev({}), false, true],
    ['conferindo', { v: '25', t: '4', m: '5' }, prev({}), true, false],
    ['prévia inválida', { v: '25', t: '4', m: '5' }, prev({ valid: false }), false, false],
    ['sem prévia', { v: '25', t: '4', m: '5' }, null, false, false],
    ['abaixo do maior', { v: '2', t: '4', m: '5' }, prev({}), false, false],
  ])('Importar: %s', (_n, c, p, conf, pode) => expect(podeImportar(c, i, p, conf)).toBe(pode));
});

test.each([
  ['vazia e parada', { running: false, wheel_len: 0, marked_len: 0 }, true],
  ['com fechamento', { running: false, wheel_len: 3, marked_len: 0 }, false],
  ['com marcado', { running: false, wheel_len: 0, marked_len: 2n }, false],
  ['rodando', { running: true, wheel_len: 0, marked_len: 0 }, false],
  ['sem snapshot', null, false],
])('entra nesta aba: %s', (_n, snap, sim) => expect(entraNestaAba(snap)).toBe(sim));
