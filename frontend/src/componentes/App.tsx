// The application frame: title bar; side bar beside the tab bar over the main view; status
// bar; the dialog stack and the text menus above all of it; the window's edges, keyboard and
// exit flow.
import { useEffect, useState } from 'preact/hooks';
import type { IdAcao } from '../acoes';
import { useStore } from '../store/Store';
import { Atualizador } from './Atualizador';
import { BarraAbas } from './BarraAbas';
import { BarraLateral } from './BarraLateral';
import { BarraStatus } from './BarraStatus';
import { BarraTitulo } from './BarraTitulo';
import { BordasJanela } from './BordasJanela';
import { PilhaDialogos } from './dialogos/PilhaDialogos';
import { MenuTexto } from './MenuTexto';
import { Saida } from './Saida';
import { Teclado } from './Teclado';
import { VistaPrincipal } from './VistaPrincipal';

export function App() {
  const { s, agora } = useStore();
  // The action under the pointer, with the dialog stack it was hovered under.
  const [pairada, setPairada] = useState<{ id: IdAcao; pilha: readonly string[] } | null>(null);
  // Leaving the document or the window losing focus clears the hovered action.
  useEffect(() => {
    const limpar = () => setPairada(null);
    document.documentElement.addEventListener('mouseleave', limpar);
    window.addEventListener('blur', limpar);
    return () => {
      document.documentElement.removeEventListener('mouseleave', limpar);
      window.removeEventListener('blur', limpar);
    };
  }, []);
  const pairar = (id: IdAcao | null) => setPairada(id === null ? null : { id, pilha: agora().dialogos });
  // A dialog covers the side bar: the help of the action under the pointer goes in the same
  // frame, though the pointer has not moved, and stays gone once the stack has changed (the
  // pointer may be anywhere by then) until the pointer enters an action again.
  const ajudaDe = pairada && s.dialogos.length === 0 && pairada.pilha === s.dialogos ? pairada.id : null;
  return (
    <div class="app" data-dialogos={s.dialogos.join(' ')}>
      <BarraTitulo />
      <div class="app-corpo">
        <BarraLateral aoPairar={pairar} />
        <div class="app-coluna">
          <BarraAbas />
          <VistaPrincipal />
        </div>
      </div>
      <BarraStatus pairada={ajudaDe} />
      <PilhaDialogos />
      <MenuTexto />
      <BordasJanela />
      <Teclado />
      <Saida />
      <Atualizador />
    </div>
  );
}
