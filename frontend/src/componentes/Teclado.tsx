// The window's keyboard: every action's key, the function keys the web view must never act
// on, and the rule that only "Parar" passes while a dialog is open.
import { useEffect } from 'preact/hooks';
import { decidirTecla } from '../acoes';
import { useStore } from '../store/Store';

export function Teclado() {
  const st = useStore();
  useEffect(() => {
    const tecla = (e: KeyboardEvent) => {
      if (e.target instanceof Element && e.target.closest('[data-sem-atalhos]')) return;
      const s = st.agora();
      const r = decidirTecla(e, s.dialogos.length > 0, s.snap);
      if (r.prevenir) e.preventDefault();
      if (r.executar) void r.executar.run(st);
    };
    window.addEventListener('keydown', tecla);
    return () => window.removeEventListener('keydown', tecla);
  }, [st.agora]);
  return null;
}
