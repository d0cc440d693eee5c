// The "Total" card: the figure with its note "jogos no / fechamento atual" at its right while
// both fit at full size, else the note under a smaller figure, so that a long total is not
// squeezed next to the note. The card's height is the same either way.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { ALTURA_NUMERO, NumeroAjustado } from './NumeroAjustado';

const TAMANHO = 92;
const ESPACO = 12;
/** Figure size with the note under it: the two fill the height of a full-size figure. */
const TAMANHO_COM_NOTA_ABAIXO = 62;

export function CartaoTotal({
  texto,
  um,
  fraco,
  aoAjustar,
}: {
  texto: string;
  /** The total is one game: the note says "jogo no". */
  um: boolean;
  fraco: boolean;
  aoAjustar: (fonte: number) => void;
}) {
  const corpo = useRef<HTMLDivElement>(null);
  const nota = useRef<HTMLDivElement>(null);
  const [porPx, setPorPx] = useState(0);
  const [aoLado, setAoLado] = useState(true);
  useLayoutEffect(() => {
    const decidir = () => {
      const c = corpo.current;
      const n = nota.current;
      if (!c || !n || porPx === 0) return;
      setAoLado(porPx * TAMANHO + ESPACO + n.offsetWidth <= c.clientWidth);
    };
    decidir();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(decidir);
    if (corpo.current) ro.observe(corpo.current);
    return () => ro.disconnect();
  }, [porPx]);
  return (
    <div class="cartao cartao-total">
      <div class="cartao-rotulo">Total</div>
      <div
        ref={corpo}
        class={aoLado ? 'cartao-total-corpo' : 'cartao-total-corpo nota-abaixo'}
        style={{ height: `${Math.ceil(TAMANHO * ALTURA_NUMERO)}px` }}
      >
        <NumeroAjustado
          texto={texto}
          tamanho={aoLado ? TAMANHO : TAMANHO_COM_NOTA_ABAIXO}
          class={fraco ? 'grande fraco' : 'grande'}
          aoAjustar={(fonte, p) => {
            setPorPx(p);
            aoAjustar(fonte);
          }}
        />
        <div ref={nota} class="cartao-total-nota">
          {um ? 'jogo no' : 'jogos no'}
          <br />
          fechamento atual
        </div>
      </div>
    </div>
  );
}
