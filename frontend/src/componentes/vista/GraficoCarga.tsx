// One load chart of the "Sistema" panel: the last 60 readings in a 200 x 50 box.
import { CARGA_A, CARGA_L, caminhoArea, caminhoLinha, pontosCarga } from '../../graficos';

export function GraficoCarga({
  rotulo,
  valor,
  nota,
  valores,
  topo,
}: {
  rotulo: string;
  valor: string;
  nota: string;
  valores: number[];
  topo: number;
}) {
  const p = pontosCarga(valores, topo);
  return (
    <div class="carga">
      <div class="carga-cabeca">
        <span class="carga-rotulo">{rotulo}</span>
        <span class="carga-valor">{valor}</span>
        <span class="carga-nota">{nota}</span>
      </div>
      <svg class="carga-svg" viewBox={`0 0 ${CARGA_L} ${CARGA_A}`} preserveAspectRatio="none" aria-hidden="true">
        <line class="carga-meio" x1={0} x2={CARGA_L} y1={CARGA_A / 2} y2={CARGA_A / 2} vector-effect="non-scaling-stroke" />
        {p.length > 0 && (
          <>
            <path class="carga-area" d={caminhoArea(p, CARGA_A)} />
            <path class="carga-linha" d={caminhoLinha(p)} vector-effect="non-scaling-stroke" />
          </>
        )}
      </svg>
    </div>
  );
}
