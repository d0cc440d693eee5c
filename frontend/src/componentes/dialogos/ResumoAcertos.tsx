// How many games hit each count of the drawn numbers.
import { fmtContagem, fmtDezena, fmtNumero } from '../../formato';
import type { DrawCheck } from '../../tipos';
import { resumoAcertos } from '../../tabela/logica';
import { SubJanela } from './SubJanela';

export function ResumoAcertos({
  check,
  sorteio,
  k,
  premiados,
  aoIrPremiados,
  aoFechar,
}: {
  check: DrawCheck;
  sorteio: readonly number[];
  k: number;
  premiados: number;
  aoIrPremiados: () => void;
  aoFechar: () => void;
}) {
  const r = resumoAcertos(check.best, check.by_hits, k);
  return (
    <SubJanela
      titulo="Acertos na conferência"
      largura={560}
      aoFechar={aoFechar}
      rodape={
        <>
          <button type="button" class="btn btn-secundario rodape-esquerda" disabled={premiados === 0} onClick={aoIrPremiados}>
            Ir aos premiados ({fmtNumero(premiados)})
          </button>
          <button type="button" class="btn btn-primario" data-autofoco onClick={aoFechar}>
            OK
          </button>
        </>
      }
    >
      <div>
        <h3 class="resumo-titulo">Maior acerto: {check.best}</h3>
        <p class="resumo-sub">
          Sorteadas {sorteio.map(fmtDezena).join(' ')} · {fmtContagem(r.n, 'jogo conferido', 'jogos conferidos')}
        </p>
      </div>
      <div class="resumo-linhas">
        {r.linhas.map((l) => (
          <div class={`resumo-linha${l.melhor ? ' melhor' : ''}`} key={l.h}>
            <span class="resumo-rotulo">{l.rotulo}</span>
            <span class="resumo-qtd">{fmtNumero(l.quantidade)}</span>
            <span class="resumo-pct">{l.pct}</span>
            <span class="resumo-barra">
              <span style={{ width: `${l.fracao * 100}%` }} />
            </span>
          </div>
        ))}
      </div>
    </SubJanela>
  );
}
