// Pure rules about the tab list: new names, the tab that comes forward when the front one
// closes, and the list built from the saved tabs and the ids native code opened.
import type { SessaoAba } from '../tipos';
import type { AbaInfo } from './estado';
import type { AbaGravada } from './gravado';

/** "Meu Jogo" for an empty list, else "Jogo N" with the smallest N from 2 not in use. */
export function nomeNovaAba(abas: readonly { nome: string }[]): string {
  if (abas.length === 0) return 'Meu Jogo';
  const usados = new Set(abas.map((a) => a.nome));
  for (let n = 2; ; n++) if (!usados.has(`Jogo ${n}`)) return `Jogo ${n}`;
}

/**
 * The tab that stays and is nearest to the front tab's position, looking first to the right
 * and then to the left at distances 1, 2, 3...; null when the front tab is not closing.
 */
export function frenteAoFechar(abas: readonly AbaInfo[], ativa: number, fechando: readonly number[]): number | null {
  if (!fechando.includes(ativa)) return null;
  const i = abas.findIndex((a) => a.id === ativa);
  if (i < 0) return null;
  const fica = (j: number) => j >= 0 && j < abas.length && !fechando.includes(abas[j].id);
  for (let d = 1; d < abas.length; d++) {
    if (fica(i + d)) return abas[i + d].id;
    if (fica(i - d)) return abas[i - d].id;
  }
  return null;
}

export interface AbasAbertas {
  abas: AbaInfo[];
  sessoes: Record<number, SessaoAba>;
  frente: number;
}

/** The tab list after `abrir_abas`: names from the saved tabs by position, the front tab. */
export function montarAbasAbertas(salvas: readonly AbaGravada[], ids: readonly number[], ativa: number): AbasAbertas {
  const abas: AbaInfo[] = [];
  const sessoes: Record<number, SessaoAba> = {};
  ids.forEach((id, i) => {
    const salva = salvas[i];
    const nome = salva && salva.nome !== '' ? salva.nome : nomeNovaAba(abas);
    abas.push({ id, nome });
    if (salva) sessoes[id] = { p: salva.p, o: salva.o };
  });
  const frente = ids.length ? ids[Math.min(ativa, ids.length - 1)] : 0;
  return { abas, sessoes, frente };
}
