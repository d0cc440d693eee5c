// Every dialog of the stack, drawn in stack order, each on its own backdrop; only the last
// one is active.
import { useStore } from '../../store/Store';
import { ContextoDialogo } from './contexto';
import { DIALOGOS } from './registro';

export function PilhaDialogos() {
  const { s } = useStore();
  return (
    <>
      {s.dialogos.map((id, i) => {
        const Dialogo = DIALOGOS[id];
        if (!Dialogo) return null;
        // "erroGravar" may stand twice on the stack: the key counts earlier copies.
        const copia = s.dialogos.slice(0, i).filter((x) => x === id).length;
        return (
          <ContextoDialogo.Provider key={`${id}#${copia}`} value={{ id, topo: i === s.dialogos.length - 1 }}>
            <Dialogo />
          </ContextoDialogo.Provider>
        );
      })}
    </>
  );
}
