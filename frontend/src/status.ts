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

export function textoLimite(snap: TabSnapshot): string {
  const o = snap.options;
  const r = snap.remaining_ms;
  if (r === 0 && snap.phase === 'Construindo') return 'Limite atingido · terminando a construção';
  if (r !== null && r !== undefined) return `Para em ${fmtDuracao(o.time_limit_secs)} · faltam ${fmtDuracaoMs(r + 999)}`;
  if (snap.running) return 'Sem parada automática';
  if (temFechamento(snap.wheel_len)) return fmtContagem(snap.wheel_len, 'jogo', 'jogos');
  if (o.auto_stop) return `Parada automática ${fmtLimite(o.time_limit_secs)}`;
  return 'Parada automática desligada';
}
