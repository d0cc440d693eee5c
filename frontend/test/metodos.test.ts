import { beforeEach, describe, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { acao } from '../src/acoes';
import { getAbaCorrente, getRodando, setAbaCorrente, setRodando } from '../src/api';
import { reduzir, type Acao } from '../src/store/acoes';
import { estadoInicial, type Estado } from '../src/store/estado';
import { validarGravado } from '../src/store/gravado';
import { abrirAbasSalvas, criarMetodos } from '../src/store/metodos';
import { OPTIONS_PADRAO } from '../src/tipos';
import { nativo } from './nativo';

/** A store without rendering: the state in a ref, every action recorded. */
function loja() {
  const ref = { current: estadoInicial(validarGravado({})) as Estado };
  const acoes: Acao[] = [];
  const d = (a: Acao) => {
    acoes.push(a);
    ref.current = reduzir(ref.current, a);
  };
  const m = criarMetodos(ref, d);
  return { ref, acoes, d, m };
}

/** A store with n open tabs (display order = ids) and the tab at `frente` in front. */
async function lojaCom(n: number, frente = 0) {
  const l = loja();
  const ids = nativo.abrir(n);
  l.d({ tipo: 'abas', abas: ids.map((id, i) => ({ id, nome: `T${i}` })), sessoes: {}, frente: { id: ids[frente], snap: nativo.snapshot(ids[frente]), samples: [] } });
  setAbaCorrente(ids[frente]);
  nativo.chamadas = [];
  l.acoes.length = 0;
  return { ...l, ids };
}

beforeEach(() => {
  nativo.reiniciar();
  setAbaCorrente(0);
  setRodando(false);
});

describe('abrirAbasSalvas', () => {
  const aba = (nome: string, v: number) => ({ nome, p: { v, k: 6, t: 4, m: 5 }, o: OPTIONS_PADRAO });
  test.each<[string, object, string | null, string[], number]>([
    ['sem registro: uma aba padrão', {}, null, ['Meu Jogo'], 15],
    ['abas salvas, ativa restaurada', { abas: [aba('A', 20), aba('B', 25)], ativa: 1 }, null, ['A', 'B'], 25],
    ['recusadas pelo nativo: uma aba padrão', { abas: [aba('A', 99)] }, 'v fora do intervalo', ['Meu Jogo'], 15],
  ])('%s', async (_n, gravado, falha, nomes, vFrente) => {
    const { ref, d, m } = loja();
    if (falha) nativo.falhasUmaVez.set('abrir_abas', falha);
    await abrirAbasSalvas(validarGravado(gravado as Parameters<typeof validarGravado>[0]), d, m);
    expect(ref.current.abas.map((a) => a.nome)).toEqual(nomes);
    expect(ref.current.snap?.params.v).toBe(vFrente);
    expect(getAbaCorrente()).toBe(ref.current.ativa);
    expect(nativo.contar('abrir_abas')).toBe(falha ? 2 : 1);
  });
});

describe('atualizar', () => {
  test('resposta atrasada de uma aba que saiu da frente não mexe em rodando nem no snapshot', async () => {
    const { ref, m, ids } = await lojaCom(2, 0);
    nativo.abas.get(ids[0])!.running = true;
    nativo.segurar.add('snapshot');
    const p = m.atualizar();
    await vi.waitFor(() => expect(nativo.segurados.length).toBe(1));
    setAbaCorrente(ids[1]);
    ref.current = { ...ref.current, ativa: ids[1] };
    nativo.segurados[0].soltar();
    await p;
    expect(getRodando()).toBe(false);
    expect(ref.current.snap?.running).toBe(false);
  });

  test('sem aba: nenhum comando', async () => {
    const { m } = loja();
    expect(await m.atualizar()).toBeUndefined();
    expect(nativo.chamadas).toEqual([]);
  });
});

describe('exec', () => {
  test('sucesso: devolve o resultado e atualiza snapshot, samples e resumo', async () => {
    const { m } = await lojaCom(1);
    const r = await m.exec(async () => 7);
    expect(r).toBe(7);
    await vi.waitFor(() => expect(nativo.chamadas.map((c) => c.cmd)).toEqual(['snapshot', 'samples', 'resumo_abas']));
  });

  test('falha: aviso de erro com o texto, nada devolvido, a aba é atualizada mesmo assim', async () => {
    const { m, ref } = await lojaCom(1);
    const r = await m.exec(async () => {
      throw new Error('Ação indisponível agora.');
    });
    expect(r).toBeUndefined();
    expect(ref.current.aviso).toEqual({ texto: 'Ação indisponível agora.', icone: 'erro' });
    expect(nativo.contar('snapshot')).toBe(1);
    expect(nativo.contar('samples')).toBe(1);
  });
});

describe('ativar e novaAba', () => {
  test('ativar a aba da frente não chama nada', async () => {
    const { m, ids } = await lojaCom(2, 0);
    await m.ativar(ids[0]);
    expect(nativo.chamadas).toEqual([]);
  });

  test('de dois ativar seguidos vale o último, mesmo que o primeiro responda depois', async () => {
    const { m, ids, ref } = await lojaCom(3, 0);
    nativo.segurar.add('snapshot');
    const a = m.ativar(ids[1]);
    await vi.waitFor(() => expect(nativo.segurados.length).toBe(1));
    nativo.segurar.clear();
    await m.ativar(ids[2]);
    nativo.segurados[0].soltar();
    await a;
    expect(ref.current.ativa).toBe(ids[2]);
    expect(getAbaCorrente()).toBe(ids[2]);
  });

  test('novaAba: base é a aba da frente, nome livre seguinte, vai para a frente', async () => {
    const { m, ids, ref } = await lojaCom(1);
    ref.current = { ...ref.current, abas: [{ id: ids[0], nome: 'Meu Jogo' }] };
    const id = await m.novaAba();
    expect(nativo.chamadas[0]).toEqual({ cmd: 'nova_aba', args: { base: ids[0] } });
    expect(ref.current.abas[ref.current.abas.length - 1]).toEqual({ id, nome: 'Jogo 2' });
    expect(ref.current.ativa).toBe(id);
    expect(getAbaCorrente()).toBe(id);
  });

  test('novaAba sem aba na frente manda base null', async () => {
    const { m } = loja();
    await m.novaAba('X');
    expect(nativo.chamadas[0]).toEqual({ cmd: 'nova_aba', args: { base: null } });
  });
});

describe('fecharAbas', () => {
  type Caso = [nome: string, n: number, frente: number, fechar: number[], forcado: boolean, ajuste: (ids: number[]) => void, esperado: { pede?: boolean; restam: number; frente: number }];
  const nada = () => {};
  test.each<Caso>([
    ['a única aba fica', 1, 0, [0], true, nada, { restam: 1, frente: 0 }],
    ['todas de uma vez: nada', 3, 0, [0, 1, 2], true, nada, { restam: 3, frente: 0 }],
    ['id desconhecido é ignorado', 2, 0, [9], true, nada, { restam: 2, frente: 0 }],
    ['rodando pede confirmação', 3, 0, [1], false, (ids) => (nativo.abas.get(ids[1])!.running = true), { pede: true, restam: 3, frente: 0 }],
    ['fechamento não exportado pede confirmação', 3, 0, [1], false, (ids) => (nativo.abas.get(ids[1])!.wheel_len = 5), { pede: true, restam: 3, frente: 0 }],
    ['fechamento exportado fecha', 3, 0, [1], false, (ids) => Object.assign(nativo.abas.get(ids[1])!, { wheel_len: 5, exported: true }), { restam: 2, frente: 0 }],
    ['sem linha no resumo (trava ocupada) pede confirmação', 3, 0, [1], false, (ids) => (nativo.abas.get(ids[1])!.ocupada = true), { pede: true, restam: 3, frente: 0 }],
    ['forçado fecha sem perguntar', 3, 0, [1], true, (ids) => (nativo.abas.get(ids[1])!.running = true), { restam: 2, frente: 0 }],
    ['C na frente de cinco: D vem', 5, 2, [2], true, nada, { restam: 4, frente: 3 }],
    ['E na frente: D vem', 5, 4, [4], true, nada, { restam: 4, frente: 3 }],
  ])('%s', async (_n, n, frente, fechar, forcado, ajuste, esperado) => {
    const { m, ids, ref, acoes } = await lojaCom(n, frente);
    ajuste(ids);
    await m.fecharAbas(fechar.map((i) => ids[i] ?? i), forcado);
    expect(acoes.some((a) => a.tipo === 'pedirFecharAba')).toBe(!!esperado.pede);
    expect(ref.current.abas.length).toBe(esperado.restam);
    expect(ref.current.ativa).toBe(ids[esperado.frente]);
    expect(getAbaCorrente()).toBe(ids[esperado.frente]);
    expect(nativo.abas.size).toBe(esperado.restam);
    if (forcado) expect(nativo.contar('resumo_abas')).toBe(0);
  });
});

describe('F8 e F9', () => {
  test.each<[nome: string, falha: string | null, rodandoAntes: number, aviso: string | null]>([
    ['a fase do cálculo novo antes do aviso de recursos', null, 0, null],
    ['o aviso de recursos ainda vem, depois do snapshot', null, 2, '3 cálculos rodando em 2 núcleos: cada um vai ficar mais lento.'],
    ['início recusado: o erro, sem ler a máquina', 'Já está rodando.', 0, 'Já está rodando.'],
  ])('%s', async (_n, falha, rodandoAntes, aviso) => {
    const { m, ids, ref, d, acoes: feitas } = await lojaCom(1 + rodandoAntes);
    for (const id of ids.slice(1)) nativo.abas.get(id)!.running = true;
    if (falha) nativo.falhasUmaVez.set('start', falha);
    await acao('run_rule').run({ ...m, s: ref.current, d, escuro: false });
    // The machine is read once per page life, so only the order after the start is checked.
    expect(nativo.chamadas.slice(0, 2).map((c) => c.cmd)).toEqual(['start', 'snapshot']);
    const avisos = feitas.flatMap((a) => (a.tipo === 'aviso' && a.aviso ? [a.aviso.texto] : []));
    expect(avisos).toEqual(aviso ? [aviso] : []);
  });
});
