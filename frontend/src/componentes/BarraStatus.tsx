// Status bar (32 px): the notice, else the snapshot's status line. Empty without a snapshot.
import { useStore } from '../store/Store';

export function BarraStatus() {
  const { s } = useStore();
  return (
    <footer class="barra-status">
      {s.snap && (
        <>
          <span class={s.snap.running ? 'led aceso' : 'led'} />
          <span class={s.aviso?.icone === 'erro' ? 'status-msg erro' : 'status-msg'}>{s.aviso ? s.aviso.texto : s.snap.status}</span>
        </>
      )}
    </footer>
  );
}
