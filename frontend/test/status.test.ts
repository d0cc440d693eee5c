import { describe, expect, test } from 'vitest';
import { avaliarRecursos } from '../src/recursos';
import { fonteAjuda, mensagemStatus, textoLimite } from '../src/status';
import { sairPrecisaConfirmar } from '../src/componentes/Saida';
import type { TabSummary } from '../src/tipos';
import { snap } from './fixtures';

describe('mensagem da linha de status: a primeira que vale', () => {
  const aviso = { texto: 'Fechamento marcado (21 jogos)', icone: 'marca' as const };
  test.each([
    ['sem snapshot: vazia', { id: 'run_rule' as const, texto: 'ajuda' }, aviso, null, null],
    ['ajuda ganha do aviso', { id: 'run_rule' as const, texto: 'ajuda' }, aviso, snap(), { tipo: 'ajuda', id: 'run_rule', texto: 'ajuda' }],
    ['ajuda ainda não chegou: aviso', { id: 'run_rule' as const, texto: null }, aviso, snap(), { tipo: 'aviso', aviso }],
    ['sem ajuda: aviso', null, aviso, snap(), { tipo: 'aviso', aviso }],
    ['sem nada: status do snapshot', null, null, snap({ status: 'Pronto' }), { tipo: 'status', texto: 'Pronto' }],
  ])('%s', (_n, ajuda, av, sn, esperado) => {
    expect(mensagemStatus(ajuda, av, sn)).toEqual(esperado);
  });

  test.each([
    ['exit', 'nenhuma'],
    ['new_tab', 'fixa'],
    ['import_matrix', 'fixa'],
    ['run_rule', 'nativa'],
    ['close_tab', 'nativa'],
  ] as const)('ajuda de %s: %s', (id, fonte) => {
    expect(fonteAjuda(id)).toBe(fonte);
  });
});

describe('texto do limite', () => {
  const o = snap().options;
  test.each([
    // No time left while the limit cannot end the run: the construction, the engine's making
    // and a given wheel's load go on past it, a rule run's reduction may end before it.
    ['construção antes do limite', snap({ running: true, phase: 'Construindo', elapsed_ms: 29_999 }), 'Para em 0:30 · só após a construção'],
    ['limite atingido na construção', snap({ running: true, phase: 'Construindo', elapsed_ms: 30_000 }), 'Limite atingido · terminando a construção'],
    ['preparando a construção', snap({ running: true, phase: 'Preparando', mode: 'Regra + annealing', elapsed_ms: 10 }), 'Para em 0:30 · só após a construção'],
    ['carregando para continuar', snap({ running: true, phase: 'Preparando', mode: 'Continuar', elapsed_ms: 10 }), 'Para em 0:30 · só após carregar o fechamento'],
    ['carregando a matriz além do limite', snap({ running: true, phase: 'Preparando', mode: 'Matriz + annealing', elapsed_ms: 31_000 }), 'Limite atingido · carregando o fechamento'],
    ['regra sobre a matriz carregando', snap({ running: true, phase: 'Preparando', mode: 'Regra sobre a matriz', elapsed_ms: 10 }), 'Para em 0:30 · só após carregar o fechamento'],
    ['redução da regra', snap({ running: true, phase: 'Reduzindo', mode: 'Regra do Olvadra', elapsed_ms: 1_000 }), 'Para em 0:30 ou ao fim da redução'],
    ['validação antes do limite', snap({ running: true, phase: 'Validando', elapsed_ms: 1_000 }), 'Validação final'],
    ['limite grande', snap({ running: true, phase: 'Construindo', options: { ...o, time_limit_secs: 2n ** 64n - 1n }, elapsed_ms: 1_000 }), 'Para em 5124095576030431:00:15 · só após a construção'],
    ['faltando: parte de segundo conta inteira', snap({ running: true, phase: 'Annealing', remaining_ms: 12001 }), 'Para em 0:30 · faltam 0:13'],
    ['faltando 0 fora da construção', snap({ running: true, phase: 'Annealing', remaining_ms: 0 }), 'Para em 0:30 · faltam 0:00'],
    ['rodando sem limite', snap({ running: true, phase: 'Reduzindo', options: { ...o, auto_stop: false } }), 'Sem parada automática'],
    ['construção sem limite', snap({ running: true, phase: 'Construindo', options: { ...o, auto_stop: false } }), 'Sem parada automática'],
    ['com fechamento', snap({ wheel_len: 1234 }), '1.234 jogos'],
    ['parado com parada automática', snap(), 'Parada automática 30 s'],
    ['parado, 5 min', snap({ options: { ...o, time_limit_secs: 300 } }), 'Parada automática 5 min'],
    ['parado sem parada automática', snap({ options: { ...o, auto_stop: false } }), 'Parada automática desligada'],
  ])('%s', (_n, sn, texto) => {
    expect(textoLimite(sn)).toBe(texto);
  });
});

const linha = (aba: number, running: boolean, memory_bytes = 0): TabSummary => ({
  aba,
  running,
  phase: running ? 'Reduzindo' : 'Início',
  total: 0,
  wheel_len: 0,
  exported: false,
  memory_bytes,
});

describe('aviso de recursos', () => {
  const maq = { threads: 2, ram_total: 10 * 1024 ** 3 };
  const livre = { memoria: false, cpu: false };
  test.each([
    ['dois em dois núcleos: nada', [linha(1, true), linha(2, true)], livre, null, livre],
    [
      'terceiro em dois núcleos: aviso de processador',
      [linha(1, true), linha(2, true), linha(3, true)],
      livre,
      { texto: '3 cálculos rodando em 2 núcleos: cada um vai ficar mais lento.', icone: 'info' },
      { memoria: false, cpu: true },
    ],
    [
      'quarto: não repete',
      [linha(1, true), linha(2, true), linha(3, true), linha(4, true)],
      { memoria: false, cpu: true },
      null,
      { memoria: false, cpu: true },
    ],
    ['parados não contam', [linha(1, true), linha(2, false), linha(3, false)], { memoria: false, cpu: true }, null, livre],
    [
      'memória acima de 70 %: erro, e o de processador fica para depois',
      [linha(1, true, 4 * 1024 ** 3), linha(2, true, 3.5 * 1024 ** 3), linha(3, true, 0)],
      livre,
      { texto: '3 cálculos rodando somam 7,5 GB de memória: o computador pode ficar muito lento.', icone: 'erro' },
      { memoria: true, cpu: true },
    ],
    ['exatamente 70 %: nada', [linha(1, true, 7 * 1024 ** 3)], livre, null, livre],
    [
      'memória já avisada, processador novo',
      [linha(1, true, 8 * 1024 ** 3), linha(2, true), linha(3, true)],
      { memoria: true, cpu: false },
      { texto: '3 cálculos rodando em 2 núcleos: cada um vai ficar mais lento.', icone: 'info' },
      { memoria: true, cpu: true },
    ],
  ])('%s', (_n, resumo, antes, aviso, pressao) => {
    const r = avaliarRecursos(resumo, maq, antes);
    expect(r.aviso).toEqual(aviso);
    expect(r.pressao).toEqual(pressao);
  });
});

describe('sair pede confirmação', () => {
  test.each([
    ['nada rodando', false, [1, 2], [linha(1, false), linha(2, false)], false],
    ['aba da frente rodando', true, [1], [linha(1, false)], true],
    ['outra aba rodando', false, [1, 2], [linha(1, false), linha(2, true)], true],
    ['aba sem linha (trava ocupada)', false, [1, 2], [linha(1, false)], true],
    ['resumo falhou', false, [1], null, true],
    ['aba parada com fechamento não exportado', false, [1, 2], [linha(1, false), { ...linha(2, false), wheel_len: 44 }], true],
    ['fechamento já exportado', false, [1], [{ ...linha(1, false), wheel_len: 44, exported: true }], false],
  ])('%s', (_n, frente, abas, resumo, esperado) => {
    expect(sairPrecisaConfirmar(frente, abas, resumo)).toBe(esperado);
  });
});
