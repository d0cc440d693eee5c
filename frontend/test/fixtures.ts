// Small builders for the store tests.
import type { Frente } from '../src/store/acoes';
import { estadoInicial, type Estado } from '../src/store/estado';
import { validarGravado } from '../src/store/gravado';
import type { TabSnapshot } from '../src/tipos';

export function snap(over: Partial<TabSnapshot> = {}): TabSnapshot {
  return {
    params: { v: 15, k: 6, t: 4, m: 5 },
    prev_params: null,
    preview: {
      valid: true,
      error: null,
      formations: 3003,
      full_wheel: 5005,
      lower_bound: 10,
      lower_bound_is_schonheim: false,
      memory_bytes: 42042,
      sentence: 'frase',
    },
    options: { auto_stop: true, time_limit_secs: 30, warn_clear: true, seed: 59087 },
    running: false,
    phase: 'Início',
    mode: '',
    total: 0,
    best: null,
    moved: 0,
    moves: 0,
    deleted: 0,
    way: null,
    uncovered: 0,
    target: null,
    temperature: null,
    max_total: 0,
    complete: false,
    invalid: false,
    elapsed_ms: 0,
    remaining_ms: null,
    wheel_len: 0,
    marked_len: 0,
    exported: false,
    importado: false,
    enabled: {
      run_rule: true,
      run_full: true,
      stop: false,
      continue_run: false,
      table: true,
      hits: false,
      export: false,
      mark: false,
      restore: false,
      clear: false,
      params: true,
      swap_params: false,
      options: true,
    },
    suggested: 'RunFull',
    status: 'Ins parâmetros, F9 regra Olvadra, F8 + annealing',
    ...over,
  };
}

export function frente(id: number, over: Partial<TabSnapshot> = {}): Frente {
  return { id, snap: snap(over), samples: [{ t_ms: id, total: 1, best: null, uncovered: 0 }] };
}

/** A store state with tabs A..E (ids 1..5) and tab `ativa` in front. */
export function estado(over: Partial<Estado> = {}): Estado {
  const base = estadoInicial(validarGravado({}));
  return {
    ...base,
    abas: [1, 2, 3, 4, 5].map((id) => ({ id, nome: 'ABCDE'[id - 1] })),
    ativa: 1,
    ...over,
  };
}
