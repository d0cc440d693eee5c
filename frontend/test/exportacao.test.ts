import { describe, expect, test } from 'vitest';
import {
  avisoIncompleto,
  caminhoEscolhido,
  filtrarMinhasDezenas,
  filtrosSalvar,
  formatoDoCaminho,
  formatoDoFiltro,
  lerMinhasDezenas,
  perguntaSubstituir,
  podeGravar,
  previaSelecao,
  trocarExtensao,
} from '../src/exportacao';

describe('minhas dezenas', () => {
  test.each([
    ['v=6, cinco números: falta 1', '1 2 3 4 5', 6, [1, 2, 3, 4, 5], false, '5 de 6 · falta 1 dezena'],
    ['faltam várias', '7', 6, [7], false, '1 de 6 · faltam 5 dezenas'],
    ['acima de 99 listado', '01 02 03 04 05 100', 6, [1, 2, 3, 4, 5], false, 'Só de 00 a 99: 100'],
    ['00 conta como 100 e fica no fim', '00 10 20 30 40 50', 6, [10, 20, 30, 40, 50, 0], true, ''],
    ['repetidos contam uma vez', '5,5;6.7-8 9 10', 6, [5, 6, 7, 8, 9, 10], true, ''],
    ['sobra 1', '1 2 3 4 5 6 7', 6, [1, 2, 3, 4, 5, 6, 7], false, '7 de 6 · sobra 1 dezena'],
    ['sobram 2', '1 2 3 4 5 6 7 8', 6, [1, 2, 3, 4, 5, 6, 7, 8], false, '8 de 6 · sobram 2 dezenas'],
    ['fora vem antes da contagem', '1 2 3 4 5 6 123 456', 6, [1, 2, 3, 4, 5, 6], false, 'Só de 00 a 99: 123 456'],
    ['vazio', '', 3, [], false, '0 de 3 · faltam 3 dezenas'],
  ])('%s', (_n, texto, v, lista, valida, mensagem) => {
    const r = lerMinhasDezenas(texto, v);
    expect(r.lista).toEqual(lista);
    expect(r.valida).toBe(valida);
    expect(r.mensagem).toBe(mensagem);
  });

  test('o campo só guarda dígitos, espaço e , ; . -', () => {
    expect(filtrarMinhasDezenas('1a, 2;b 3.4-5\t6/7')).toBe('1, 2; 3.4-567');
  });
});

describe('caminho e formato', () => {
  test.each([
    ['dat vira CSV', '/d/x.dat', 'Csv', '/d/x.CSV'],
    ['qualquer caixa', '/d/x.TxT', 'Dat', '/d/x.DAT'],
    ['sem terminação conhecida: igual', '/d/x.json', 'Csv', '/d/x.json'],
    ['sem extensão: igual', '/d/x', 'Txt', '/d/x'],
  ] as const)('troca: %s', (_n, antes, f, depois) => expect(trocarExtensao(antes, f)).toBe(depois));

  // The name typed in the path field: its ending is the content written.
  test.each([
    ['CSV maiúsculo', '~/Korvex/typed.CSV', 'Dat', 'Csv'],
    ['TXT maiúsculo', '~/Korvex/typed.TXT', 'Dat', 'Txt'],
    ['csv minúsculo', '/d/x.csv', 'Txt', 'Csv'],
    ['txt em caixa mista', '/d/x.tXt', 'Csv', 'Txt'],
    ['DAT volta a Dat', '/d/x.DAT', 'Csv', 'Dat'],
    ['dat minúsculo', '/d/x.dat', 'Txt', 'Dat'],
    ['sem extensão: o atual', '/d/x', 'Csv', 'Csv'],
    ['extensão que não é de exportação: o atual', '/d/x.json', 'Txt', 'Txt'],
    ['meio digitado: o atual', '/d/x.cs', 'Txt', 'Txt'],
    ['.csv no meio do caminho não conta', '/d/x.csv/roda', 'Txt', 'Txt'],
    ['só o ponto e a extensão', '.csv', 'Dat', 'Csv'],
    ['vazio: o atual', '', 'Txt', 'Txt'],
  ] as const)('digitado: %s', (_n, caminho, atual, formato) => expect(formatoDoCaminho(caminho, atual)).toBe(formato));

  test.each([
    ['sem extensão ganha a do formato', '/d/x', 'Txt', '/d/x.TXT', 'Txt'],
    ['csv escolhe o formato', '/d/x.csv', 'Dat', '/d/x.csv', 'Csv'],
    ['TXT escolhe o formato', '/d/x.TXT', 'Csv', '/d/x.TXT', 'Txt'],
    ['dat escolhe Dat', '/d/x.Dat', 'Txt', '/d/x.Dat', 'Dat'],
    ['outra extensão ganha a do formato', '/d/x.bak', 'Csv', '/d/x.bak.CSV', 'Csv'],
  ] as const)('diálogo: %s', (_n, r, atual, caminho, formato) =>
    expect(caminhoEscolhido(r, atual)).toEqual({ caminho, formato }),
  );

  // The filter the player left chosen in the save dialog decides a name without extension;
  // a name with one keeps its own; no filter reported keeps the current format.
  test.each([
    ['TXT escolhido, nome sem extensão', '/d/lista-txt', 'Dat', 1, '/d/lista-txt.TXT', 'Txt'],
    ['CSV escolhido com TXT atual', '/d/roda', 'Txt', 2, '/d/roda.CSV', 'Csv'],
    ['o filtro do formato atual', '/d/roda', 'Csv', 0, '/d/roda.CSV', 'Csv'],
    ['extensão digitada ganha do filtro', '/d/roda.dat', 'Dat', 1, '/d/roda.dat', 'Dat'],
    ['sem filtro informado: o atual', '/d/roda', 'Txt', null, '/d/roda.TXT', 'Txt'],
    ['índice fora da lista: o atual', '/d/roda', 'Dat', 7, '/d/roda.DAT', 'Dat'],
  ] as const)('filtro: %s', (_n, r, atual, indice, caminho, formato) =>
    expect(caminhoEscolhido(r, atual, formatoDoFiltro(atual, indice))).toEqual({ caminho, formato }),
  );

  test.each([
    ['/home/j/Korvex/V15060405A.DAT', '“V15060405A.DAT” já existe. Substituir?'],
    ['roda.DAT', '“roda.DAT” já existe. Substituir?'],
  ])('pergunta antes de substituir %s', (caminho, texto) => expect(perguntaSubstituir(caminho)).toBe(texto));

  test('filtros: o atual primeiro, depois DAT, TXT, CSV', () => {
    expect(filtrosSalvar('Txt').map((f) => f.extensions[0])).toEqual(['txt', 'dat', 'csv']);
    expect(filtrosSalvar('Dat')[0]).toEqual({ name: 'DAT · com cabeçalho (.DAT)', extensions: ['dat'] });
  });
});

describe('prévia de uma seleção', () => {
  const linhas = '01 02 03\r\n04 05 06';
  test.each([
    ['Txt: só as linhas', 'Txt', '', ['01 02 03', '04 05 06']],
    ['Dat: cabeçalho com o tamanho da seleção', 'Dat', '; C(6,3,2,2) 40 jogos', ['; C(6,3,2,2) 2 jogos', '01 02 03', '04 05 06']],
    ['Csv: ; no lugar dos espaços', 'Csv', 'd1;d2;d3', ['d1;d2;d3', '01;02;03', '04;05;06']],
  ] as const)('%s', (_n, f, cab, esperado) => expect(previaSelecao(f, linhas, cab, 2)).toEqual(esperado));
});

test.each([
  ['caminho em branco', '  ', 5, false, false, false],
  ['sem jogos', '/x', 0, false, false, false],
  ['minhas dezenas inválidas', '/x', 5, true, false, false],
  ['minhas dezenas válidas', '/x', 5, true, true, true],
  ['sem minhas dezenas', '/x', 5, false, false, true],
])('Gravar: %s', (_n, c, n, usar, valida, pode) => expect(podeGravar(c, n, usar, valida)).toBe(pode));

describe('aviso de fechamento incompleto', () => {
  test.each([
    ['incompleto', { invalid: true, wheel_len: 17328 }, 'Este fechamento está incompleto: não garante o prêmio.'],
    ['incompleto, contagem grande', { invalid: true, wheel_len: 12345678901234567890n }, 'Este fechamento está incompleto: não garante o prêmio.'],
    ['completo', { invalid: false, wheel_len: 16073 }, null],
    ['sem fechamento', { invalid: true, wheel_len: 0 }, null],
    ['sem fechamento (bigint)', { invalid: true, wheel_len: 0n }, null],
  ] as const)('%s', (_n, snap, esperado) => {
    expect(avisoIncompleto(snap)).toBe(esperado);
  });

  test('sem snapshot, nada', () => {
    expect(avisoIncompleto(null)).toBeNull();
  });
});
