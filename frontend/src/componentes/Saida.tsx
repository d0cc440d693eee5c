// The exit flow: the title bar's close button, "korvex:sair" (Alt+X) and the window's close
// request. With a run going on, or a wheel that was never exported, the dialog "sair" asks;
// otherwise the window goes at once.
import { useEffect } from 'preact/hooks';
import { EVENTO_SAIR } from '../acoes';
import { assinar, shell } from '../bridge';
import type { Store } from '../store/Store';
import { useStore } from '../store/Store';
import { naoExportados } from './dialogos/confirmacoes';
import type { TabSummary } from '../tipos';

/**
 * Whether leaving needs the user's word: the tab in front runs, a summary row runs or holds
 * a wheel never exported, or a tab has no row (its lock was busy when asked), so its state
 * is unknown.
 */
export function sairPrecisaConfirmar(frenteRodando: boolean, abas: number[], resumo: TabSummary[] | null): boolean {
  if (frenteRodando) return true;
  if (resumo === null) return true;
  if (resumo.some((r) => r.running)) return true;
  if (naoExportados(resumo) > 0) return true;
  return abas.some((id) => !resumo.some((r) => r.aba === id));
}

let emCurso = false;

export async function fluxoSaida(st: Store): Promise<void> {
  if (emCurso) return;
  const s0 = st.agora();
  if (s0.dialogos.includes('sair') || s0.dialogos.includes('saindo')) return;
  emCurso = true;
  try {
    let resumo: TabSummary[] | null;
    try {
      resumo = await st.atualizarResumo();
    } catch {
      resumo = null;
    }
    const s = st.agora();
    if (sairPrecisaConfirmar(s.snap?.running ?? false, s.abas.map((a) => a.id), resumo)) {
      st.d({ tipo: 'abrir', dialogo: 'sair' });
    } else {
      await shell.destruir().catch(() => {});
    }
  } finally {
    emCurso = false;
  }
}

export function Saida() {
  const st = useStore();
  useEffect(() => {
    const sair = () => void fluxoSaida(st);
    window.addEventListener(EVENTO_SAIR, sair);
    const fim = assinar('window:close-requested', sair);
    return () => {
      window.removeEventListener(EVENTO_SAIR, sair);
      fim();
    };
  }, [st.agora]);
  return null;
}
