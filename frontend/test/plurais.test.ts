// Every text where a count meets a noun says "1 jogo", never "1 jogos".
import { expect, test } from 'vitest';
import { textoFecharAbas, textoLimpar, textoSair } from '../src/componentes/dialogos/confirmacoes';
import { linhaMaquina } from '../src/componentes/vista/PainelSistema';
import { previaSelecao } from '../src/exportacao';
import { fmtNumero } from '../src/formato';
import { cartoes, celulasHistorico } from '../src/graficos';
import { avaliarRecursos } from '../src/recursos';
import { textoLimite } from '../src/status';
import { reduzir } from '../src/store/acoes';
import type { TabSummary } from '../src/tipos';
import { estado, snap } from './fixtures';

const resumo = (over: Partial<TabSummary>): TabSummary => ({
  aba: 1,
  running: false,
  phase: 'Concluído',
  total: 1,
  wheel_len: 1,
  exported: false,
  memory_bytes: 0,
  ...over,
});

const historico = {
  quando: new Date(2026, 11, 14, 9, 5).toISOString(),
  aba: 'Meu Jogo',
  params: '15/6/4/5',
  modo: 'Regra do Olvadra',
  fase: 'Concluído',
  valido: true,
  tempoMs: 1000,
  semente: 1,
  limite: null,
};

const GB = 1024 ** 3;

test.each([
  ['cartão Fechamento completo', () => cartoes(snap({ best: 1, complete: true })).notaCompleto, 'melhor fechamento (1 jogo) válido'],
  ['cartão Fechamento completo, 2', () => cartoes(snap({ best: 2, complete: true })).notaCompleto, 'melhor fechamento (2 jogos) válido'],
  ['barra de status', () => textoLimite(snap({ wheel_len: 1 })), '1 jogo'],
  ['barra de status, 1.000', () => textoLimite(snap({ wheel_len: 1000 })), '1.000 jogos'],
  ['limpar, os dois', () => textoLimpar(1, 1, fmtNumero), '1 jogo será descartado, junto com o fechamento marcado (1 jogo).'],
  ['limpar, só o atual', () => textoLimpar(1, 0, fmtNumero), '1 jogo será descartado.'],
  ['limpar, 3 e 2', () => textoLimpar(3, 2, fmtNumero), '3 jogos serão descartados, junto com o fechamento marcado (2 jogos).'],
  ['limpar, só o marcado', () => textoLimpar(0, 1, fmtNumero), 'O fechamento marcado (1 jogo) será descartado.'],
  [
    'fechar uma aba',
    () => textoFecharAbas([{ nome: 'A', resumo: resumo({}) }], fmtNumero)!.linhas[0],
    'O fechamento (1 jogo) não foi exportado e será descartado.',
  ],
  ['sair', () => textoSair(1, 1, 0, fmtNumero).linhas[0], 'Parar o motor e sair? O melhor fechamento (1 jogo) não foi exportado.'],
  ['histórico em cartões', () => celulasHistorico({ ...historico, jogos: 1 }, new Date()).jogosComNome, '1 jogo'],
  ['prévia DAT de uma linha selecionada', () => previaSelecao('Dat', '01 02 03', '; C(15,6,4,5) 24 jogos', 1)[0], '; C(15,6,4,5) 1 jogo'],
  ['prévia DAT de um fechamento de um jogo', () => previaSelecao('Dat', '01 02 03', '; C(15,6,4,5) 1 jogo', 2)[0], '; C(15,6,4,5) 2 jogos'],
  ['máquina de um núcleo', () => linhaMaquina({ cpu: 'x', nucleos: 1, threads: 1, ghz: 0, ram_total: 4 * GB }), '1 núcleo · 1 thread · 4 GB RAM'],
  [
    'memória de um cálculo',
    () => avaliarRecursos([resumo({ running: true, memory_bytes: 3 * GB })], { threads: 4, ram_total: 4 * GB }, { memoria: false, cpu: false }).aviso?.texto,
    '1 cálculo rodando soma 3,0 GB de memória: o computador pode ficar muito lento.',
  ],
  [
    'cálculos num núcleo',
    () =>
      avaliarRecursos([resumo({ running: true }), resumo({ aba: 2, running: true })], { threads: 1, ram_total: 64 * GB }, { memoria: false, cpu: false })
        .aviso?.texto,
    '2 cálculos rodando em 1 núcleo: cada um vai ficar mais lento.',
  ],
  ['aviso do export', () => reduzir(estado(), { tipo: 'exportado', caminho: '/tmp/a.txt', n: 1 }).aviso?.texto, '1 jogo gravado em /tmp/a.txt'],
])('%s', (_nome, texto, esperado) => {
  expect(texto()).toBe(esperado);
});
