import { describe, expect, test } from 'vitest';
import {
  avisoOutrasAbas,
  criarAtualizador,
  idiomaNotas,
  linhasNotas,
  numeroVersao,
  pctProgresso,
  type PaginaVersoes,
  type PortasAtualizador,
} from '../src/atualizador';
import type { Json } from '../src/json';
import type { TabSummary, UpdateSummary } from '../src/tipos';

test.each([
  ['1.2.3', 1_002_003],
  [' 1.10.0 ', 1_010_000],
  ['1.9.9', 1_009_009],
  ['2.0.0-rc.1', 2_000_000],
  ['1.2', 0],
  ['v1.2.3', 0],
  ['', 0],
])('numeroVersao(%j) = %d', (t, n) => expect(numeroVersao(t)).toBe(n));

test('1.10.0 é maior que 1.9.9', () => expect(numeroVersao('1.10.0')).toBeGreaterThan(numeroVersao('1.9.9')));

test.each([
  ['pt-BR primeiro', { en: ['e'], pt: ['p'], 'pt-BR': ['b'] }, ['b']],
  ['depois pt', { en: ['e'], pt: ['p'] }, ['p']],
  ['depois en', { en: ['e'], fr: ['f'] }, ['e']],
  ['nenhum', { fr: ['f'] }, []],
  ['nada', null, []],
])('idiomaNotas: %s', (_n, notas, esperado) => expect(idiomaNotas(notas)).toEqual(esperado));

test('notas sem linhas em branco', () => expect(linhasNotas('a\n\n  \nb\r\n')).toEqual(['a', 'b']));

test.each([
  [50, 100, 50],
  [100, 100, 99],
  [1, 3, 33],
  [10, null, null],
  [10, 0, null],
])('pct de %s/%s', (done, total, pct) => expect(pctProgresso(done, total)).toBe(pct));

describe('aviso de outras abas', () => {
  const r = (aba: number, running: boolean, wheel_len: number, exported: boolean): TabSummary => ({
    aba,
    running,
    phase: '',
    total: 0,
    wheel_len,
    exported,
    memory_bytes: 0,
  });
  test.each([
    ['ninguém mais calcula', [r(1, true, 0, false), r(2, false, 5, true)], null],
    ['uma calcula, nada a perder', [r(1, false, 0, false), r(2, true, 0, false)], '1 outra aba ainda está calculando. A instalação interrompe esses cálculos.'],
    [
      'duas calculam, fechamento não exportado',
      [r(1, false, 0, false), r(2, true, 0, false), r(3, true, 0, false), r(4, false, 9, false)],
      '2 outras abas ainda estão calculando. A instalação interrompe esses cálculos, e os fechamentos não exportados serão perdidos.',
    ],
  ])('%s', (_n, resumo, texto) => expect(avisoOutrasAbas(resumo, 1)).toBe(texto));
});

/** Ports whose answers the test sets; timers are collected instead of run. */
function portas(x: Partial<PortasAtualizador> = {}) {
  const ouvintes: ((p: Json) => void)[] = [];
  const timers: [string, number, () => void][] = [];
  const armazenado: { v: string | null } = { v: null };
  const p: PortasAtualizador = {
    emShell: true,
    versoes: async () => ({ anterior: armazenado.v, atual: '1.3.1' }),
    check: async () => null,
    download: async () => null,
    install: async () => null,
    sairAposInstalar: async () => true,
    paginaVersoes: async () => ({ items: [], has_more: false }),
    assinarProgresso: (f) => {
      ouvintes.push(f);
      return () => {};
    },
    depois: (ms, f) => void timers.push(['depois', ms, f]),
    aCada: (ms, f) => void timers.push(['aCada', ms, f]),
    ...x,
  };
  return { p, ouvintes, timers, armazenado };
}

const achada: UpdateSummary = { version: '1.4.0', current: '1.3.1', notes: 'Novo\n\nMelhor', date: null };

describe('procurar', () => {
  test('achou: baixa já, com progresso até 99 e depois 100', async () => {
    let fimDownload!: () => void;
    const { p, ouvintes } = portas({
      check: async () => achada,
      download: () => new Promise((r) => (fimDownload = () => r(null))),
    });
    const a = criarAtualizador(p);
    await a.iniciarAtualizador();
    const busca = a.procurarAtualizacao(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(a.estado()).toMatchObject({ fase: 'baixando', versao: '1.4.0', notas: ['Novo', 'Melhor'], pct: 0, verificado: true });
    ouvintes[0]({ done: 50, total: 100 });
    expect(a.estado().pct).toBe(50);
    ouvintes[0]({ done: 100, total: 100 });
    expect(a.estado().pct).toBe(99);
    ouvintes[0]({ done: 100, total: null });
    expect(a.estado().pct).toBe(99);
    // A second check while downloading does nothing.
    await a.procurarAtualizacao(true);
    fimDownload();
    await busca;
    expect(a.estado()).toMatchObject({ fase: 'pronta', pct: 100 });
    // An automatic check leaves a ready update alone.
    let pedidos = 0;
    p.check = async () => {
      pedidos++;
      return null;
    };
    await a.procurarAtualizacao(false);
    expect(pedidos).toBe(0);
  });

  test.each([
    ['manual mostra o erro', true, 'erro'],
    ['automática falha quieta', false, 'parado'],
  ] as const)('%s', async (_n, manual, fase) => {
    const { p } = portas({
      check: async () => {
        throw new Error('sem rede');
      },
    });
    const a = criarAtualizador(p);
    await a.procurarAtualizacao(manual);
    expect(a.estado()).toMatchObject({ fase, erro: 'sem rede' });
  });

  test('sem atualização: parado e verificado', async () => {
    const a = criarAtualizador(portas().p);
    await a.procurarAtualizacao(true);
    expect(a.estado()).toMatchObject({ fase: 'parado', verificado: true });
  });

  test('fora do shell nada acontece', async () => {
    const a = criarAtualizador(portas({ emShell: false }).p);
    await a.procurarAtualizacao(true);
    expect(a.estado().fase).toBe('parado');
  });

  test('a saída pedida durante a instalação espera o fim dela', async () => {
    let recusar!: (e: Error) => void;
    const pedidos: string[] = [];
    const { p } = portas({
      install: () => {
        pedidos.push('install');
        return new Promise((_, rej) => (recusar = rej));
      },
      sairAposInstalar: async () => {
        pedidos.push('sair');
        throw new Error('fora do shell');
      },
    });
    const a = criarAtualizador(p);
    await a.fimDaInstalacao();
    expect(a.estado().saidaAguardando).toBe(false);
    expect(pedidos).toEqual([]);
    const instalando = a.instalarAtualizacao();
    let saiu = false;
    const saida = a.fimDaInstalacao().then(() => (saiu = true));
    await Promise.resolve();
    await Promise.resolve();
    expect(saiu).toBe(false);
    expect(a.estado()).toMatchObject({ fase: 'instalando', saidaAguardando: true });
    // Native code hears of the exit after the install, so that a new version closes too.
    expect(pedidos).toEqual(['install', 'sair']);
    recusar(new Error('a versão nova não pôde ser iniciada: ela terminou ao começar'));
    await instalando;
    await saida;
    expect(saiu).toBe(true);
    expect(a.estado()).toMatchObject({ fase: 'erro', saidaAguardando: false });
  });

  test('instalar que falha: erro e pode tentar de novo', async () => {
    const { p } = portas({
      install: async () => {
        throw new Error('disco cheio');
      },
    });
    const a = criarAtualizador(p);
    await a.instalarAtualizacao();
    expect(a.estado()).toMatchObject({ fase: 'erro', erro: 'disco cheio' });
  });
});

describe('início e novidades', () => {
  const pagina = (itens: [string, Record<string, string[]>][], has_more = false): PaginaVersoes => ({
    items: itens.map(([version, notes]) => ({ version, pub_date: 0, notes })),
    has_more,
  });

  test.each([
    ['primeira vez: nada', null, null],
    ['de 1.2.9 para 1.3.1: as notas de 1.3.1', '1.2.9', { versao: '1.3.1', notas: ['Nova'] }],
    ['mesma versão: nada', '1.3.1', null],
    ['versão mais nova antes: nada', '1.10.0', null],
  ])('%s', async (_n, anterior, novidades) => {
    const { p, armazenado, timers } = portas({
      paginaVersoes: async () => pagina([['1.3.1', { 'pt-BR': ['Nova'] }], ['1.2.9', { 'pt-BR': ['Velha'] }]]),
    });
    armazenado.v = anterior;
    const a = criarAtualizador(p);
    await a.iniciarAtualizador();
    expect(a.estado().atual).toBe('1.3.1');
    expect(a.estado().novidades).toEqual(novidades);
    expect(timers.map(([k, ms]) => [k, ms])).toEqual([['depois', 30_000]]);
    timers[0][2]();
    expect(timers.map(([k, ms]) => [k, ms])).toEqual([
      ['depois', 30_000],
      ['aCada', 360 * 60_000],
    ]);
    // Only once per page life.
    await a.iniciarAtualizador();
    expect(timers.length).toBe(2);
  });

  test('falha da lista: sem novidades, sem erro', async () => {
    const { p, armazenado } = portas({
      paginaVersoes: async () => {
        throw new Error('503');
      },
    });
    armazenado.v = '1.0.0';
    const a = criarAtualizador(p);
    await a.iniciarAtualizador();
    expect(a.estado()).toMatchObject({ novidades: null, fase: 'parado', erro: '' });
  });

  test('notasDaVersao: página a página, no máximo 20', async () => {
    const pedidas: number[] = [];
    const { p } = portas({
      paginaVersoes: async (n) => {
        pedidas.push(n);
        return n === 2 ? pagina([['1.1.0', { pt: ['x'] }]], true) : pagina([['9.9.' + n, {}]], true);
      },
    });
    const a = criarAtualizador(p);
    expect((await a.notasDaVersao('1.1.0'))?.notes).toEqual({ pt: ['x'] });
    expect(pedidas).toEqual([0, 1, 2]);
    pedidas.length = 0;
    expect(await a.notasDaVersao('0.0.1')).toBeNull();
    expect(pedidas.length).toBe(20);
  });

  test.each([
    ['has_more falso encerra', pagina([['2.0.0', {}]], false), 1],
    ['página vazia encerra', pagina([], true), 1],
  ])('notasDaVersao: %s', async (_n, pg, n) => {
    let pedidos = 0;
    const a = criarAtualizador(
      portas({
        paginaVersoes: async () => {
          pedidos++;
          return pg;
        },
      }).p,
    );
    expect(await a.notasDaVersao('1.0.0')).toBeNull();
    expect(pedidos).toBe(n);
  });

  test('limparNovidades avisa os assinantes', async () => {
    const { p, armazenado } = portas({ paginaVersoes: async () => pagina([['1.3.1', { en: ['n'] }]]) });
    armazenado.v = '1.3.0';
    const a = criarAtualizador(p);
    const vistos: unknown[] = [];
    a.assinar((e) => vistos.push(e.novidades));
    await a.iniciarAtualizador();
    a.limparNovidades();
    expect(vistos[vistos.length - 1]).toBeNull();
    expect(vistos).toContainEqual({ versao: '1.3.1', notas: ['n'] });
  });
});
