// Confirms throwing away the wheel (and the marked wheel) of the tab in front: clearing, or a
// change of the parameters that clears the same way; title and question name the step.
import { descartar } from '../../descarte';
import { fmtNumero } from '../../formato';
import { useStore } from '../../store/Store';
import { Janela } from './Janela';
import { textoLimpar, textoPedidoLimpar } from './confirmacoes';

export function DialogoLimpar() {
  const st = useStore();
  const { s, d, exec } = st;
  const pedido = s.pedidoLimpar ?? { fazer: 'limpar' };
  const fechar = () => d({ tipo: 'remover', dialogo: 'limpar' });
  const texto = textoPedidoLimpar(pedido, s.snap?.prev_params);
  return (
    <Janela
      titulo={texto.titulo}
      largura={380}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" onClick={fechar}>
            Não
          </button>
          <button
            type="button"
            class="btn btn-primario"
            data-autofoco
            onClick={async () => {
              await exec(() => descartar(st, pedido));
              fechar();
              if (pedido.fazer === 'parametros') d({ tipo: 'remover', dialogo: 'parametros' });
            }}
          >
            Sim
          </button>
        </>
      }
    >
      <p class="conf-pergunta">{texto.pergunta}</p>
      <p class="conf-detalhe">{textoLimpar(s.snap?.wheel_len ?? 0, s.snap?.marked_len ?? 0, fmtNumero)}</p>
    </Janela>
  );
}
