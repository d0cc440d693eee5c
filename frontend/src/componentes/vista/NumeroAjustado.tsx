// A big figure that shrinks to fit its box: the font starts at the given size and, when the
// text is wider than the box, becomes max(14, floor(size x box / text)), never above `teto`.
// The box keeps the height of the starting size, so a figure that shrinks moves nothing
// around it.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { tamanhoAjustado } from '../../graficos';

/** Line height of the big figures, as a multiple of their font size. */
export const ALTURA_NUMERO = 1.05;

export interface PropsNumero {
  texto: string;
  tamanho: number;
  /** The largest size the figure may take, whatever room it has. */
  teto?: number;
  class?: string;
  /** Told the size drawn and the text's width per pixel of font whenever they change. */
  aoAjustar?: (fonte: number, larguraPorPx: number) => void;
}

export function NumeroAjustado({ texto, tamanho, teto, class: classe, aoAjustar }: PropsNumero) {
  const caixa = useRef<HTMLDivElement>(null);
  const medida = useRef<HTMLSpanElement>(null);
  const [fonte, setFonte] = useState(tamanho);
  const avisar = useRef(aoAjustar);
  avisar.current = aoAjustar;
  useLayoutEffect(() => {
    const medir = () => {
      const c = caixa.current;
      const m = medida.current;
      if (!c || !m) return;
      const f = Math.min(teto ?? tamanho, tamanhoAjustado(tamanho, c.clientWidth, m.offsetWidth));
      setFonte(f);
      avisar.current?.(f, m.offsetWidth / tamanho);
    };
    medir();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(medir);
    if (caixa.current) ro.observe(caixa.current);
    return () => ro.disconnect();
  }, [texto, tamanho, teto]);
  return (
    <div
      ref={caixa}
      class={classe ? `numero-ajustado ${classe}` : 'numero-ajustado'}
      style={{ height: `${Math.ceil(tamanho * ALTURA_NUMERO)}px` }}
    >
      <span class="numero-medida" ref={medida} style={{ fontSize: `${tamanho}px` }} aria-hidden="true">
        {texto}
      </span>
      <span style={{ fontSize: `${fonte}px` }}>{texto}</span>
    </div>
  );
}
