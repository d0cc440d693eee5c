// Main view of the tab in front; empty without a snapshot.
import { fmtC } from '../formato';
import { useStore } from '../store/Store';

export function VistaPrincipal() {
  const { s } = useStore();
  if (!s.snap) return <main class="vista-principal" />;
  return (
    <main class="vista-principal">
      <h1 class="vista-titulo">{fmtC(s.snap.params)}</h1>
      <p class="vista-frase">{s.snap.preview.sentence}</p>
    </main>
  );
}
