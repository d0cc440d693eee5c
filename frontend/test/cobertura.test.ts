import { describe, expect, test } from 'vitest';
import { caixaCoberta, type Caixa } from '../src/cobertura';

const caixa = (left: number, top: number, right: number, bottom: number): Caixa => ({ left, top, right, bottom });
// The "Sistema" panel of the main view, and the frames of dialogs around it.
const painel = caixa(420, 530, 675, 850);

describe('uma parte da página escondida pelos quadros dos diálogos', () => {
  test.each([
    ['sem diálogo', [], false],
    ['a tabela, que cobre o painel todo', [caixa(321, 137, 1279, 863)], true],
    ['um quadro do tamanho exato do painel', [painel], true],
    ['um diálogo pequeno ao lado', [caixa(700, 300, 1100, 600)], false],
    ['um diálogo que cobre só a metade de cima', [caixa(300, 100, 1300, 700)], false],
    ['um diálogo que deixa um pixel da esquerda', [caixa(421, 100, 1300, 900)], false],
    ['um diálogo que deixa um pixel de baixo', [caixa(300, 100, 1300, 849)], false],
    ['dois quadros que só juntos cobrem', [caixa(300, 100, 550, 900), caixa(549, 100, 1300, 900)], false],
    ['um pequeno e um grande por cima', [caixa(700, 300, 1100, 600), caixa(0, 0, 1600, 1000)], true],
  ] as [string, Caixa[], boolean][])('%s', (_, quadros, coberta) => {
    expect(caixaCoberta(painel, quadros)).toBe(coberta);
  });

  test.each([
    ['sem largura', caixa(420, 530, 420, 850)],
    ['sem altura', caixa(420, 530, 675, 530)],
    ['nunca desenhada', caixa(0, 0, 0, 0)],
  ])('uma parte %s nunca conta como escondida', (_, parte) => {
    expect(caixaCoberta(parte, [caixa(0, 0, 1600, 1000)])).toBe(false);
  });
});
