import { describe, expect, test } from 'vitest';
import { escreverJson, lerJson } from '../src/json';
import { reduzir } from '../src/store/acoes';
import { estadoInicial } from '../src/store/estado';
import { lerTextoGravado, montarGravado, validarGravado, type Gravado } from '../src/store/gravado';
import { OPTIONS_PADRAO, PARAMS_PADRAO } from '../src/tipos';
import { estado, snap } from './fixtures';

const ler = (texto: string | null) => validarGravado(lerTextoGravado(texto));

const PADRAO: Gravado = {
  abas: [],
  ativa: 0,
  tema: 'sistema',
  recentes: [],
  pastaExport: '',
  abrirExportado: true,
  dezenasExport: {},
  painel: 'evolucao',
  historico: [],
};

const p20 = { v: 20, k: 6, t: 4, m: 5 };
const o90 = { auto_stop: false, time_limit_secs: 90, warn_clear: false, seed: 18446744073709551615n };
const entrada = {
  quando: '2026-01-02T03:04:05.000Z',
  aba: 'A',
  params: '15/6/4/5',
  modo: 'Regra do Olvadra',
  fase: 'Concluído',
  jogos: 12,
  valido: true,
  tempoMs: 1500,
  semente: 5,
  limite: null,
};

describe('leitura do registro', () => {
  test.each<[string, string | null, Partial<Gravado>]>([
    ['ausente', null, {}],
    ['vazio', '', {}],
    ['não é JSON', '{"abas": [', {}],
    ['JSON que não é objeto', '[1,2]', {}],
    ['objeto vazio', '{}', {}],
    ['layout antigo', escreverJson({ params: p20, options: o90, tema: 'escuro' }), { abas: [{ nome: 'Meu Jogo', p: p20, o: o90 }], tema: 'escuro' }],
    ['layout antigo sem options: nenhuma aba', escreverJson({ params: p20 }), {}],
    ['abas tem precedência sobre o layout antigo', escreverJson({ abas: [], params: p20, options: o90 }), {}],
    ['abas não é lista', '{"abas": {"nome": "x"}}', {}],
    [
      'abas com campos ruins: cada um cai no padrão',
      escreverJson({ abas: [{ nome: 7, p: { v: 20, k: 6, t: 4 }, o: { auto_stop: 'sim', time_limit_secs: -1, warn_clear: false, seed: 1.5 } }, 'lixo', null] }),
      { abas: [{ nome: '', p: PARAMS_PADRAO, o: { ...OPTIONS_PADRAO, warn_clear: false } }] },
    ],
    ['semente além de u64 cai no padrão', '{"abas":[{"nome":"A","p":{"v":15,"k":6,"t":4,"m":5},"o":{"auto_stop":true,"time_limit_secs":30,"warn_clear":true,"seed":18446744073709551616}}]}', { abas: [{ nome: 'A', p: PARAMS_PADRAO, o: OPTIONS_PADRAO }] }],
    ['parâmetro negativo cai no padrão', '{"abas":[{"nome":"A","p":{"v":-15,"k":6,"t":4,"m":5},"o":{}}]}', { abas: [{ nome: 'A', p: PARAMS_PADRAO, o: OPTIONS_PADRAO }] }],
    ['ativa ruim', '{"ativa": -1}', {}],
    ['ativa', '{"ativa": 3}', { ativa: 3 }],
    ['tema desconhecido', '{"tema": "azul"}', {}],
    ['recentes filtrados', '{"recentes": ["15/6/4/5", 3, "x", "15/6/4/5", "20/6/4/5"]}', { recentes: ['15/6/4/5', '20/6/4/5'] }],
    ['recentes além de 10 cortados', escreverJson({ recentes: Array.from({ length: 12 }, (_, i) => `${i + 10}/6/4/5`) }), { recentes: Array.from({ length: 10 }, (_, i) => `${i + 10}/6/4/5`) }],
    ['pastaExport', '{"pastaExport": "/home/u/"}', { pastaExport: '/home/u/' }],
    ['pastaExport ruim', '{"pastaExport": 5}', {}],
    ['abrirExportado', '{"abrirExportado": false}', { abrirExportado: false }],
    ['abrirExportado ruim', '{"abrirExportado": "false"}', {}],
    [
      'dezenasExport: entradas ruins caem fora',
      '{"dezenasExport": {"15": {"usar": true, "dezenas": [1, 2, 99]}, "16": {"usar": 1, "dezenas": []}, "x": {}, "17": {"usar": false, "dezenas": [100]}}}',
      { dezenasExport: { 15: { usar: true, dezenas: [1, 2, 99] } } },
    ],
    ['painel', '{"painel": "historico"}', { painel: 'historico' }],
    ['painel desconhecido', '{"painel": "pizza"}', {}],
    ['histórico: entradas ruins caem fora', escreverJson({ historico: [entrada, { ...entrada, jogos: 'x' }, 5, { ...entrada, quando: 'ontem' }] }), { historico: [entrada] }],
    ['histórico além de 100 cortado', escreverJson({ historico: Array.from({ length: 120 }, () => entrada) }), { historico: Array.from({ length: 100 }, () => entrada) }],
  ])('%s', (_n, texto, esperado) => {
    expect(ler(texto)).toEqual({ ...PADRAO, ...esperado });
  });
});

describe('gravação', () => {
  test('chaves na ordem fixa; só abas com sessão; ativa pelo índice', () => {
    const s = estado({
      abas: [
        { id: 4, nome: 'A' },
        { id: 5, nome: 'B' },
        { id: 6, nome: 'C' },
      ],
      ativa: 6,
      sessoes: { 4: { p: p20, o: o90 }, 6: { p: PARAMS_PADRAO, o: OPTIONS_PADRAO } },
    });
    const g = montarGravado(s);
    expect(Object.keys(g)).toEqual(['abas', 'ativa', 'tema', 'recentes', 'pastaExport', 'abrirExportado', 'dezenasExport', 'painel', 'historico']);
    expect(g.abas.map((a) => a.nome)).toEqual(['A', 'C']);
    expect(g.ativa).toBe(1);
  });

  test('o que se grava volta igual, sementes de 64 bits inclusive', () => {
    let s = estadoInicial(ler(null));
    s = reduzir(s, { tipo: 'abas', abas: [{ id: 1, nome: 'Meu Jogo' }], sessoes: {}, frente: { id: 1, snap: snap({ options: o90, params: p20 }), samples: [] } });
    s = reduzir(s, { tipo: 'tema', tema: 'claro' });
    s = reduzir(s, { tipo: 'dezenasExport', v: 20, troca: { usar: true, dezenas: [5, 6] } });
    const texto = escreverJson(montarGravado(s));
    expect(texto).toContain('"seed":18446744073709551615');
    const volta = ler(texto);
    expect(volta).toEqual(montarGravado(s));
    expect(lerJson(texto)).toEqual(lerJson(escreverJson(volta)));
  });
});
