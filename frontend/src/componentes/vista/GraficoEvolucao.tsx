// "Evolução": the run's TOTAL and best over time, with the value grid, the time labels, the
// current time while running and the construction span.
import { fmtDuracaoMs, fmtNumero } from '../../formato';
import { caminhoLinha, EVO_A, EVO_L, evolucao, textoEvolucaoVazia } from '../../graficos';
import type { Sample, TabSnapshot } from '../../tipos';
import { AnimacaoProcesso } from './AnimacaoProcesso';

export function CaixaVazia({ animar, texto }: { animar: boolean; texto: string }) {
  return <div class="grafico-vazio">{animar ? <AnimacaoProcesso texto={texto} /> : <span>{texto}</span>}</div>;
}

export function GraficoEvolucao({ snap, samples, desde }: { snap: TabSnapshot; samples: Sample[]; desde: number }) {
  const e = evolucao(snap, samples, desde);
  if (!e) return <CaixaVazia {...textoEvolucaoVazia(snap, desde)} />;
  const pct = (x: number) => `${(x / EVO_L) * 100}%`;
  const pctY = (y: number) => `${(y / EVO_A) * 100}%`;
  return (
    <div class="evolucao">
      <div class="evolucao-eixo-y">
        {e.linhas.map((l) => (
          <span key={l.valor} style={{ top: pctY(l.y) }}>
            {fmtNumero(l.valor)}
          </span>
        ))}
      </div>
      <div class="evolucao-area">
        <svg class="evolucao-svg" viewBox={`0 0 ${EVO_L} ${EVO_A}`} preserveAspectRatio="none" aria-label="Evolução do fechamento">
          {e.construcao !== null && <rect class="evo-construcao" x={0} y={0} width={e.construcao} height={EVO_A} />}
          {e.linhas.map((l) => (
            <line key={l.valor} class="evo-grade" x1={0} x2={EVO_L} y1={l.y} y2={l.y} vector-effect="non-scaling-stroke" />
          ))}
          {e.agora !== null && (
            <line class="evo-agora" x1={e.agora} x2={e.agora} y1={0} y2={EVO_A} vector-effect="non-scaling-stroke" />
          )}
          {e.melhor.length > 0 && <path class="evo-melhor" d={caminhoLinha(e.melhor)} vector-effect="non-scaling-stroke" />}
          <path class="evo-total" d={caminhoLinha(e.total)} vector-effect="non-scaling-stroke" />
        </svg>
        {e.construcao !== null && (
          <span
            class={e.construcao > EVO_L * 0.75 ? 'evo-construcao-rotulo esquerda' : 'evo-construcao-rotulo'}
            style={e.construcao > EVO_L * 0.75 ? { right: `calc(100% - ${pct(e.construcao)})` } : { left: pct(e.construcao) }}
          >
            construção · redução
          </span>
        )}
        <div class="evolucao-eixo-x">
          {e.tempos.map((t, i) => (
            <span key={i} style={{ left: pct(t.x) }}>
              {fmtDuracaoMs(t.ms)}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}
