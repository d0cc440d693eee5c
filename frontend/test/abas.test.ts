import { describe, expect, test } from 'vitest';
import { frenteAoFechar, montarAbasAbertas, nomeNovaAba } from '../src/store/abas';
import { OPTIONS_PADRAO, PARAMS_PADRAO } from '../src/tipos';

describe('nomeNovaAba', () => {
  test.each<[string[], string]>([
    [[], 'Meu Jogo'],
    [['Meu Jogo'], 'Jogo 2'],
    [['Meu Jogo', 'Jogo 2', 'Jogo 4'], 'Jogo 3'],
    [['Jogo 2'], 'Jogo 3'],
    [['x', 'Jogo 3'], 'Jogo 2'],
  ])('%j -> %s', (nomes, nome) => expect(nomeNovaAba(nomes.map((n) => ({ nome: n })))).toBe(nome));
});

describe('frenteAoFechar', () => {
  const abas = [1, 2, 3, 4, 5].map((id) => ({ id, nome: String(id) }));
  test.each<[string, number, number[], number | null]>([
    ['C em frente: D vem', 3, [3], 4],
    ['E em frente: D vem', 5, [5], 4],
    ['A em frente: B vem', 1, [1], 2],
    ['C e D fechando: B vem (distância 1 à esquerda)', 3, [3, 4], 2],
    ['B, C e D fechando: E vem (distância 2 à direita)', 3, [2, 3, 4], 5],
    ['C, D e E fechando: B vem', 3, [3, 4, 5], 2],
    ['fechando outra aba: nada muda', 3, [1], null],
  ])('%s', (_n, ativa, fechando, esperado) => expect(frenteAoFechar(abas, ativa, fechando)).toBe(esperado));
});

describe('montarAbasAbertas', () => {
  const salva = (nome: string) => ({ nome, p: { ...PARAMS_PADRAO, v: 20 }, o: OPTIONS_PADRAO });
  test.each<[string, ReturnType<typeof salva>[], number[], number, string[], number]>([
    ['sem abas salvas: uma aba "Meu Jogo"', [], [1], 0, ['Meu Jogo'], 1],
    ['nomes salvos por posição', [salva('A'), salva('B')], [7, 8], 1, ['A', 'B'], 8],
    ['ativa além do fim: a última', [salva('A'), salva('B')], [7, 8], 9, ['A', 'B'], 8],
    ['nomes vazios', [salva(''), salva(''), salva('X')], [1, 2, 3], 0, ['Meu Jogo', 'Jogo 2', 'X'], 1],
    ['mais ids que abas salvas', [salva('A')], [4, 5], 0, ['A', 'Jogo 2'], 4],
  ])('%s', (_n, salvas, ids, ativa, nomes, frente) => {
    const r = montarAbasAbertas(salvas, ids, ativa);
    expect(r.abas.map((a) => a.nome)).toEqual(nomes);
    expect(r.abas.map((a) => a.id)).toEqual(ids);
    expect(r.frente).toBe(frente);
    expect(Object.keys(r.sessoes).map(Number)).toEqual(ids.slice(0, salvas.length));
  });
});
