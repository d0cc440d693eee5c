// Release notes after an update; every way of closing clears them in the updater.
import { useStore } from '../../store/Store';
import { Janela } from './Janela';
import { fonteAtualizador, useAtualizador } from './fonteAtualizador';

export function DialogoNovidades() {
  const { d } = useStore();
  const at = useAtualizador();
  const fechar = () => {
    fonteAtualizador().limparNovidades();
    d({ tipo: 'remover', dialogo: 'novidades' });
  };
  return (
    <Janela
      titulo={`Novidades da versão ${at.novidades?.versao ?? at.atual}`}
      largura={460}
      aoFechar={fechar}
      rodape={
        <button type="button" class="btn btn-primario" data-autofoco onClick={fechar}>
          OK
        </button>
      }
    >
      <ul class="lista-notas grande">
        {(at.novidades?.notas ?? []).map((n, i) => (
          <li key={i}>{n}</li>
        ))}
      </ul>
    </Janela>
  );
}
