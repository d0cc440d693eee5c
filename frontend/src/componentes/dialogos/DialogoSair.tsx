// Confirms leaving while a run is going on or while a tab holds a wheel never exported.
import { shell } from '../../bridge';
import { fmtNumero } from '../../formato';
import { useStore } from '../../store/Store';
import { Janela } from './Janela';
import { textoSairDe } from './confirmacoes';

export function DialogoSair() {
  const { s, d } = useStore();
  const t = textoSairDe(s.snap, s.resumo, fmtNumero);
  const confirmar = () => {
    // Nothing runs: the window goes at once, as when there is nothing to lose.
    if (t.botao === 'Sair') void shell.destruir().catch(() => {});
    else d({ tipo: 'abrir', dialogo: 'saindo' });
  };
  return (
    <Janela
      titulo="Sair do Korvex"
      largura={380}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" data-autofoco onClick={() => d({ tipo: 'remover', dialogo: 'sair' })}>
            Cancelar
          </button>
          <button type="button" class="btn btn-primario" onClick={confirmar}>
            {t.botao}
          </button>
        </>
      }
    >
      <p class="conf-pergunta">{t.pergunta}</p>
      {t.linhas.map((l) => (
        <p class="conf-detalhe" key={l}>
          {l}
        </p>
      ))}
    </Janela>
  );
}
