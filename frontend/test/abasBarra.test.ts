import { describe, expect, test } from 'vitest';
import { indiceAlvo, limitarEsquerda, linhasVisiveis, nomeRenomeado, rotuloAba } from '../src/abasBarra';
import type { TabSummary } from '../src/tipos';
import { snap } from './fixtures';

describe('nomeRenomeado', () => {
  test.each([
    ['  Mega  ', 'Mega'],
    ['   ', null],
    ['', null],
    ['x'.repeat(50), 'x'.repeat(40)],
    ['ção'.repeat(20), 'ção'.repeat(13) + 'ç'],
    ['😀'.repeat(41), '😀'.repeat(40)],
  ])('%j -> %j', (texto, nome) => {
    expect(nomeRenomeado(texto)).toBe(nome);
  });
});

describe('indiceAlvo: quatro abas de 100 px', () => {
  const esq = [0, 100, 200, 300];
  const larg = [100, 100, 100, 100];
  test.each([
    ['parada', 1, 100, 1],
    ['3 px não mudam nada', 1, 103, 1],
    ['passa do centro da terceira', 1, 151, 2],
    ['não chega ao centro da terceira', 1, 149, 1],
    ['passa do centro da quarta: fica por último', 1, 251, 3],
    ['volta além do centro da primeira: fica primeira', 1, 49, 0],
    ['não passa do centro da primeira', 1, 51, 1],
    ['a última vai para a primeira', 3, 0, 0],
  ])('%s', (_n, origem, esquerda, alvo) => {
    expect(indiceAlvo(esq, larg, origem, esquerda)).toBe(alvo);
  });
  test('larguras diferentes: conta a largura da arrastada', () => {
    // tab 0 is 200 wide; moving it right by 80 puts its right edge at 280, past tab 1's centre (250)
    expect(indiceAlvo([0, 200, 300], [200, 100, 100], 0, 80)).toBe(1);
  });
  test.each([
    [-50, 0],
    [500, 300],
    [120, 120],
  ])('limitarEsquerda(%i) = %i', (x, esperado) => {
    expect(limitarEsquerda(esq, larg, 1, x)).toBe(esperado);
  });
});

const linha = (aba: number, total: number): TabSummary => ({
  aba,
  running: true,
  phase: 'Reduzindo',
  total,
  wheel_len: 0,
  exported: false,
  memory_bytes: 0,
});

test('linhasVisiveis guarda a linha de uma aba ausente por uma atualização só', () => {
  let m = linhasVisiveis(new Map(), [linha(1, 10), linha(2, 20)], [1, 2]);
  expect(m.get(2)?.linha.total).toBe(20);
  m = linhasVisiveis(m, [linha(1, 11)], [1, 2]);
  expect(m.get(1)?.linha.total).toBe(11);
  expect(m.get(2)?.linha.total).toBe(20);
  m = linhasVisiveis(m, [linha(1, 12)], [1, 2]);
  expect(m.has(2)).toBe(false);
  m = linhasVisiveis(m, [linha(1, 12), linha(2, 22)], [1, 2]);
  expect(m.get(2)?.linha.total).toBe(22);
  // a closed tab is forgotten
  m = linhasVisiveis(m, [linha(1, 12), linha(2, 22)], [1]);
  expect([...m.keys()]).toEqual([1]);
});

test('rotuloAba: a aba da frente lê o mesmo instantâneo dos cartões; as outras, o resumo', () => {
  const s = snap({ running: true, phase: 'Construindo', total: 12244 });
  expect(rotuloAba(linha(1, 11501), s)).toEqual({ rodando: true, fase: 'Construindo', total: 12244 });
  expect(rotuloAba(undefined, s)).toEqual({ rodando: true, fase: 'Construindo', total: 12244 });
  expect(rotuloAba(linha(2, 11501), null)).toEqual({ rodando: true, fase: 'Reduzindo', total: 11501 });
  expect(rotuloAba(undefined, null)).toBeNull();
});
