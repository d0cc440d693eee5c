// The application frame: title bar; side bar beside the tab bar over the main view; status
// bar; the dialog stack above all of it.
import { Atualizador } from './Atualizador';
import { BarraAbas } from './BarraAbas';
import { BarraLateral } from './BarraLateral';
import { BarraStatus } from './BarraStatus';
import { BarraTitulo } from './BarraTitulo';
import { PilhaDialogos } from './dialogos/PilhaDialogos';
import { VistaPrincipal } from './VistaPrincipal';

export function App() {
  return (
    <div class="app">
      <BarraTitulo />
      <div class="app-corpo">
        <BarraLateral />
        <div class="app-coluna">
          <BarraAbas />
          <VistaPrincipal />
        </div>
      </div>
      <BarraStatus />
      <PilhaDialogos />
      <Atualizador />
    </div>
  );
}
