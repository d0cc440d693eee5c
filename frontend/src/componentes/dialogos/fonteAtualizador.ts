// What the dialogs "sobre" and "novidades" read of the update flow. The update flow itself
// (checking, downloading, installing, the release list) lives in its own module, which hands
// its state here with `definirFonteAtualizador`; until it does, the dialogs show an idle
// updater that knows only the running version.
import { useEffect, useState } from 'preact/hooks';
import { api } from '../../api';
import { emShell } from '../../bridge';

export type FaseAtualizador = 'parado' | 'procurando' | 'baixando' | 'pronta' | 'instalando' | 'erro';

export interface EstadoAtualizador {
  fase: FaseAtualizador;
  versao: string;
  pct: number;
  atual: string;
  verificado: boolean;
  erro: string;
  novidades: { versao: string; notas: string[] } | null;
}

/** One release of the release list, its notes already in the chosen language. */
export interface NotasVersao {
  versao: string;
  pubDate: number;
  notas: string[];
}

export interface FonteAtualizador {
  ler(): EstadoAtualizador;
  /** Calls f on every change; returns the unsubscribe. */
  assinar(f: () => void): () => void;
  /** A manual update check. */
  procurar(): void;
  /** The release notes of one version; null when there are none; rejects when the lookup fails. */
  notasDaVersao(versao: string): Promise<NotasVersao | null>;
  /** Clears `novidades` (the release-notes dialog closed). */
  limparNovidades(): void;
}

function fonteParada(): FonteAtualizador {
  const estado: EstadoAtualizador = {
    fase: 'parado',
    versao: '',
    pct: 0,
    atual: '',
    verificado: false,
    erro: '',
    novidades: null,
  };
  const ouvintes = new Set<() => void>();
  let pedido = false;
  return {
    ler: () => {
      if (!pedido && emShell) {
        pedido = true;
        api.app_version().then(
          (v) => {
            estado.atual = v;
            ouvintes.forEach((f) => f());
          },
          () => {},
        );
      }
      return estado;
    },
    assinar: (f) => {
      ouvintes.add(f);
      return () => ouvintes.delete(f);
    },
    procurar: () => {},
    notasDaVersao: async () => null,
    limparNovidades: () => {
      estado.novidades = null;
      ouvintes.forEach((f) => f());
    },
  };
}

let fonte: FonteAtualizador = fonteParada();
const trocas = new Set<() => void>();

export function definirFonteAtualizador(f: FonteAtualizador): void {
  fonte = f;
  trocas.forEach((t) => t());
}

export function fonteAtualizador(): FonteAtualizador {
  return fonte;
}

/** The updater state, redrawn on every change. */
export function useAtualizador(): EstadoAtualizador {
  const [, setN] = useState(0);
  const [f, setF] = useState(() => fonte);
  useEffect(() => {
    const troca = () => setF(() => fonte);
    trocas.add(troca);
    return () => void trocas.delete(troca);
  }, []);
  useEffect(() => f.assinar(() => setN((n) => n + 1)), [f]);
  return { ...f.ler() };
}
