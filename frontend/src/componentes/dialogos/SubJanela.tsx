// A dialog drawn above its caller without being on the store's stack (the number picker, the
// hits summary, the go-to error): it takes the keyboard while the caller steps back.
import { ContextoDialogo, useDialogo } from './contexto';
import { Janela, type PropsJanela } from './Janela';

export function SubJanela(props: PropsJanela & { aoFechar: () => void }) {
  const { id } = useDialogo();
  return (
    <ContextoDialogo.Provider value={{ id, topo: true }}>
      <Janela {...props} />
    </ContextoDialogo.Provider>
  );
}
