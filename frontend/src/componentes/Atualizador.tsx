// Starts the page's updater once, inside the shell, and puts the release notes of a
// freshly installed version on the dialog stack when they arrive.
import { useEffect } from 'preact/hooks';
import { atualizador } from '../atualizador';
import { useStore } from '../store/Store';

export function Atualizador() {
  const { d } = useStore();
  useEffect(() => {
    const ver = (novidades: unknown) => {
      if (novidades) d({ tipo: 'empilhar', dialogo: 'novidades' });
    };
    ver(atualizador.estado().novidades);
    let antes = atualizador.estado().novidades;
    const fim = atualizador.assinar((e) => {
      if (e.novidades !== antes) {
        antes = e.novidades;
        ver(e.novidades);
      }
    });
    void atualizador.iniciarAtualizador();
    return fim;
  }, []);
  return null;
}
