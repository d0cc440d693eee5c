// The number picker the export dialog offers for "my numbers" (Escolher): the results
// table's picker, handed in by whoever draws it, so that this dialog does not depend on the
// table's files. Without one registered, the button is not shown and the field is typed.
import type { ComponentType } from 'preact';

export interface PropsSeletorDezenas {
  /** How many numbers to pick, out of 00..99; the title is "Minhas dezenas". */
  v: number;
  iniciais: number[];
  aoFechar: () => void;
  aoConfirmar: (dezenas: number[]) => void;
}

export const SeletorDezenas: { componente: ComponentType<PropsSeletorDezenas> | null } = { componente: null };

export function registrarSeletorDezenas(c: ComponentType<PropsSeletorDezenas>): void {
  SeletorDezenas.componente = c;
}
