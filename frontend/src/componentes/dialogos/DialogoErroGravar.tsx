// A failed export: the message and the path it was about.
import { useStore } from '../../store/Store';
import { Icone } from '../Icone';
import { Janela } from './Janela';

export function DialogoErroGravar() {
  const { s, d } = useStore();
  return (
    <Janela
      titulo="Erro"
      largura={400}
      rodape={
        <button type="button" class="btn btn-primario" data-autofoco onClick={() => d({ tipo: 'fechar' })}>
          OK
        </button>
      }
    >
      <div class="erro-gravar">
        <Icone nome="alert" tamanho={22} class="icone-erro" />
        <div>
          <p>{s.erroGravar?.msg}</p>
          <p class="erro-caminho">{s.erroGravar?.caminho}</p>
        </div>
      </div>
    </Janela>
  );
}
