import { describe, expect, test } from 'vitest';
import { CAMINHOS_ICONE } from '../src/componentes/Icone';
import { posicaoMenu } from '../src/componentes/MenuContexto';
import { posicaoSubMenu } from '../src/componentes/SubMenu';

describe('posicaoMenu: a caixa fica 8 px dentro da janela', () => {
  test.each([
    ['cabe no ponteiro', 100, 100, 248, 200, { left: 100, top: 100 }],
    ['passa à direita: vai para a esquerda', 1100, 100, 248, 200, { left: 1280 - 8 - 248, top: 100 }],
    ['passa embaixo: sobe', 100, 700, 248, 200, { left: 100, top: 800 - 8 - 200 }],
    ['maior que a janela: encosta no topo', 100, 100, 248, 900, { left: 100, top: 8 }],
  ])('%s', (_n, x, y, l, a, esperado) => {
    expect(posicaoMenu(x, y, l, a, 1280, 800)).toEqual(esperado);
  });
});

describe('posicaoSubMenu', () => {
  const item = { left: 300, right: 548, top: 200 };
  test.each([
    ['à direita, 3 px do item e 10 px acima', item, 150, { left: 551, top: 190, maxHeight: 784 }],
    ['sobe pelo que passaria do fundo', { ...item, top: 700 }, 150, { left: 551, top: 800 - 8 - 150, maxHeight: 784 }],
    ['mais alto que a janela: rola na altura da janela menos 16', item, 2000, { left: 551, top: 8, maxHeight: 784 }],
    ['sem espaço à direita: abre à esquerda', { left: 1000, right: 1248, top: 200 }, 150, { left: 1000 - 3 - 212, top: 190, maxHeight: 784 }],
  ])('%s', (_n, it, altura, esperado) => {
    expect(posicaoSubMenu(it, 212, altura, 1280, 800)).toEqual(esperado);
  });
});

test('o conjunto de ícones tem todos os nomes usados pela página, um caminho cada', () => {
  const nomes =
    'play flame stop cont table hits exp mark rest clear par swap opt keys info alert check copy search cut paste undo redo selAll folder chevR chevL chevU chevD x plus pencil volante bars sun moon'.split(
      ' ',
    );
  for (const n of nomes) {
    const d = (CAMINHOS_ICONE as Record<string, string>)[n];
    expect(d, n).toMatch(/^M[-\d. ,MLHVCSQTAZmlhvcsqtaz]+$/);
  }
});

import { itensCampo } from '../src/componentes/MenuTexto';

describe('menu de campo de texto', () => {
  const nada = () => {};
  const run = { desfazer: nada, refazer: nada, recortar: nada, copiar: nada, colar: nada, tudo: nada };
  const ver = (f: Parameters<typeof itensCampo>[0]) =>
    itensCampo(f, run).map((e) => (e === 'separador' ? '-' : `${e.rotulo}${e.desabilitado ? '(x)' : ''}`));
  test.each([
    ['editável com seleção', { editavel: true, temSelecao: true, senha: false, vazio: false }, ['Desfazer', 'Refazer', '-', 'Recortar', 'Copiar', 'Colar', '-', 'Selecionar tudo']],
    ['editável sem seleção', { editavel: true, temSelecao: false, senha: false, vazio: false }, ['Desfazer', 'Refazer', '-', 'Recortar(x)', 'Copiar(x)', 'Colar', '-', 'Selecionar tudo']],
    ['senha com seleção: nada de copiar', { editavel: true, temSelecao: true, senha: true, vazio: false }, ['Desfazer', 'Refazer', '-', 'Recortar(x)', 'Copiar(x)', 'Colar', '-', 'Selecionar tudo']],
    ['somente leitura: Copiar e Selecionar tudo', { editavel: false, temSelecao: true, senha: false, vazio: false }, ['Copiar', '-', 'Selecionar tudo']],
    ['vazio', { editavel: true, temSelecao: false, senha: false, vazio: true }, ['Desfazer', 'Refazer', '-', 'Recortar(x)', 'Copiar(x)', 'Colar', '-', 'Selecionar tudo(x)']],
  ])('%s', (_n, f, esperado) => {
    expect(ver(f)).toEqual(esperado);
  });
});
