// A big figure that shrinks to fit its box: the font starts at the given size and, when the
// text is wider than the box, becomes max(14, floor(size x box / text)).
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { tamanhoAjustado } from '../../graficos';

export function NumeroAjustado({ texto, tamanho, class: classe }: { texto: string; tamanho: number; class?: string }) {
  const caixa = useRef<HTMLDivElement>(null);
  const medida = useRef<HTMLSpanElement>(null);
  const [fonte, setFonte] = useState(tamanho);
  useLayoutEffect(() => {
    const medir = () => {
      const c = caixa.current;
      const m = medida.current;
      if (!c || !m) return;
      setFonte(tamanhoAjustado(tamanho, c.clientWidth, m.offsetWidth));
    };
    medir();
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(medir);
    if (caixa.current) ro.observe(caixa.current);
    return () => ro.disconnect();
  }, [texto, tamanho]);
  return (
    <div ref={caixa} class={classe ? `numero-ajustado ${classe}` : 'numero-ajustado'}>
      <span class="numero-medida" ref={medida} style={{ fontSize: `${tamanho}px` }} aria-hidden="true">
        {texto}
      </span>
      <span style={{ fontSize: `${fonte}px` }}>{texto}</span>
    </div>
  );
}
