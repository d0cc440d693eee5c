// Confirms leaving while a run is going on.
import { fmtNumero } from '../../formato';
import { useStore } from '../../store/Store';
import { Janela } from './Janela';
import { textoSair } from './confirmacoes';

export function DialogoSair() {
  const { s, d } = useStore();
  const r = s.resumo.filter((x) => x.running).length;
  const snap = s.snap;
  const melhor = snap && snap.best !== null && BigInt(snap.best) > 0n && !snap.exported ? snap.best : null;
  const t = textoSair(r, melhor, fmtNumero);
  return (
    <Janela
      titulo="Sair do Korvex"
      largura={380}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" data-autofoco onClick={() => d({ tipo: 'remover', dialogo: 'sair' })}>
            Cancelar
          </button>
          <button type="button" class="btn btn-primario" onClick={() => d({ tipo: 'abrir', dialogo: 'saindo' })}>
            Parar e sair
          </button>
        </>
      }
    >
      <p class="conf-pergunta">{t.pergunta}</p>
      <p class="conf-detalhe">{t.detalhe}</p>
    </Janela>
  );
}
