// The status line's texts: the message (help of the hovered action, else the notice, else the
// snapshot's status) and the run-limit text.
import type { IdAcao } from './acoes';
import { fmtContagem, fmtDuracao, fmtDuracaoMs, fmtLimite } from './formato';
import type { Aviso } from './store/estado';
import type { TabSnapshot } from './tipos';

export type MensagemStatus =
  | { tipo: 'ajuda'; id: IdAcao; texto: string }
  | { tipo: 'aviso'; aviso: Aviso }
  | { tipo: 'status'; texto: string };

/** Help texts that never ask native code. */
export const AJUDA_FIXA: Partial<Record<IdAcao, string>> = {
  new_tab: 'Abre um jogo novo em outra aba, com os mesmos parâmetros. Cada aba calcula sozinha.',
  import_matrix: 'Carrega uma matriz pronta (TXT, DAT ou CSV), confere a garantia e tenta tirar jogos sem perdê-la.',
};

/** Which action's help is asked where: none for exit, fixed texts, else `tooltip_for`. */
export function fonteAjuda(id: IdAcao): 'nenhuma' | 'fixa' | 'nativa' {
  if (id === 'exit') return 'nenhuma';
  return AJUDA_FIXA[id] !== undefined ? 'fixa' : 'nativa';
}

export function mensagemStatus(
  ajuda: { id: IdAcao; texto: string | null } | null,
  aviso: Aviso | null,
  snap: TabSnapshot | null,
): MensagemStatus | null {
  if (!snap) return null;
  if (ajuda && ajuda.texto) return { tipo: 'ajuda', id: ajuda.id, texto: ajuda.texto };
  if (aviso) return { tipo: 'aviso', aviso };
  return { tipo: 'status', texto: snap.status };
}

function temFechamento(n: TabSnapshot['wheel_len']): boolean {
  return typeof n === 'bigint' ? n > 0n : n > 0;
}

/** A run that starts from a given wheel (continued, or an imported one) loads it first. */
function carregaFechamento(snap: TabSnapshot): boolean {
  return snap.mode === 'Continuar' || snap.mode === 'Regra sobre a matriz' || snap.mode === 'Matriz + annealing';
}

/**
 * What the limit does to a running run that gives no time left: the native side counts down
 * only while the run ends at the limit. The making of the engine, the load of a given wheel
 * and the construction go on past it; a rule run's reduction may end on its own before it.
 */
function limiteSemContagem(snap: TabSnapshot): string {
  const o = snap.options;
  const limite = `Para em ${fmtDuracao(o.time_limit_secs)}`;
  const passou = BigInt(o.time_limit_secs) * 1000n <= BigInt(Math.floor(snap.elapsed_ms));
  const carga = snap.phase === 'Preparando' && carregaFechamento(snap);
  if (snap.phase === 'Construindo' || (snap.phase === 'Preparando' && !carga)) {
    return passou ? 'Limite atingido · terminando a construção' : `${limite} · só após a construção`;
  }
  if (carga) return passou ? 'Limite atingido · carregando o fechamento' : `${limite} · só após carregar o fechamento`;
  if (snap.phase === 'Reduzindo') return `${limite} ou ao fim da redução`;
  if (snap.phase === 'Validando') return 'Validação final';
  return limite;
}

export function textoLimite(snap: TabSnapshot): string {
  const o = snap.options;
  const r = snap.remaining_ms;
  if (r !== null && r !== undefined) return `Para em ${fmtDuracao(o.time_limit_secs)} · faltam ${fmtDuracaoMs(r + 999)}`;
  if (snap.running) return o.auto_stop ? limiteSemContagem(snap) : 'Sem parada automática';
  if (temFechamento(snap.wheel_len)) return fmtContagem(snap.wheel_len, 'jogo', 'jogos');
  if (o.auto_stop) return `Parada automática ${fmtLimite(o.time_limit_secs)}`;
  return 'Parada automática desligada';
}
