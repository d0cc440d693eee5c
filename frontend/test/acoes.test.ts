import { describe, expect, test } from 'vitest';
import { pastaDe, reduzir, type Acao } from '../src/store/acoes';
import type { DialogoId, Estado } from '../src/store/estado';
import { estado, frente, snap } from './fixtures';

type Caso = [nome: string, antes: Partial<Estado>, acao: Acao, depois: Partial<Estado> | 'igual'];

/** Runs a table of cases: each names the fields it expects afterwards, or 'igual' (same object). */
function tabela(casos: Caso[]) {
  test.each(casos)('%s', (_n, antes, acao, depois) => {
    const s0 = estado(antes);
    const s1 = reduzir(s0, acao);
    if (depois === 'igual') {
      expect(s1).toBe(s0);
      return;
    }
    expect(s1).not.toBe(s0);
    for (const [k, v] of Object.entries(depois)) expect(s1[k as keyof Estado], k).toEqual(v);
  });
}

const sessao = (v: number) => ({ p: { v, k: 6, t: 4, m: 5 }, o: snap().options });

describe('abas', () =>
  tabela([
    [
      'troca abas e sessoes e traz a frente',
      { ativa: 0 },
      { tipo: 'abas', abas: [{ id: 9, nome: 'X' }], sessoes: { 9: sessao(20) }, frente: frente(9) },
      { abas: [{ id: 9, nome: 'X' }], ativa: 9, snap: frente(9).snap, sessoes: { 9: sessao(15) }, graficoDesde: 0 },
    ],
    [
      'a aba anterior não guarda gráfico (ativa zerada antes)',
      { ativa: 1, graficoDesde: 500 },
      { tipo: 'abas', abas: [{ id: 9, nome: 'X' }], sessoes: {}, frente: frente(9) },
      { graficos: {}, ativa: 9 },
    ],
  ]));

describe('ativar', () =>
  tabela([
    ['já em frente: nada muda', { ativa: 2 }, { tipo: 'ativar', frente: frente(2) }, 'igual'],
    [
      'guarda o início do gráfico da que sai e retoma o da que vem',
      { ativa: 1, graficoDesde: 1200, graficos: { 3: 700 } },
      { tipo: 'ativar', frente: frente(3) },
      { ativa: 3, graficoDesde: 700, graficos: { 1: 1200, 3: 700 }, samples: frente(3).samples },
    ],
    [
      'aba sem gráfico guardado começa em 0',
      { ativa: 1, graficoDesde: 50 },
      { tipo: 'ativar', frente: frente(2) },
      { ativa: 2, graficoDesde: 0, sessoes: { 2: sessao(15) } },
    ],
  ]));

describe('novaAba', () =>
  tabela([
    [
      'acrescenta no fim e traz para a frente',
      {},
      { tipo: 'novaAba', aba: { id: 6, nome: 'Jogo 2' }, frente: frente(6) },
      { ativa: 6, abas: [...estado().abas, { id: 6, nome: 'Jogo 2' }] },
    ],
  ]));

describe('pedirFecharAba', () =>
  tabela([
    ['empilha fecharAba', { dialogos: ['tabela'] }, { tipo: 'pedirFecharAba', ids: [2] }, { fecharAba: [2], dialogos: ['tabela', 'fecharAba'] }],
    ['leva fecharAba ao topo', { dialogos: ['fecharAba', 'tabela'] }, { tipo: 'pedirFecharAba', ids: [2, 3] }, { fecharAba: [2, 3], dialogos: ['tabela', 'fecharAba'] }],
  ]));

describe('fecharAba', () =>
  tabela([
    [
      'aba de trás: some das listas, a frente fica',
      {
        ativa: 1,
        fecharAba: [2],
        dialogos: ['fecharAba'],
        resumo: [{ aba: 2, running: false, phase: 'Início', total: 0, wheel_len: 0, exported: false, memory_bytes: 1 }],
        sessoes: { 1: sessao(15), 2: sessao(20) },
        graficos: { 2: 5 },
      },
      { tipo: 'fecharAba', ids: [2], frente: null },
      { ativa: 1, abas: estado().abas.filter((a) => a.id !== 2), resumo: [], sessoes: { 1: sessao(15) }, graficos: {}, fecharAba: null, dialogos: [] },
    ],
    [
      'aba da frente: a nova frente não guarda o gráfico da fechada',
      { ativa: 3, graficoDesde: 900 },
      { tipo: 'fecharAba', ids: [3], frente: frente(4) },
      { ativa: 4, graficos: {}, graficoDesde: 0 },
    ],
  ]));

describe('renomear e moverAba', () =>
  tabela([
    ['renomeia', {}, { tipo: 'renomear', id: 2, nome: 'Quina' }, { abas: estado().abas.map((a) => (a.id === 2 ? { ...a, nome: 'Quina' } : a)) }],
    ['mover para o mesmo lugar: nada', {}, { tipo: 'moverAba', de: 1, para: 1 }, 'igual'],
    ['move a segunda para o fim', {}, { tipo: 'moverAba', de: 1, para: 4 }, { abas: [1, 3, 4, 5, 2].map((id) => ({ id, nome: 'ABCDE'[id - 1] })) }],
    ['move a última para o início', {}, { tipo: 'moverAba', de: 4, para: 0 }, { abas: [5, 1, 2, 3, 4].map((id) => ({ id, nome: 'ABCDE'[id - 1] })) }],
  ]));

describe('resumo', () => {
  const linha = { aba: 1, running: true, phase: 'Reduzindo', total: 12, wheel_len: 0, exported: false, memory_bytes: 9 };
  tabela([
    ['texto igual: mesmo estado', { resumo: [linha] }, { tipo: 'resumo', resumo: [{ ...linha }] }, 'igual'],
    ['texto diferente: troca', { resumo: [linha] }, { tipo: 'resumo', resumo: [{ ...linha, total: 11 }] }, { resumo: [{ ...linha, total: 11 }] }],
  ]);
});

describe('terminou', () => {
  const fim = snap({ wheel_len: 12, phase: 'Concluído', mode: 'Regra + annealing', complete: true, elapsed_ms: 31000 });
  const quando = '2026-01-02T03:04:05.000Z';
  const entrada = {
    quando,
    aba: 'B',
    params: '15/6/4/5',
    modo: 'Regra + annealing',
    fase: 'Concluído',
    jogos: 12,
    valido: true,
    tempoMs: 31000,
    semente: 59087,
    limite: 30,
  };
  const cheio = Array.from({ length: 100 }, (_, i) => ({ ...entrada, jogos: i + 1 }));
  tabela([
    ['fechamento vazio: nada', {}, { tipo: 'terminou', aba: 2, snap: snap(), quando }, 'igual'],
    ['aba desconhecida: nada', {}, { tipo: 'terminou', aba: 99, snap: fim, quando }, 'igual'],
    ['registra na frente', { historico: [] }, { tipo: 'terminou', aba: 2, snap: fim, quando }, { historico: [entrada] }],
    // The limit cuts a rule run's reduction too: the row says what the run was bound by.
    [
      'regra do Olvadra: o limite também; inválido',
      {},
      { tipo: 'terminou', aba: 2, snap: { ...fim, mode: 'Regra do Olvadra', invalid: true }, quando },
      { historico: [{ ...entrada, modo: 'Regra do Olvadra', limite: 30, valido: false }] },
    ],
    [
      'regra sobre a matriz: o limite também',
      {},
      { tipo: 'terminou', aba: 2, snap: { ...fim, mode: 'Regra sobre a matriz' }, quando },
      { historico: [{ ...entrada, modo: 'Regra sobre a matriz', limite: 30 }] },
    ],
    [
      'regra do Olvadra sem parada automática: sem limite',
      {},
      { tipo: 'terminou', aba: 2, snap: { ...fim, mode: 'Regra do Olvadra', options: { ...fim.options, auto_stop: false } }, quando },
      { historico: [{ ...entrada, modo: 'Regra do Olvadra', limite: null }] },
    ],
    [
      'sem parada automática: sem limite',
      {},
      { tipo: 'terminou', aba: 2, snap: { ...fim, options: { ...fim.options, auto_stop: false } }, quando },
      { historico: [{ ...entrada, limite: null }] },
    ],
    ['a 101ª tira a mais antiga', { historico: cheio }, { tipo: 'terminou', aba: 2, snap: fim, quando }, { historico: [entrada, ...cheio.slice(0, 99)] }],
  ]);
});

describe('snap', () => {
  const recentes = Array.from({ length: 10 }, (_, i) => `${20 + i}/6/4/5`);
  tabela([
    ['aba que não está na frente: ignorado', { ativa: 1 }, { tipo: 'snap', aba: 2, snap: snap() }, 'igual'],
    ['parâmetros já primeiros em recentes: lista igual', { recentes: ['15/6/4/5', '20/6/4/5'] }, { tipo: 'snap', aba: 1, snap: snap() }, { recentes: ['15/6/4/5', '20/6/4/5'] }],
    ['parâmetros em outro lugar: vão para a frente', { recentes: ['20/6/4/5', '15/6/4/5'] }, { tipo: 'snap', aba: 1, snap: snap() }, { recentes: ['15/6/4/5', '20/6/4/5'] }],
    ['décimo primeiro distinto tira o mais antigo', { recentes }, { tipo: 'snap', aba: 1, snap: snap() }, { recentes: ['15/6/4/5', ...recentes.slice(0, 9)] }],
    ['começou a rodar: gráfico do zero', { snap: snap(), graficoDesde: 4000 }, { tipo: 'snap', aba: 1, snap: snap({ running: true }) }, { graficoDesde: 0 }],
    ['já rodava: gráfico mantido', { snap: snap({ running: true }), graficoDesde: 4000 }, { tipo: 'snap', aba: 1, snap: snap({ running: true }) }, { graficoDesde: 4000 }],
    ['anota a sessão', { sessoes: {} }, { tipo: 'snap', aba: 1, snap: snap() }, { sessoes: { 1: sessao(15) } }],
    ['o mesmo snapshot de novo: mesmo estado', { snap: snap(), sessoes: { 1: sessao(15) }, recentes: ['15/6/4/5'] }, { tipo: 'snap', aba: 1, snap: snap() }, 'igual'],
    ['snapshot diferente: troca', { snap: snap(), sessoes: { 1: sessao(15) }, recentes: ['15/6/4/5'] }, { tipo: 'snap', aba: 1, snap: snap({ total: 3 }) }, { snap: snap({ total: 3 }) }],
  ]);

  test('o snapshot com que a aba veio para a frente também entra em recentes', () => {
    const inicial = snap();
    const s0 = estado({ snap: inicial, sessoes: { 1: sessao(15) }, recentes: [] });
    const s1 = reduzir(s0, { tipo: 'snap', aba: 1, snap: inicial });
    expect(s1.recentes).toEqual(['15/6/4/5']);
    expect(reduzir(s1, { tipo: 'snap', aba: 1, snap: inicial })).toBe(s1);
  });

  test('sessão com o mesmo texto fica o mesmo objeto', () => {
    const s0 = estado({ sessoes: { 1: sessao(15) }, recentes: ['15/6/4/5'] });
    const s1 = reduzir(s0, { tipo: 'snap', aba: 1, snap: snap() });
    expect(s1.sessoes).toBe(s0.sessoes);
  });
});

describe('samples', () =>
  tabela([
    ['aba da frente', { ativa: 1 }, { tipo: 'samples', aba: 1, samples: [] }, { samples: [] }],
    ['outra aba: ignorado', { ativa: 1 }, { tipo: 'samples', aba: 2, samples: [] }, 'igual'],
  ]));

const d = (...ids: DialogoId[]) => ids;

describe('pilha de diálogos', () =>
  tabela([
    ['abrir troca a pilha e limpa exportSel', { dialogos: d('tabela', 'exportar'), exportSel: [1] }, { tipo: 'abrir', dialogo: 'parametros' }, { dialogos: d('parametros'), exportSel: null }],
    ['abrir sem diálogo esvazia', { dialogos: d('tabela') }, { tipo: 'abrir' }, { dialogos: [] }],
    ['empilhar põe no topo', { dialogos: d('opcoes') }, { tipo: 'empilhar', dialogo: 'parando' }, { dialogos: d('opcoes', 'parando') }],
    ['empilhar o que já está: nada', { dialogos: d('parando', 'opcoes') }, { tipo: 'empilhar', dialogo: 'parando' }, 'igual'],
    ['remover de qualquer lugar', { dialogos: d('tabela', 'exportar', 'erroGravar') }, { tipo: 'remover', dialogo: 'exportar' }, { dialogos: d('tabela', 'erroGravar') }],
    ['remover o que não está: nada', { dialogos: d('tabela') }, { tipo: 'remover', dialogo: 'sair' }, 'igual'],
    ['fechar tira o topo', { dialogos: d('tabela', 'sobre') }, { tipo: 'fechar' }, { dialogos: d('tabela') }],
    ['fechar exportar limpa exportSel', { dialogos: d('tabela', 'exportar'), exportSel: [3] }, { tipo: 'fechar' }, { dialogos: d('tabela'), exportSel: null }],
    ['fechar fecharAba limpa a lista', { dialogos: d('fecharAba'), fecharAba: [2] }, { tipo: 'fechar' }, { dialogos: [], fecharAba: null }],
    ['fechar com a pilha vazia: nada', { dialogos: [] }, { tipo: 'fechar' }, 'igual'],
    ['exportar leva ao topo com a seleção', { dialogos: d('exportar', 'tabela') }, { tipo: 'exportar', sel: [1, 5] }, { dialogos: d('tabela', 'exportar'), exportSel: [1, 5] }],
    [
      'matriz abre só importar',
      { dialogos: d('tabela') },
      { tipo: 'matriz', matriz: { caminho: '/m.txt', info: { jogos: 3, k: 6, maior: 20, repetidos: 0, cabecalho: null } } },
      { dialogos: d('importar'), matriz: { caminho: '/m.txt', info: { jogos: 3, k: 6, maior: 20, repetidos: 0, cabecalho: null } } },
    ],
    ['limpar por ação troca a pilha', { dialogos: d('tabela') }, { tipo: 'pedirLimpar', pedido: { fazer: 'trocar' } }, { dialogos: d('limpar'), pedidoLimpar: { fazer: 'trocar' } }],
    [
      'limpar por parâmetros pergunta sobre o diálogo',
      { dialogos: d('parametros') },
      { tipo: 'pedirLimpar', pedido: { fazer: 'parametros', p: { v: 20, k: 6, t: 4, m: 5 } } },
      { dialogos: d('parametros', 'limpar'), pedidoLimpar: { fazer: 'parametros', p: { v: 20, k: 6, t: 4, m: 5 } } },
    ],
    ['erroGravar empilha mesmo repetido', { dialogos: d('exportar', 'erroGravar') }, { tipo: 'erroGravar', msg: 'm', caminho: '/x' }, { dialogos: d('exportar', 'erroGravar', 'erroGravar'), erroGravar: { msg: 'm', caminho: '/x' } }],
  ]));

describe('exportado', () =>
  tabela([
    [
      'guarda a pasta, fecha exportar e erroGravar, avisa',
      { dialogos: d('tabela', 'exportar', 'erroGravar'), exportSel: [2] },
      { tipo: 'exportado', caminho: '/home/u/Documentos/jogo.txt', n: 1234 },
      { pastaExport: '/home/u/Documentos/', exportSel: null, dialogos: d('tabela'), aviso: { texto: '1.234 jogos gravados em /home/u/Documentos/jogo.txt', icone: 'ok' } },
    ],
  ]));

describe('pastaDe', () => {
  test.each([
    ['/a/b/c.txt', '/a/b/'],
    ['C:\\x\\y.dat', 'C:\\x\\'],
    ['semPasta.csv', ''],
    ['/raiz.txt', '/'],
  ])('%s -> %s', (c, p) => expect(pastaDe(c)).toBe(p));
});

describe('ajustes', () =>
  tabela([
    ['abrirExportado', { abrirExportado: true }, { tipo: 'abrirExportado', abrir: false }, { abrirExportado: false }],
    ['dezenasExport', {}, { tipo: 'dezenasExport', v: 15, troca: { usar: true, dezenas: [1, 2] } }, { dezenasExport: { 15: { usar: true, dezenas: [1, 2] } } }],
    ['tema', { tema: 'sistema' }, { tipo: 'tema', tema: 'escuro' }, { tema: 'escuro' }],
    ['tema igual: nada', { tema: 'claro' }, { tipo: 'tema', tema: 'claro' }, 'igual'],
    ['aviso', {}, { tipo: 'aviso', aviso: { texto: 'x', icone: 'info' } }, { aviso: { texto: 'x', icone: 'info' } }],
    ['painel', {}, { tipo: 'painel', painel: 'historico' }, { painel: 'historico' }],
    ['limparHistorico', { historico: [] }, { tipo: 'limparHistorico' }, 'igual'],
    ['grafico reiniciar', { snap: snap({ elapsed_ms: 4321 }) }, { tipo: 'grafico', reiniciar: true }, { graficoDesde: 4321 }],
    ['grafico reiniciar sem snapshot', { snap: null, graficoDesde: 9 }, { tipo: 'grafico', reiniciar: true }, { graficoDesde: 0 }],
    ['grafico sem reiniciar: nada', {}, { tipo: 'grafico', reiniciar: false }, 'igual'],
  ]));
