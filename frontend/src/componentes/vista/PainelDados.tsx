// "Dados": the tab's parameters, the preview's counts, the options and the seed.
import { useState } from 'preact/hooks';
import { acao, habilitada } from '../../acoes';
import { fmtContagem, fmtLimite, fmtNumero } from '../../formato';
import { num } from '../../graficos';
import { useStore } from '../../store/Store';
import type { TabSnapshot } from '../../tipos';
import { Icone } from '../Icone';
import { useValoresAjustados } from './valoresAjustados';

export function dicaLimite(schonheim: boolean): string {
  return (
    'Piso teórico, não é meta. ' +
    (schonheim
      ? 'Limite de Schönheim, porque Garantia = Condição.'
      : 'Contagem simples (fraca), porque Garantia ≠ Condição. Com Garantia = Condição usa o limite de Schönheim.')
  );
}

export function PainelDados({ snap }: { snap: TabSnapshot }) {
  const st = useStore();
  const [dica, setDica] = useState(false);
  const p = snap.params;
  const o = snap.options;
  const pode = habilitada('params', snap);
  const marcado = num(snap.marked_len);
  const refLinhas = useValoresAjustados<HTMLDListElement>();
  return (
    <section class="painel painel-dados" aria-label="Dados">
      <div class="painel-cabeca">
        <h2 class="painel-titulo">Dados</h2>
        <button
          type="button"
          class="btn btn-secundario btn-icone painel-editar"
          disabled={!pode}
          title={pode ? 'Parâmetros (Ins)' : 'Pare o cálculo para mudar os parâmetros'}
          aria-label="Parâmetros"
          onClick={() => void acao('params').run(st)}
        >
          <Icone nome="pencil" />
        </button>
      </div>
      <div class="dados-caixas">
        {(
          [
            ['Dezenas', p.v],
            ['Por jogo', p.k],
            ['Garantia', p.t],
            ['Condição', p.m],
          ] as const
        ).map(([r, v]) => (
          <div key={r} class="dados-caixa">
            <div class="dados-valor">{v}</div>
            <div class="dados-rotulo">{r}</div>
          </div>
        ))}
      </div>
      <dl class="dados-linhas" ref={refLinhas}>
        <dt>Formações</dt>
        <dd>{fmtNumero(snap.preview.formations)}</dd>
        <dt>Fechamento total</dt>
        <dd>{fmtNumero(snap.preview.full_wheel)}</dd>
        <dt class="dados-limite" onPointerEnter={() => setDica(true)} onPointerLeave={() => setDica(false)}>
          Limite inferior <Icone nome="info" tamanho={12} />
          {dica && (
            <span class="dica-flutuante" role="tooltip">
              {dicaLimite(snap.preview.lower_bound_is_schonheim)}
            </span>
          )}
        </dt>
        <dd>{fmtNumero(snap.preview.lower_bound)}</dd>
        <dt>Parada automática</dt>
        <dd>{o.auto_stop ? `SIM · ${fmtLimite(o.time_limit_secs)}` : 'NÃO'}</dd>
        <dt>Avisar antes de limpar</dt>
        <dd>{o.warn_clear ? 'SIM' : 'NÃO'}</dd>
        <dt>Marcado</dt>
        <dd>{marcado > 0 ? `SIM · ${fmtContagem(snap.marked_len, 'jogo', 'jogos')}` : 'NÃO'}</dd>
        <dt>Semente</dt>
        <dd>{String(o.seed)}</dd>
      </dl>
    </section>
  );
}
