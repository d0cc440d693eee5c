import { describe, expect, test } from 'vitest';
import { acao, type IdAcao } from '../src/acoes';
import { textoFecharAbas, textoLimpar, textoPedidoLimpar, textoSair, textoSairDe } from '../src/componentes/dialogos/confirmacoes';
import { dataPtBr, linhaStatusAtualizador } from '../src/componentes/dialogos/DialogoSobre';
import type { EstadoAtualizador } from '../src/componentes/dialogos/fonteAtualizador';
import {
  lerCampo,
  lerSemente,
  limiteFinal,
  notaParametros,
  livreInicial,
  paramsDeCampos,
  sementeFinal,
  textoCampos,
  textoPreview,
} from '../src/componentes/dialogos/parametros';
import { fmtNumero, parseLimite } from '../src/formato';
import type { Preview, TabSnapshot, TabSummary } from '../src/tipos';
import { snap } from './fixtures';

const preview = (over: Partial<Preview>): Preview => ({
  valid: true,
  error: null,
  formations: 3003,
  full_wheel: 5005,
  lower_bound: 22,
  lower_bound_is_schonheim: false,
  memory_bytes: 42042,
  sentence: 'se 5 das sorteadas estiverem entre as 15, garanto quadra',
  ...over,
});

describe('parameter fields', () => {
  test.each<[string, string]>([
    ['6a', '6'],
    ['a6', '6'],
    ['123', '12'],
    [' 1 5', '15'],
    ['', ''],
  ])('typing %j leaves %j', (t, r) => expect(lerCampo(t)).toBe(r));

  test.each<[string[], string | null]>([
    [['15', '6', '4', '5'], '15/6/4/5'],
    [['15', '', '4', '5'], null],
    [['40', '6', '4', '12'], '40/6/4/12'],
  ])('%j -> %j', (c, t) => {
    expect(textoCampos(c)).toBe(t);
    expect(paramsDeCampos(c) === null).toBe(t === null);
  });

  test.each<[string, string[], Preview | null, { tipo: string; texto: string }]>([
    ['empty field', ['15', '', '4', '5'], preview({}), { tipo: 'erro', texto: 'Preencha os quatro campos.' }],
    ['before the first reply', ['15', '6', '4', '5'], null, { tipo: 'frase', texto: '' }],
    [
      'sentence with a capital and a full stop',
      ['15', '6', '4', '5'],
      preview({}),
      { tipo: 'frase', texto: 'Se 5 das sorteadas estiverem entre as 15, garanto quadra.' },
    ],
    [
      'formation limit',
      ['40', '6', '4', '12'],
      preview({ valid: false, error: 'C(Dezenas,Condição) acima de 120 milhões de formações' }),
      { tipo: 'erro', texto: 'C(Dezenas,Condição) acima de 120 milhões de formações' },
    ],
    [
      'other error',
      ['15', '6', '7', '8'],
      preview({ valid: false, error: 'Garantia deve ficar entre 1 e Por jogo' }),
      { tipo: 'erro', texto: 'Garantia deve ficar entre 1 e Por jogo' },
    ],
  ])('%s', (_n, c, p, r) => expect(textoPreview(c, p)).toEqual(r));
});

describe('parameters note', () => {
  test.each([
    ['só o fechamento', 44, 0, 'Confirmar parâmetros diferentes limpa o fechamento atual.'],
    ['nada', 0, 0, 'Confirmar parâmetros diferentes limpa o fechamento atual.'],
    ['fechamento e marcado', 44, 18, 'Confirmar parâmetros diferentes limpa o fechamento atual e o fechamento marcado.'],
    ['só o marcado', 0, 18, 'Confirmar parâmetros diferentes limpa o fechamento marcado.'],
  ])('%s', (_n, w, m, texto) => expect(notaParametros(w, m)).toBe(texto));
});

describe('options: time limit', () => {
  test.each<[string, number | null]>([
    ['0', 0],
    ['2:30', 150],
    ['2:75', null],
    ['90 seg', 90],
    ['90seg', 90],
    ['3 min', 180],
    ['3MIN', 180],
    ['1:02:05', null],
    ['2:5', null],
    ['abc', null],
    ['', null],
  ])('parseLimite(%j) = %j', (t, r) => expect(parseLimite(t)).toBe(r));

  test.each<[string, number, number]>([
    ['0', 30, 1],
    ['2:75', 300, 300],
    ['90 seg', 30, 90],
    ['3 min', 30, 180],
    ['', 60, 60],
    ['1:02:05', 3725, 3725],
  ])('free %j with preset %i gives %i', (livre, escolhido, r) => expect(limiteFinal(livre, escolhido)).toBe(r));

  test.each<[number, string]>([
    [30, ''],
    [1800, ''],
    [3725, '1:02:05'],
    [90, '1:30'],
  ])('limit %i opens the free field as %j', (l, t) => expect(livreInicial(l)).toBe(t));

  test.each<[string, number | bigint, number | bigint]>([
    ['123456', 59087, 123456],
    ['', 59087, 59087],
    ['', 18446744073709551615n, 18446744073709551615n],
  ])('seed %j over %s', (campo, atual, r) => expect(sementeFinal(campo, atual)).toBe(r));

  test('seed field keeps nine digits', () => expect(lerSemente('12a34567890')).toBe('123456789'));
});

const resumo = (aba: number, running: boolean, wheel_len: number, exported = false): TabSummary => ({
  aba,
  running,
  phase: '',
  total: 0,
  wheel_len,
  exported,
  memory_bytes: 0,
});

describe('confirmations', () => {
  test.each<[number, number, string]>([
    [22, 20, '22 jogos serão descartados, junto com o fechamento marcado (20 jogos).'],
    [1500, 0, '1.500 jogos serão descartados.'],
    [0, 20, 'O fechamento marcado (20 jogos) será descartado.'],
  ])('limpar %i/%i', (w, m, t) => expect(textoLimpar(w, m, fmtNumero)).toBe(t));

  // The question names what the player pressed: Alt+L, Shift+Insert, or OK in Parâmetros.
  const anteriores = { v: 15, k: 6, t: 4, m: 4 };
  test.each([
    ['Alt+L', { fazer: 'limpar' }, anteriores, 'clear', 'Limpar (Alt+L)', 'Limpar o fechamento atual?'],
    ['Shift+Insert', { fazer: 'trocar' }, anteriores, 'swap_params', 'Trocar parâmetros (Shift+Ins)', 'Voltar para os parâmetros 15/6/4/4?'],
    ['Shift+Insert sem anteriores conhecidos', { fazer: 'trocar' }, null, 'swap_params', 'Trocar parâmetros (Shift+Ins)', 'Voltar para os parâmetros anteriores?'],
    ['Parâmetros + OK', { fazer: 'parametros', p: { v: 20, k: 6, t: 4, m: 5 } }, anteriores, 'params', 'Parâmetros (Ins)', 'Mudar para os parâmetros 20/6/4/5?'],
  ] as const)('pergunta antes de descartar: %s', (_n, pedido, ant, id, titulo, pergunta) => {
    const t = textoPedidoLimpar(pedido, ant);
    expect(t).toEqual({ titulo, pergunta });
    // The title is the action as the side bar and the keys dialog name it.
    const a = acao(id as IdAcao);
    expect(t.titulo).toBe(`${a.label} (${a.teclaLonga ?? a.tecla})`);
  });

  test('close three other tabs: two run, one holds a wheel not exported', () => {
    expect(
      textoFecharAbas(
        [
          { nome: 'A', resumo: resumo(1, true, 0) },
          { nome: 'B', resumo: resumo(2, true, 10) },
          { nome: 'C', resumo: resumo(3, false, 30) },
        ],
        fmtNumero,
      ),
    ).toEqual({
      titulo: 'Fechar as outras abas',
      pergunta: 'Fechar as outras 3 abas?',
      linhas: ['2 cálculos ainda estão rodando e serão parados.', '1 fechamento não foi exportado e será descartado.'],
      botao: 'Fechar 3',
    });
  });
  test.each<[TabSummary, string]>([
    [resumo(1, true, 0), 'O cálculo desta aba ainda está rodando e será parado.'],
    [resumo(1, false, 1234), 'O fechamento (1.234 jogos) não foi exportado e será descartado.'],
  ])('close one tab', (r, linha) => {
    expect(textoFecharAbas([{ nome: 'Meu Jogo', resumo: r }], fmtNumero)).toEqual({
      titulo: 'Fechar jogo (Ctrl+W)',
      pergunta: 'Fechar “Meu Jogo”?',
      linhas: [linha],
      botao: 'Fechar',
    });
  });
  test('no tab left: nothing to draw', () => expect(textoFecharAbas([], fmtNumero)).toBe(null));
  test('plural counts of idle wheels and a single run', () => {
    const t = textoFecharAbas(
      [
        { nome: 'A', resumo: resumo(1, true, 0) },
        { nome: 'B', resumo: resumo(2, false, 10) },
        { nome: 'C', resumo: resumo(3, false, 30) },
        { nome: 'D', resumo: resumo(4, false, 30, true) },
      ],
      fmtNumero,
    );
    expect(t?.linhas).toEqual(['1 cálculo ainda está rodando e será parado.', '2 fechamentos não foram exportados e serão descartados.']);
  });

  test.each<[number, number | null, number, { pergunta: string; linhas: string[]; botao: string }]>([
    [2, 40, 0, { pergunta: '2 cálculos ainda estão rodando.', linhas: ['Parar os motores e sair?'], botao: 'Parar e sair' }],
    [1, null, 0, { pergunta: 'O cálculo ainda está rodando.', linhas: ['Parar o motor e sair?'], botao: 'Parar e sair' }],
    [
      1,
      1500,
      0,
      {
        pergunta: 'O cálculo ainda está rodando.',
        linhas: ['Parar o motor e sair? O melhor fechamento (1.500 jogos) não foi exportado.'],
        botao: 'Parar e sair',
      },
    ],
    // Nothing runs, but wheels would be lost: the plain question, singular and plural.
    [0, null, 1, { pergunta: 'Sair do Korvex?', linhas: ['1 fechamento não foi exportado e será descartado.'], botao: 'Sair' }],
    [0, null, 3, { pergunta: 'Sair do Korvex?', linhas: ['3 fechamentos não foram exportados e serão descartados.'], botao: 'Sair' }],
    // Runs go on: their texts stay and the idle tabs' line follows.
    [
      2,
      null,
      1,
      {
        pergunta: '2 cálculos ainda estão rodando.',
        linhas: ['Parar os motores e sair?', '1 fechamento não foi exportado e será descartado.'],
        botao: 'Parar e sair',
      },
    ],
    [
      1,
      90,
      2,
      {
        pergunta: 'O cálculo ainda está rodando.',
        linhas: ['Parar o motor e sair? O melhor fechamento (90 jogos) não foi exportado.', '2 fechamentos não foram exportados e serão descartados.'],
        botao: 'Parar e sair',
      },
    ],
  ])('sair with %i running, %i best, %i unexported', (r, best, u, t) => expect(textoSair(r, best, u, fmtNumero)).toEqual(t));

  // The question from what the page holds: the tab in front's snapshot and every tab's row. A
  // best wheel is named only for the run in front; an idle tab in front is one of the tabs
  // whose wheel was never exported, counted once.
  test.each<[string, Partial<TabSnapshot>, TabSummary[], string[]]>([
    [
      'idle tab in front with an unexported wheel, another tab runs',
      { running: false, best: 17069, wheel_len: 17069 },
      [resumo(1, false, 17069), resumo(2, true, 0)],
      ['Parar o motor e sair?', '1 fechamento não foi exportado e será descartado.'],
    ],
    [
      'the run in front has an unexported best, an idle tab holds another',
      { running: true, best: 90, wheel_len: 120 },
      [resumo(1, true, 120), resumo(2, false, 30)],
      ['Parar o motor e sair? O melhor fechamento (90 jogos) não foi exportado.', '1 fechamento não foi exportado e será descartado.'],
    ],
    ['the run in front whose wheel was exported', { running: true, best: 90, exported: true }, [resumo(1, true, 90, true)], ['Parar o motor e sair?']],
    ['the run in front has no best yet', { running: true, best: null }, [resumo(1, true, 0)], ['Parar o motor e sair?']],
    [
      'the run in front started after the rows were read',
      { running: true, best: 40 },
      [resumo(1, false, 0)],
      ['Parar o motor e sair? O melhor fechamento (40 jogos) não foi exportado.'],
    ],
    [
      'idle exported tab in front, another tab runs',
      { running: false, best: 50, wheel_len: 50, exported: true },
      [resumo(1, false, 50, true), resumo(2, true, 0)],
      ['Parar o motor e sair?'],
    ],
  ])('sair: %s', (_n, frente, linhas, esperado) => {
    const t = textoSairDe(snap(frente), linhas, fmtNumero);
    expect(t.pergunta).toBe('O cálculo ainda está rodando.');
    expect(t.linhas).toEqual(esperado);
  });
});

describe('about', () => {
  const a = (over: Partial<EstadoAtualizador>): EstadoAtualizador => ({
    fase: 'parado',
    versao: '1.3.1',
    pct: 0,
    atual: '1.3.0',
    verificado: false,
    erro: '',
    novidades: null,
    ...over,
  });
  test.each<[Partial<EstadoAtualizador>, { texto: string; erro: boolean } | null]>([
    [{}, null],
    [{ verificado: true }, { texto: 'Você está com a versão mais recente.', erro: false }],
    [{ fase: 'procurando' }, { texto: 'Procurando atualizações…', erro: false }],
    [{ fase: 'baixando', pct: 42 }, { texto: 'Baixando a versão 1.3.1… 42%', erro: false }],
    [{ fase: 'pronta' }, { texto: 'A versão 1.3.1 está pronta para instalar.', erro: false }],
    [{ fase: 'instalando' }, { texto: 'A versão 1.3.1 está pronta para instalar.', erro: false }],
    [{ fase: 'erro', erro: 'sem rede' }, { texto: 'Não foi possível procurar: sem rede', erro: true }],
  ])('status %j', (over, r) => expect(linhaStatusAtualizador(a(over))).toEqual(r));
  test('publication date', () => expect(dataPtBr(1765670400)).toBe('14/12/2025'));
});
