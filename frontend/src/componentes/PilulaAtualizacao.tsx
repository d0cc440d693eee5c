// The title bar's update pill: shown while a downloaded update waits to be installed; a
// click puts the install dialog on the stack.
import { useAtualizador } from '../atualizador';
import { useStore } from '../store/Store';

export function PilulaAtualizacao() {
  const { d } = useStore();
  const a = useAtualizador();
  if (a.fase !== 'pronta') return null;
  return (
    <button
      type="button"
      class="pilula-atualizacao"
      title={`Korvex ${a.versao} baixado`}
      onClick={() => d({ tipo: 'empilhar', dialogo: 'atualizar' })}
    >
      Atualização pronta
    </button>
  );
}
