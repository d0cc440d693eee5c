// Exiting: asks native code to stop every run and end the program; if that fails the window
// is destroyed, which ends it all the same.
import { useEffect } from 'preact/hooks';
import { api } from '../../api';
import { shell } from '../../bridge';
import { BarraIndeterminada } from '../widgets/Barras';
import { Janela } from './Janela';

export function DialogoSaindo() {
  useEffect(() => {
    api.shutdown_and_exit().catch(() => shell.destruir().catch(() => {}));
  }, []);
  return (
    <Janela titulo="Sair do Korvex" largura={380} fechavel={false}>
      <p class="conf-detalhe">Parando o motor e aguardando a thread terminar…</p>
      <BarraIndeterminada />
    </Janela>
  );
}
