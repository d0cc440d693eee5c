import { expect, test } from 'vitest';
import { linhasAcertos, progressoAcertos } from '../src/acertos';

test.each([
  ['antes do primeiro progresso: 0 e as formações da prévia', null, 200, { done: 0, total: 200, p: 0 }],
  ['arredonda para baixo', [199, 200] as [number, number], 0, { done: 199, total: 200, p: 99 }],
  ['total zero', [0, 0] as [number, number], 0, { done: 0, total: 0, p: 0 }],
])('progresso: %s', (_n, prog, f, esperado) => expect(progressoAcertos(prog, f)).toEqual(esperado));

test('linhas do maior acerto ao zero, cor pela garantia t = 4', () => {
  const l = linhasAcertos({ dist: [0, 1, 2, 10, 20, 7], formations: 40, games: 9, guarantee_ok: false, message: 'm' }, 4);
  expect(l.map((x) => x.rotulo)).toEqual(['5 acertos', '4 acertos', '3 acertos', '2 acertos', '1 acerto', '0 acertos']);
  expect(l.map((x) => x.garantido)).toEqual([true, true, false, false, false, false]);
  expect(l.map((x) => x.parte)).toEqual(['17,50%', '50,00%', '25,00%', '5,00%', '2,50%', '0,00%']);
  expect(l[1].fracao).toBe(1);
  expect(l[0].fracao).toBeCloseTo(0.35);
});

test('sem contagens: barras vazias, sem divisão por zero', () => {
  const l = linhasAcertos({ dist: [0, 0], formations: 0, games: 0, guarantee_ok: true, message: '' }, 1);
  expect(l.map((x) => [x.fracao, x.parte])).toEqual([[0, '0,00%'], [0, '0,00%']]);
});
