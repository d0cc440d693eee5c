// "Dezenas": how many games of the wheel hold each number, asked again whenever the wheel,
// the phase, the running state or v change (an answer to an older question is dropped).
import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api';
import { emShell } from '../../bridge';
import { fmtContagem, fmtDezena } from '../../formato';
import { num, resumoDezenas } from '../../graficos';
import type { TabSnapshot } from '../../tipos';
import { CaixaVazia } from './GraficoEvolucao';

export function GraficoDezenas({ snap, aba }: { snap: TabSnapshot; aba: number }) {
  const [freq, setFreq] = useState<number[] | null>(null);
  const pedido = useRef(0);
  const temFechamento = num(snap.wheel_len) > 0;
  useEffect(() => {
    if (!emShell || !temFechamento) return;
    const n = ++pedido.current;
    api.frequency().then(
      (f) => {
        if (n === pedido.current) setFreq(f);
      },
      () => {},
    );
  }, [aba, String(snap.wheel_len), snap.phase, snap.running, snap.params.v]);

  const r = temFechamento && freq ? resumoDezenas(freq) : null;
  if (!r || !freq)
    return <CaixaVazia animar={snap.running} texto={snap.running ? 'Aguardando o fechamento…' : 'Ainda sem fechamento. Tecle F9 ou F8.'} />;
  return (
    <div class="dezenas">
      <div class="dezenas-resumo">
        <span>
          <i class="amostra cheia" /> mais usada {fmtContagem(r.max, 'jogo', 'jogos')}
        </span>
        <span>
          <i class="amostra vazada" /> menos usada {fmtContagem(r.min, 'jogo', 'jogos')}
        </span>
        <span>média {r.media}</span>
        <span>diferença {r.diferenca}</span>
      </div>
      <div class="dezenas-area">
        <div class="dezenas-barras">
          <div class="dezenas-media" style={{ bottom: `${r.mediaAltura * 100}%` }} />
          {freq.map((f, i) => (
            <div key={i} class="dezenas-coluna" title={`${fmtDezena(i + 1)}: ${fmtContagem(f, 'jogo', 'jogos')}`}>
              {r.contagens && <span class="dezenas-contagem">{f}</span>}
              <div
                class={`dezenas-barra${f === r.max ? ' max' : f === r.min ? ' min' : ''}`}
                style={{ height: `${r.alturas[i] * 100}%` }}
              />
            </div>
          ))}
        </div>
        <div class="dezenas-rotulos">
          {r.rotulos.map((t, i) => (
            <span key={i}>{t}</span>
          ))}
        </div>
      </div>
    </div>
  );
}
