// The results table's three tool rows: go-to and copy; the highlighted number with its
// navigation and filter; the draw with its picker, hits summary and prize winners.
import { fmtContagem, fmtNumero } from '../../formato';
import { lerDezena, limparSorteio, textoNavegacao } from '../../tabela/logica';
import { Icone } from '../Icone';
import { Switch } from '../widgets/Switch';
import type { EstadoTabela } from './DialogoTabelaEstado';
import { irParaUsaEscape, teclaIrPara } from './DialogoTabelaTeclas';

export function FerramentasTabela({ t, titulo }: { t: EstadoTabela; titulo: string }) {
  const dest = t.q !== null && t.destacadas.length > 0;
  return (
    <div class="tab-ferramentas">
      <div class="tab-linha">
        <h3 class="tab-titulo">{titulo}</h3>
        <label class="tab-rotulo" for="tab-ir">
          Ir para
        </label>
        <input
          id="tab-ir"
          ref={t.refIr}
          class="input tab-ir"
          placeholder="2500 ou #1240"
          data-esc-proprio={irParaUsaEscape(t) ? true : undefined}
          value={t.irTexto}
          onInput={(e) => t.setIrTexto((e.currentTarget as HTMLInputElement).value)}
          onKeyDown={(e) => teclaIrPara(t, e)}
        />
        <button
          type="button"
          class="btn btn-secundario btn-quadrado"
          title="Ir (Enter) · Ctrl+G foca o campo"
          aria-label="Ir"
          disabled={t.irTexto.trim() === ''}
          onClick={() => void t.irTextoAgora()}
        >
          <Icone nome="chevR" />
        </button>
        <span class="tab-divisor" />
        <button type="button" class="btn btn-secundario" disabled={t.selecao.sel.size === 0} onClick={() => void t.copiarSel()}>
          <Icone nome="copy" /> Copiar seleção
        </button>
        <button type="button" class="btn btn-secundario" disabled={t.wheelLen === 0} onClick={() => void t.copiarTudo()}>
          Copiar tudo
        </button>
      </div>

      <div class="tab-linha">
        <label class="tab-caixa tab-dezena">
          <Icone nome="search" />
          <span>Dezena</span>
          <input
            class="input"
            placeholder="00"
            maxLength={2}
            inputMode="numeric"
            aria-label="Dezena"
            value={t.dezenaTexto}
            onInput={(e) => {
              const el = e.currentTarget as HTMLInputElement;
              const r = lerDezena(el.value, t.v);
              if (r.texto !== el.value) el.value = r.texto;
              t.setDezenaTexto(r.texto);
              t.setQ(r.q);
              t.setSoDest(false);
            }}
          />
        </label>
        <div class="tab-caixa tab-nav">
          <span class="tab-nav-texto">{textoNavegacao(t.q, t.destacadas, t.selecao.cursor)}</span>
          <button
            type="button"
            class="btn btn-secundario btn-mini"
            title="Anterior (Shift+F3)"
            aria-label="Anterior"
            disabled={!dest}
            onClick={() => void t.proximoDestacado(false)}
          >
            <Icone nome="chevU" />
          </button>
          <button
            type="button"
            class="btn btn-secundario btn-mini"
            title="Próximo (F3)"
            aria-label="Próximo"
            disabled={!dest}
            onClick={() => void t.proximoDestacado(true)}
          >
            <Icone nome="chevD" />
          </button>
        </div>
        <div
          class={`tab-toggle${dest ? '' : ' apagada'}`}
          onClick={(e) => {
            if (!(e.target as Element).closest('.switch')) t.alternarSoDest();
          }}
        >
          <span>Mostrar só os destacados</span>
          <Switch ligado={t.filtro} aoMudar={t.alternarSoDest} rotulo="Mostrar só os destacados" pequeno desabilitado={!dest} />
        </div>
      </div>

      <div class="tab-linha">
        <label class="tab-caixa tab-sorteio">
          <Icone nome="check" />
          <span>Sorteadas</span>
          <input
            class="input"
            placeholder={`digite ou escolha até ${fmtContagem(t.m, 'dezena', 'dezenas')}`}
            aria-label="Sorteadas"
            value={t.sorteioTexto}
            onInput={(e) => {
              const el = e.currentTarget as HTMLInputElement;
              const x = limparSorteio(el.value);
              if (x !== el.value) el.value = x;
              t.setSorteioTexto(x);
            }}
          />
        </label>
        <button
          type="button"
          class="btn btn-secundario"
          title="Marcar as dezenas sorteadas numa cartela"
          disabled={t.v === 0}
          onClick={() => t.setSub('volante')}
        >
          <Icone nome="volante" /> Escolher
        </button>
        <button
          type="button"
          class="btn btn-secundario btn-quadrado"
          aria-label="Acertos"
          title={t.check ? `Maior acerto: ${t.check.best}. Ver quantos jogos acertaram cada quantidade` : 'Escolha as sorteadas primeiro'}
          disabled={!t.check}
          onClick={() => t.setSub('resumo')}
        >
          <Icone nome="bars" />
        </button>
        <button type="button" class="btn btn-secundario tab-premiados" disabled={t.premiados === 0} onClick={() => void t.irPremiados()}>
          Ir aos premiados{t.check ? ` (${fmtNumero(t.premiados)})` : ''}
        </button>
      </div>
    </div>
  );
}
