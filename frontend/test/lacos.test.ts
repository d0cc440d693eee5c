import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { setAbaCorrente, setRodando } from '../src/api';
import { reduzir, type Acao } from '../src/store/acoes';
import { estadoInicial, type Estado } from '../src/store/estado';
import { validarGravado } from '../src/store/gravado';
import { iniciarLacoSnapshot, iniciarResumoEEventos } from '../src/store/lacos';
import { criarMetodos } from '../src/store/metodos';
import { eventos, nativo } from './nativo';
import { snap } from './fixtures';

function lojaCom1() {
  const ref = { current: estadoInicial(validarGravado({})) as Estado };
  const acoes: Acao[] = [];
  const d = (a: Acao) => {
    acoes.push(a);
    ref.current = reduzir(ref.current, a);
  };
  const [id] = nativo.abrir(1);
  d({ tipo: 'abas', abas: [{ id, nome: 'Meu Jogo' }], sessoes: {}, frente: { id, snap: nativo.snapshot(id), samples: [] } });
  setAbaCorrente(id);
  nativo.chamadas = [];
  return { ref, acoes, d, m: criarMetodos(ref, d), id };
}

beforeEach(() => {
  vi.useFakeTimers();
  nativo.reiniciar();
  setAbaCorrente(0);
  setRodando(false);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('laço do snapshot', () => {
  test.each<[string, boolean, number, number, number]>([
    // name, running, ms, snapshots, samples
    ['parado: a cada 500 ms, sem samples', false, 2000, 5, 0],
    ['rodando: a cada 100 ms, samples no máximo uma vez por segundo', true, 2000, 21, 2],
  ])('%s', async (_n, rodando, ms, snapshots, samples) => {
    const { m, id } = lojaCom1();
    nativo.abas.get(id)!.running = rodando;
    const fim = iniciarLacoSnapshot(m, () => Date.now());
    await vi.advanceTimersByTimeAsync(ms);
    fim();
    expect(nativo.contar('snapshot')).toBe(snapshots);
    expect(nativo.contar('samples')).toBe(samples);
    await vi.advanceTimersByTimeAsync(2000);
    expect(nativo.contar('snapshot')).toBe(snapshots);
  });

  test('quando a aba para, busca os samples mais uma vez e volta aos 500 ms', async () => {
    const { m, id } = lojaCom1();
    nativo.abas.get(id)!.running = true;
    const fim = iniciarLacoSnapshot(m, () => Date.now());
    await vi.advanceTimersByTimeAsync(350);
    expect(nativo.contar('samples')).toBe(1);
    nativo.abas.get(id)!.running = false;
    await vi.advanceTimersByTimeAsync(100);
    expect(nativo.contar('samples')).toBe(2);
    const antes = nativo.contar('snapshot');
    await vi.advanceTimersByTimeAsync(1000);
    expect(nativo.contar('snapshot') - antes).toBe(2);
    expect(nativo.contar('samples')).toBe(2);
    fim();
  });

  test('falhas não param o laço', async () => {
    const { m } = lojaCom1();
    nativo.falhas.set('snapshot', 'Esta aba já foi fechada.');
    const fim = iniciarLacoSnapshot(m, () => Date.now());
    await vi.advanceTimersByTimeAsync(1000);
    expect(nativo.contar('snapshot')).toBe(3);
    fim();
  });
});

describe('resumo e eventos', () => {
  test('resumo a cada segundo; aba-terminou registra e atualiza o resumo', async () => {
    const { m, d, ref, id } = lojaCom1();
    const fim = iniciarResumoEEventos(m, d);
    await vi.advanceTimersByTimeAsync(3000);
    expect(nativo.contar('resumo_abas')).toBe(3);
    eventos.get('aba-terminou')!({ aba: id, snap: snap({ wheel_len: 9, phase: 'Concluído' }) });
    expect(ref.current.historico.map((h) => h.jogos)).toEqual([9]);
    expect(nativo.contar('resumo_abas')).toBe(4);
    // the finished run's samples, even when the snapshot loop never saw it running
    expect(nativo.contar('samples')).toBe(1);
    eventos.get('aba-terminou')!({ aba: id + 1, snap: snap({ wheel_len: 3, phase: 'Concluído' }) });
    expect(nativo.contar('samples')).toBe(1);
    expect(nativo.contar('resumo_abas')).toBe(5);
    eventos.get('aba-terminou')!({ aba: 'x' });
    expect(ref.current.historico.length).toBe(1);
    fim();
    expect(eventos.has('aba-terminou')).toBe(false);
    await vi.advanceTimersByTimeAsync(3000);
    expect(nativo.contar('resumo_abas')).toBe(5);
  });
});
