// What the dialog stack tells each dialog it draws: its id and whether it is on top.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { DialogoId } from '../../store/estado';

export interface InfoDialogo {
  id: DialogoId;
  topo: boolean;
}

export const ContextoDialogo = createContext<InfoDialogo | null>(null);

export function useDialogo(): InfoDialogo {
  const c = useContext(ContextoDialogo);
  if (!c) throw new Error('useDialogo fora da pilha de diálogos');
  return c;
}
