// The resource warning after a run starts: too many runs for the processors, or runs that
// together need more than 70 % of the memory. A warning shows only when its condition turns
// true, and at most one per start.
import { api } from './api';
import { fmtContagem, fmtDecimal } from './formato';
import type { Inteiro } from './json';
import type { Aviso } from './store/estado';
import type { Store } from './store/Store';
import type { Maquina, TabSummary } from './tipos';

export interface Pressao {
  memoria: boolean;
  cpu: boolean;
}

const GB = 1024 ** 3;

function numero(n: Inteiro): number {
  return typeof n === 'bigint' ? Number(n) : n;
}

/** The pressure now and the notice to show, given the pressure of the previous check. */
export function avaliarRecursos(
  resumo: TabSummary[],
  maquina: Pick<Maquina, 'threads' | 'ram_total'>,
  antes: Pressao,
): { pressao: Pressao; aviso: Aviso | null } {
  const rodando = resumo.filter((r) => r.running);
  const n = rodando.length;
  const mem = rodando.reduce((soma, r) => soma + numero(r.memory_bytes), 0);
  const pressao: Pressao = {
    memoria: mem > 0.7 * numero(maquina.ram_total),
    cpu: n > maquina.threads,
  };
  let aviso: Aviso | null = null;
  if (pressao.memoria && !antes.memoria) {
    aviso = {
      texto: `${n === 1 ? '1 cálculo rodando soma' : `${n} cálculos rodando somam`} ${fmtDecimal(mem / GB, 1)} GB de memória: o computador pode ficar muito lento.`,
      icone: 'erro',
    };
  } else if (pressao.cpu && !antes.cpu) {
    aviso = { texto: `${n} cálculos rodando em ${fmtContagem(maquina.threads, 'núcleo', 'núcleos')}: cada um vai ficar mais lento.`, icone: 'info' };
  }
  return { pressao, aviso };
}

let maquina: Promise<Maquina> | null = null;
let pressao: Pressao = { memoria: false, cpu: false };

/** The machine description, asked once per page life (a failed answer is asked again). */
export function lerMaquina(): Promise<Maquina> {
  if (!maquina) {
    maquina = api.maquina();
    maquina.catch(() => {
      maquina = null;
    });
  }
  return maquina;
}

export async function avisarRecursos(st: Store): Promise<void> {
  const m = await lerMaquina();
  const resumo = await st.atualizarResumo();
  const r = avaliarRecursos(resumo, m, pressao);
  pressao = r.pressao;
  if (r.aviso) st.d({ tipo: 'aviso', aviso: r.aviso });
}
