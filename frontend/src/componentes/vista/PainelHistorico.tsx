// "Histórico": the finished runs, as a table when it fits the panel, else as cards.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { celulasHistorico } from '../../graficos';
import type { EntradaHistorico } from '../../store/estado';
import { Spinner } from '../widgets/Barras';

export function PainelHistorico({ historico }: { historico: EntradaHistorico[] }) {
  const painel = useRef<HTMLDivElement>(null);
  const tabela = useRef<HTMLTableElement>(null);
  const [larguras, setLarguras] = useState<{ painel: number; tabela: number } | null>(null);

  useLayoutEffect(() => {
    const medir = () => {
      const p = painel.current;
      const t = tabela.current;
      if (!p || !t) return;
      const estilo = getComputedStyle(p);
      const interna = p.clientWidth - parseFloat(estilo.paddingLeft) - parseFloat(estilo.paddingRight);
      setLarguras({ painel: interna, tabela: t.scrollWidth });
    };
    medir();
    const p = painel.current;
    if (!p || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(medir);
    ro.observe(p);
    return () => ro.disconnect();
  }, [historico.length]);

  if (historico.length === 0)
    return (
      <div class="grafico-vazio">
        <span>Nenhuma execução terminada ainda. Elas aparecem aqui ao concluir ou parar.</span>
      </div>
    );

  const hoje = new Date();
  const linhas = historico.map((e) => celulasHistorico(e, hoje));
  const cabe = larguras !== null && larguras.tabela <= larguras.painel;
  return (
    <div ref={painel} class="historico fino">
      {larguras === null && (
        <div class="historico-carregando">
          <Spinner /> Carregando histórico…
        </div>
      )}
      {/* The table is always laid out (hidden when it does not fit) so its natural width can be measured. */}
      <table ref={tabela} class={cabe ? 'historico-tabela' : 'historico-tabela medida'}>
        <thead>
          <tr>
            <th>Quando</th>
            <th>Jogo</th>
            <th>Parâmetros</th>
            <th>Modo</th>
            <th class="num">Jogos</th>
            <th class="num">Tempo</th>
            <th>Limite</th>
            <th class="num">Semente</th>
            <th>Resultado</th>
          </tr>
        </thead>
        <tbody>
          {linhas.map((c, i) => (
            <tr key={i}>
              <td>{c.quando}</td>
              <td>{c.jogo}</td>
              <td>{c.params}</td>
              <td>{c.modo}</td>
              <td class="num forte">{c.jogos}</td>
              <td class="num">{c.tempo}</td>
              <td>{c.limite}</td>
              <td class="num">{c.semente}</td>
              <td class={c.invalido ? 'erro' : undefined}>{c.resultado}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {larguras !== null && !cabe && (
        <div class="historico-cartoes">
          {linhas.map((c, i) => (
            <div key={i} class="historico-cartao">
              <div class="hc-linha">
                <span class="hc-titulo">{c.jogo !== '-' ? `${c.jogo} · ${c.params}` : c.params}</span>
                <span class="forte">{c.jogosComNome}</span>
              </div>
              <div class="hc-linha">
                <span>{c.modo}</span>
                <span class={c.invalido ? 'erro' : undefined}>{c.resultado}</span>
              </div>
              <div class="hc-linha fraco">
                <span>
                  {c.quando} · {c.tempo} · {c.limite}
                </span>
                <span>semente {c.semente}</span>
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
