import { describe, expect, test } from 'vitest';
import {
  cartoes,
  celulasHistorico,
  escalaValor,
  estatisticas,
  evolucao,
  fmtQuando,
  pontosComAgora,
  pontosCarga,
  resumoDezenas,
  tamanhoAjustado,
  textoEstatisticas,
  textoEvolucaoVazia,
  textoMotores,
  topoMemoria,
} from '../src/graficos';
import { atrasoChip } from '../src/componentes/vista/AnimacaoProcesso';
import { linhaMaquina } from '../src/componentes/vista/PainelSistema';
import { dicaLimite } from '../src/componentes/vista/PainelDados';
import type { Sample } from '../src/tipos';
import { snap } from './fixtures';

describe('escala de valores do gráfico Evolução', () => {
  test.each([
    [5, 5, 10],
    [6, 5, 10],
    [24, 5, 30],
    [26, 10, 30],
    [100, 20, 120],
    [4000, 1000, 5000],
    [250000, 50000, 300000],
    [300000, 60000, 360000],
  ])('k = %i: passo %i, topo %i', (k, passo, topo) => {
    expect(escalaValor(k)).toEqual({ passo, topo });
  });
});

const pt = (t_ms: number, total: number, best: number | null = null): Sample => ({ t_ms, total, best, uncovered: 0 });

describe('eixo do tempo e linhas', () => {
  const o = snap().options;
  test('limite de 30 s sem parada automática: o eixo vai até o tempo atual, nunca a 30 s', () => {
    const s = snap({ running: true, mode: 'Regra + annealing', elapsed_ms: 5000, options: { ...o, auto_stop: false }, max_total: 40 });
    const e = evolucao(s, [pt(0, 30), pt(2000, 25)], 0)!;
    expect([e.p, e.v]).toEqual([0, 5000]);
    expect(e.agora).toBeCloseTo(700);
  });
  test('terminado: até a última amostra', () => {
    const s = snap({ mode: 'Regra + annealing', elapsed_ms: 9000, options: { ...o, auto_stop: false } });
    expect(evolucao(s, [pt(0, 30), pt(4000, 25)], 0)!.v).toBe(4000);
  });
  test('parada automática e annealing: ao menos 30 s desde o começo', () => {
    const s = snap({ running: true, mode: 'Regra + annealing', elapsed_ms: 5000 });
    expect(evolucao(s, [pt(0, 30), pt(2000, 25)], 0)!.v).toBe(30000);
  });
  test('totais de no máximo 5: passo 5 e topo 10', () => {
    const e = evolucao(snap({ max_total: 3 }), [pt(0, 3), pt(500, 2)], 0)!;
    expect([e.passo, e.topo]).toEqual([5, 10]);
  });
  // A rule run stops at the limit at the latest: while it runs, the axis reaches the limit;
  // once it has ended (mostly on its own, well before), its samples are the axis.
  test.each([
    ['Regra do Olvadra rodando: até o limite', 'Regra do Olvadra', true, true, 30000],
    ['Regra sobre a matriz rodando: até o limite', 'Regra sobre a matriz', true, true, 30000],
    ['Regra do Olvadra terminada: até a última amostra', 'Regra do Olvadra', false, true, 1000],
    ['Regra sobre a matriz terminada: até a última amostra', 'Regra sobre a matriz', false, true, 1000],
    ['Regra do Olvadra rodando sem parada automática: até o tempo atual', 'Regra do Olvadra', true, false, 5000],
    ['Matriz + annealing terminada: ao menos o limite', 'Matriz + annealing', false, true, 30000],
  ] as const)('%s', (_n, mode, running, auto_stop, v) => {
    const s = snap({ mode, running, elapsed_ms: running ? 5000 : 200, options: { ...o, auto_stop } });
    expect(evolucao(s, [pt(0, 30), pt(200, 25)], 0)!.v).toBe(v);
  });
  test('pontos antes de graficoDesde ficam fora; menos de dois: nada', () => {
    expect(evolucao(snap(), [pt(0, 30), pt(100, 20)], 50)).toBeNull();
    expect(evolucao(snap(), [pt(0, 30), pt(100, 20), pt(200, 18)], 50)!.p).toBe(100);
  });
  test('melhor: o menor visto até cada ponto, só onde há melhor; faixa de construção', () => {
    const s = snap({ mode: 'Regra do Olvadra', max_total: 40 });
    const e = evolucao(s, [pt(0, 40), pt(250, 30), pt(500, 28, 28), pt(750, 27, 30), pt(1000, 25, 25)], 0)!;
    expect(e.topo).toBe(50);
    expect(e.melhor.map(([, y]) => 160 - (y / 160) * 0 - y)).toHaveLength(3);
    expect(e.melhor.map(([, y]) => Math.round(((160 - y) / 160) * 50))).toEqual([28, 28, 25]);
    expect(e.construcao).toBeCloseTo(350);
    expect(e.linhas.map((l) => l.valor)).toEqual([0, 10, 20, 30, 40, 50]);
    expect(e.tempos).toHaveLength(7);
    expect(e.tempos[6].ms).toBe(1000);
  });
  test('sem faixa de construção: gráfico reiniciado, inválido, ou melhor só no último ponto', () => {
    const pts = [pt(0, 40), pt(500, 28, 28), pt(1000, 25, 25)];
    expect(evolucao(snap(), pts, 0)!.construcao).not.toBeNull();
    expect(evolucao(snap({ invalid: true }), pts, 0)!.construcao).toBeNull();
    expect(evolucao(snap(), [pt(0, 40), pt(1000, 25, 25)], 0)!.construcao).toBeNull();
  });
  test.each([
    [snap({ running: true, phase: 'Preparando' }), 0, true, 'Preparando o motor…'],
    [snap({ running: true, phase: 'Construindo' }), 0, true, 'Calculando…'],
    [snap(), 0, false, 'Ainda sem fechamento. Tecle F9 ou F8.'],
    [snap({ best: 21 }), 1200, false, 'Gráfico reiniciado.'],
    [snap({ best: 21 }), 0, false, 'Sem pontos para mostrar.'],
  ])('caixa vazia %#', (s, desde, animar, texto) => {
    expect(textoEvolucaoVazia(s, desde)).toEqual({ animar, texto });
  });
});

describe('o gráfico termina no total dos cartões', () => {
  const amostras = [pt(0, 40), pt(1000, 35, 35), pt(2000, 30, 30)];
  test.each([
    // running, phase, elapsed, snapshot total and best, samples -> newest point added
    ['rodando, amostras atrasadas', true, 'Reduzindo', 2800, 28, 28, amostras, { t_ms: 2800, total: 28, best: 28 }],
    ['sem melhor próprio: o melhor do instantâneo é o fechamento anterior', true, 'Construindo', 900, 12, 50, [pt(0, 0), pt(500, 8)], { t_ms: 900, total: 12, best: null }],
    ['sem amostras ainda', true, 'Construindo', 300, 5, 50, [], { t_ms: 300, total: 5, best: null }],
    ['preparando: o total ainda é o do fechamento anterior', true, 'Preparando', 4000, 50, 50, [pt(0, 0)], null],
    ['parado', false, 'Concluído', 2800, 28, 28, amostras, null],
  ])('%s', (_n, running, phase, elapsed_ms, total, best, pts, novo) => {
    const r = pontosComAgora(snap({ running, phase, elapsed_ms, total, best }), pts);
    if (novo === null) expect(r).toBe(pts);
    else expect(r).toEqual([...pts, { ...novo, uncovered: 0 }]);
  });
  test('amostras mais novas que o instantâneo esperam o próximo: a linha termina no total do cartão', () => {
    const r = pontosComAgora(snap({ running: true, phase: 'Reduzindo', elapsed_ms: 1500, total: 33, best: 35 }), amostras);
    expect(r).toEqual([pt(0, 40), pt(1000, 35, 35), { t_ms: 1500, total: 33, best: 35, uncovered: 0 }]);
    const igual = pontosComAgora(snap({ running: true, phase: 'Reduzindo', elapsed_ms: 2000, total: 30, best: 30 }), amostras);
    expect(igual[igual.length - 1]).toEqual({ t_ms: 2000, total: 30, best: 30, uncovered: 0 });
  });
  test('a linha TOTAL termina no total do cartão', () => {
    const s = snap({ running: true, phase: 'Reduzindo', mode: 'Regra do Olvadra', elapsed_ms: 2800, total: 28, best: 28, max_total: 40 });
    const e = evolucao(s, amostras, 0)!;
    const [, y] = e.total[e.total.length - 1];
    expect(Math.round(((160 - y) / 160) * e.topo)).toBe(28);
    expect(e.agora).toBeCloseTo(e.total[e.total.length - 1][0]);
  });
});

describe('gráficos de carga', () => {
  test('o mais novo fica na borda direita; com menos de dois, nada', () => {
    expect(pontosCarga([50], 100)).toEqual([]);
    const p = pontosCarga([0, 50, 150], 100);
    expect(p[2]).toEqual([200, 0]);
    expect(p[1][1]).toBe(25);
    expect(p[0][0]).toBeCloseTo((57 / 59) * 200);
  });
  test('guarda só as últimas 60 leituras', () => {
    const p = pontosCarga(Array.from({ length: 70 }, (_, i) => i), 100);
    expect(p).toHaveLength(60);
    expect(p[0][0]).toBe(0);
  });
  test('topo da memória', () => {
    expect(topoMemoria([])).toBe(64 * 1024 ** 2 * 1.25);
    expect(topoMemoria([100 * 1024 ** 2])).toBe(125 * 1024 ** 2);
  });
});

describe('Dezenas', () => {
  test('resumo, alturas e média', () => {
    const r = resumoDezenas([10, 12, 12, 8])!;
    expect([r.max, r.min, r.media, r.diferenca]).toEqual([12, 8, '10,5', 4]);
    expect(r.alturas[1]).toBeCloseTo(1 / 1.1);
    expect(r.contagens).toBe(true);
    expect(r.rotulos).toEqual(['01', '02', '03', '04']);
  });
  test('mais de 30 dezenas: sem contagens, rótulos alternados', () => {
    const r = resumoDezenas(Array(41).fill(3))!;
    expect(r.contagens).toBe(false);
    expect(r.rotulos.slice(0, 4)).toEqual(['01', '', '03', '']);
    expect(r.rotulos[40]).toBe('41');
  });
  test('tudo zero não divide por zero', () => {
    expect(resumoDezenas([0, 0])!.alturas).toEqual([0, 0]);
  });
});

describe('Histórico', () => {
  const hoje = new Date(2026, 11, 14, 15, 0);
  test.each([
    [new Date(2026, 11, 14, 9, 5).toISOString(), '09:05'],
    [new Date(2026, 10, 3, 23, 59).toISOString(), '03/11 23:59'],
    ['lixo', '-'],
  ])('quando %s -> %s', (iso, texto) => {
    expect(fmtQuando(iso, hoje)).toBe(texto);
  });
  test('células', () => {
    const e = {
      quando: new Date(2026, 11, 14, 9, 5).toISOString(),
      aba: '',
      params: '15/6/4/5',
      modo: '',
      fase: 'Interrompido',
      jogos: 1234,
      valido: false,
      tempoMs: 65000,
      semente: 59087,
      limite: null,
    };
    expect(celulasHistorico(e, hoje)).toEqual({
      quando: '09:05',
      jogo: '-',
      params: '15/6/4/5',
      modo: '-',
      jogos: '1.234',
      jogosComNome: '1.234 jogos',
      tempo: '1:05',
      limite: 'sem limite',
      semente: '59087',
      resultado: 'Interrompido · inválido',
      invalido: true,
    });
    expect(celulasHistorico({ ...e, limite: 300, valido: true, fase: 'Concluído' }, hoje)).toMatchObject({
      limite: '5 min',
      resultado: 'Concluído',
    });
  });
});

describe('coluna de resultado', () => {
  test.each([
    ['nunca rodou', snap(), { melhor: '-', notaMelhor: 'nenhum fechamento ainda', completo: 'NÃO', completoErro: false, notaCompleto: 'sem fechamento' }],
    [
      'parado sem fechamento completo',
      snap({ best: 30, invalid: true, phase: 'Interrompido' }),
      { melhor: '30', notaMelhor: 'incompleto, não garante o prêmio', completo: 'NÃO', completoErro: true, notaCompleto: 'interrompido antes de cobrir todas as formações' },
    ],
    [
      'validação reprovou',
      snap({ best: 30, invalid: true, phase: 'Concluído' }),
      { melhor: '30', completoErro: true, notaCompleto: 'a validação reprovou o resultado' },
    ],
    [
      'concluído',
      snap({ best: 1234, complete: true, phase: 'Concluído' }),
      { melhor: '1.234', notaMelhor: 'menor válido encontrado', completo: 'SIM', notaCompleto: 'melhor fechamento (1.234 jogos) válido' },
    ],
  ])('%s', (_n, s, esperado) => {
    expect(cartoes(s)).toMatchObject(esperado);
  });

  test('estatísticas: Formação com way, Descobertas destacadas enquanto roda', () => {
    const e = estatisticas(snap({ running: true, uncovered: 3, temperature: 0.12345, target: null }));
    expect(e.map((x) => x.rotulo)).toEqual(['Trocas', 'Tentativas', 'Apagados', 'Descobertas', 'Alvo', 'Temperatura', 'Máx.total', 'Fase · Modo']);
    expect(e[3].destaque).toBe(true);
    expect(e[4].valor).toBe('-');
    expect(e[5].valor).toBe('0,123');
    const w = estatisticas(snap({ running: true, way: 7, uncovered: 3 }));
    expect([w[3].rotulo, w[3].valor, w[3].destaque]).toEqual(['Formação', '7', false]);
  });

  test('copiar estatísticas', () => {
    const t = textoEstatisticas(snap({ total: 21, best: 21, complete: true, moved: 1500, phase: 'Concluído' }));
    expect(t.split('\n').slice(0, 4)).toEqual(['Total\t21', 'Melhor\t21', 'Fechamento completo\tSIM', 'Trocas\t1.500']);
    expect(t.split('\n')).toHaveLength(11);
  });

  test.each([
    [92, 300, 200, 92],
    [92, 300, 300, 92],
    [92, 200, 400, 46],
    [52, 100, 1000, 14],
  ])('tamanho ajustado %i em %i com texto %i -> %i', (base, caixa, texto, r) => {
    expect(tamanhoAjustado(base, caixa, texto)).toBe(r);
  });
});

describe('Sistema', () => {
  test.each([
    [{ cpu: 'x', nucleos: 4, threads: 8, ghz: 3.42, ram_total: 16 * 1024 ** 3 }, '4 núcleos · 8 threads · 3,4 GHz · 16 GB RAM'],
    [{ cpu: 'x', nucleos: null, threads: 2, ghz: 0, ram_total: 7.6 * 1024 ** 3 }, '2 threads · 8 GB RAM'],
  ])('linha da máquina %#', (m, texto) => {
    expect(linhaMaquina(m)).toBe(texto);
  });
  test.each([
    [0, false, 'motor parado'],
    [0, true, 'motor rodando'],
    [1, true, 'motor rodando'],
    [3, false, '3 cálculos rodando'],
  ])('%i no resumo, frente rodando %s -> %s', (n, f, t) => {
    expect(textoMotores(n, f)).toBe(t);
  });
  test('dica do limite inferior', () => {
    expect(dicaLimite(true)).toBe('Piso teórico, não é meta. Limite de Schönheim, porque Garantia = Condição.');
    expect(dicaLimite(false)).toMatch(/^Piso teórico, não é meta\. Contagem simples \(fraca\)/);
  });
});

test('animação: atrasos espalhados em 0..2,4 s', () => {
  expect(atrasoChip(0, 0)).toBe(0);
  expect(atrasoChip(1, 0)).toBeCloseTo((17 / 40) * 2.4);
  expect(atrasoChip(12, 1)).toBeCloseTo((((17 * 12 + 5) % 40) / 40) * 2.4);
});
