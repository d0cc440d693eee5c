// Number picker: a grid of the numbers of a range, up to m picks, returned in ascending order
// (0 counted as 100).
import { useState } from 'preact/hooks';
import { fmtDezena } from '../../formato';
import { lugaresVolante, ordemVolante } from '../../tabela/logica';
import { Switch } from '../widgets/Switch';
import { SubJanela } from './SubJanela';

export interface PropsVolante {
  v: number;
  m: number;
  iniciais: readonly number[];
  de?: number;
  ate?: number;
  titulo?: string;
  instrucao?: string;
  textoLimite?: string;
  equivalentes?: boolean;
  aoConfirmar: (picks: number[]) => void;
  aoCancelar: () => void;
}

export function Volante({
  v,
  m,
  iniciais,
  de = 1,
  ate = v,
  titulo = 'Dezenas sorteadas',
  instrucao = 'Clique nas dezenas sorteadas.',
  textoLimite = `Limite da Condição (${m}) atingido. Desmarque uma para trocar.`,
  equivalentes = false,
  aoConfirmar,
  aoCancelar,
}: PropsVolante) {
  const [picks, setPicks] = useState<number[]>(() => iniciais.filter((x) => x >= de && x <= ate).slice(0, m));
  const [posicoes, setPosicoes] = useState(true);
  const cheio = picks.length >= m;
  const lugares = lugaresVolante(picks);
  const ordem = ordemVolante(de, ate);

  const tocar = (x: number) => {
    if (picks.includes(x)) setPicks(picks.filter((y) => y !== x));
    else if (!cheio) setPicks([...picks, x]);
  };

  return (
    <SubJanela
      titulo={titulo}
      largura={480}
      aoFechar={aoCancelar}
      rodape={
        <>
          <button type="button" class="btn btn-secundario volante-limpar" disabled={picks.length === 0} onClick={() => setPicks([])}>
            Limpar
          </button>
          <button type="button" class="btn btn-secundario" onClick={aoCancelar}>
            Cancelar
          </button>
          <button
            type="button"
            class="btn btn-primario"
            data-autofoco
            onClick={() => aoConfirmar([...lugares.keys()])}
          >
            OK
          </button>
        </>
      }
    >
      <div class="volante-cabeca">
        <span>{instrucao}</span>
        <span class={cheio ? 'volante-conta cheio' : 'volante-conta'}>
          {picks.length} de {m}
        </span>
      </div>
      <div class="volante-grade" role="group" aria-label={titulo}>
        {ordem.map((x) => {
          const marcado = picks.includes(x);
          const lugar = lugares.get(x);
          return (
            <button
              type="button"
              key={x}
              class={`volante-num${marcado ? ' marcado' : ''}${cheio && !marcado ? ' apagado' : ''}`}
              aria-pressed={marcado}
              title={equivalentes && posicoes && lugar ? `${fmtDezena(x)} entra no lugar da ${fmtDezena(lugar)}` : undefined}
              onClick={() => tocar(x)}
            >
              {fmtDezena(x)}
              {equivalentes && posicoes && lugar !== undefined && <span class="volante-lugar">{fmtDezena(lugar)}</span>}
            </button>
          );
        })}
      </div>
      {cheio && textoLimite !== '' && <p class="volante-limite">{textoLimite}</p>}
      {equivalentes && (
        <div
          class="volante-equiv"
          onClick={(e) => {
            if (!(e.target as Element).closest('.switch')) setPosicoes((p) => !p);
          }}
        >
          <Switch ligado={posicoes} aoMudar={setPosicoes} rotulo={`Mostrar a posição equivalente (01 a ${fmtDezena(v)})`} pequeno />
          <span>Mostrar a posição equivalente (01 a {fmtDezena(v)})</span>
        </div>
      )}
    </SubJanela>
  );
}
