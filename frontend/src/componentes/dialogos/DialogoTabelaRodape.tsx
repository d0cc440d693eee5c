// Under the results table: the frequency strip of the sequence layout and the footer line
// (counts, copy feedback, ordinals, layout).
import { fmtContagem, fmtDezena, fmtNumero } from '../../formato';
import { Icone } from '../Icone';
import { Switch } from '../widgets/Switch';
import type { EstadoTabela } from './DialogoTabelaEstado';
import { extremos } from './TabelaVirtual';

export function FaixaFrequencia({ t }: { t: EstadoTabela }) {
  const { max, min } = extremos(t.freq);
  return (
    <div class="tab-freq-faixa">
      <span class="tab-freq-rotulo">FREQ.</span>
      <span class="tv-legenda">
        <span class="tv-amostra max" /> máx {fmtNumero(max)} <span class="tv-amostra min" /> mín {fmtNumero(min)}
      </span>
      <div class="tab-freq-chips fino">
        {t.freq.map((f, i) => (
          <button
            type="button"
            key={i}
            tabIndex={-1}
            class={`tv-freq-chip${i + 1 === t.q ? ' q' : f === max ? ' max' : f === min ? ' min' : ''}`}
            title={`${fmtDezena(i + 1)}: ${fmtContagem(f, 'jogo', 'jogos')}`}
            onClick={() => t.destacar(i + 1 === t.q ? null : i + 1)}
          >
            {fmtDezena(i + 1)}·{f}
          </button>
        ))}
      </div>
    </div>
  );
}

export function RodapeTabela({ t }: { t: EstadoTabela }) {
  const { selecao, wheelLen } = t;
  return (
    <div class="tab-rodape">
      <strong>{fmtContagem(wheelLen, 'jogo', 'jogos')}</strong>
      {wheelLen > 0 && (
        <span>
          Linha {fmtNumero(selecao.cursor)} de {fmtNumero(wheelLen)}
          {selecao.sel.size > 1 ? ` · ${fmtNumero(selecao.sel.size)} selecionadas` : ''}
          {t.filtro ? ` · mostrando ${fmtContagem(t.destacadas.length, 'destacado', 'destacados')}` : ''}
        </span>
      )}
      {t.copia && (
        <span class="tab-copia">
          <Icone nome="check" /> {t.copia}
        </span>
      )}
      <span class="tab-espaco" />
      <div
        class="tab-toggle"
        onClick={(e) => {
          if (!(e.target as Element).closest('.switch')) t.setOrdinais((o) => !o);
        }}
      >
        <span>Ordinais</span>
        <kbd class="tecla">O</kbd>
        <Switch ligado={t.ordinais} aoMudar={t.setOrdinais} rotulo="Ordinais" pequeno />
      </div>
      <span class="tab-divisor" />
      <div class="segmentado tab-layout" role="radiogroup" aria-label="Layout">
        {(
          [
            ['grid', 'Grade'],
            ['seq', 'Sequência'],
          ] as const
        ).map(([l, x]) => (
          <button
            type="button"
            key={l}
            role="radio"
            aria-checked={t.layout === l}
            class={t.layout === l ? 'escolhido' : undefined}
            onClick={() => t.setEscolha(l)}
          >
            {x}
          </button>
        ))}
      </div>
      <button
        type="button"
        class={`tab-auto${t.escolha === 'auto' ? ' ligado' : ''}`}
        title={t.escolha === 'auto' ? 'Modo automático pela largura' : 'Escolha manual. Clique para voltar ao automático'}
        onClick={() => t.setEscolha('auto')}
      >
        auto
      </button>
    </div>
  );
}
