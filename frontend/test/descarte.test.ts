import { beforeEach, describe, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { acao } from '../src/acoes';
import { setAbaCorrente } from '../src/api';
import { descartar } from '../src/descarte';
import { reduzir, type Acao } from '../src/store/acoes';
import { estadoInicial, type Estado, type PedidoLimpar } from '../src/store/estado';
import { validarGravado } from '../src/store/gravado';
import { criarMetodos } from '../src/store/metodos';
import type { Store } from '../src/store/Store';
import { nativo, type AbaFalsa } from './nativo';

/** A store over the fake native side with one tab in front. */
function loja(aba: Partial<AbaFalsa>) {
  const ref = { current: estadoInicial(validarGravado({})) as Estado };
  const d = (a: Acao) => void (ref.current = reduzir(ref.current, a));
  const [id] = nativo.abrir(1, aba);
  d({ tipo: 'abas', abas: [{ id, nome: 'A' }], sessoes: {}, frente: { id, snap: nativo.snapshot(id), samples: [] } });
  setAbaCorrente(id);
  nativo.chamadas = [];
  const st = { ...criarMetodos(ref, d), d, escuro: false, get s() { return ref.current; } } as Store;
  return { ref, st, id };
}

beforeEach(() => {
  nativo.reiniciar();
  setAbaCorrente(0);
});

describe('trocar parâmetros e limpar pedem antes de descartar', () => {
  test.each<[string, 'swap_params' | 'clear', Partial<AbaFalsa>, boolean, string]>([
    ['Shift+Insert com fechamento e marcado: pergunta', 'swap_params', { wheel_len: 44, marked_len: 18 }, true, 'swap_params'],
    ['Shift+Insert só com marcado: pergunta', 'swap_params', { marked_len: 18 }, true, 'swap_params'],
    ['Shift+Insert sem aviso ligado: troca direto', 'swap_params', { wheel_len: 44, marked_len: 18, warn_clear: false }, false, 'swap_params'],
    ['Shift+Insert sem fechamento: troca direto', 'swap_params', {}, false, 'swap_params'],
    ['Alt+L com fechamento: pergunta', 'clear', { wheel_len: 44 }, true, 'clear'],
  ])('%s', async (_n, id, aba, pergunta, comando) => {
    const { ref, st } = loja(aba);
    await acao(id).run(st);
    await vi.waitFor(() => expect(nativo.contar('clear_needs_confirm')).toBe(1));
    await vi.waitFor(() => expect(nativo.contar('snapshot')).toBeGreaterThan(0));
    expect(ref.current.dialogos).toEqual(pergunta ? ['limpar'] : []);
    expect(nativo.contar(comando)).toBe(pergunta ? 0 : 1);
  });

  test.each<[string, PedidoLimpar, string]>([
    ['limpar', { fazer: 'limpar' }, 'clear'],
    ['trocar', { fazer: 'trocar' }, 'swap_params'],
    ['parâmetros', { fazer: 'parametros', p: { v: 20, k: 6, t: 4, m: 5 } }, 'set_params'],
  ])('o Sim de %s chama o comando e tira o aviso do marcado da linha de status', async (_n, pedido, comando) => {
    const { ref, st } = loja({ wheel_len: 44, marked_len: 18 });
    st.d({ tipo: 'aviso', aviso: { texto: 'Fechamento marcado (18 jogos)', icone: 'marca' } });
    await st.exec(() => descartar(st, pedido));
    expect(nativo.contar(comando)).toBe(1);
    expect(ref.current.aviso).toBeNull();
    expect(ref.current.snap?.marked_len).toBe(0);
  });
});
