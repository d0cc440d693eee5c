// Confirms leaving while a run is going on or while a tab holds a wheel never exported.
import { shell } from '../../bridge';
import { fmtNumero } from '../../formato';
import { useStore } from '../../store/Store';
import { Janela } from './Janela';
import { naoExportados, textoSair } from './confirmacoes';

export function DialogoSair() {
  const { s, d } = useStore();
  const snap = s.snap;
  const r = Math.max(s.resumo.filter((x) => x.running).length, snap?.running ? 1 : 0);
  const melhor = snap && snap.best !== null && BigInt(snap.best) > 0n && !snap.exported ? snap.best : null;
  const t = textoSair(r, melhor, naoExportados(s.resumo), fmtNumero);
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
