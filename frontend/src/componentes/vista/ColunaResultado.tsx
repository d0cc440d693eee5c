// The result column: the three cards, the statistics grid and the chart panel, with its own
// right-click menu.
import { useState } from 'preact/hooks';
import { acao, habilitada } from '../../acoes';
import { shell } from '../../bridge';
import { fmtNumero, plural } from '../../formato';
import { cartoes, estatisticas, num, textoEstatisticas } from '../../graficos';
import type { Painel } from '../../store/estado';
import { useStore } from '../../store/Store';
import type { TabSnapshot } from '../../tipos';
import { MenuContexto } from '../MenuContexto';
import { CartaoTotal } from './CartaoTotal';
import { GraficoDezenas } from './GraficoDezenas';
import { GraficoEvolucao } from './GraficoEvolucao';
import { NumeroAjustado } from './NumeroAjustado';
import { PainelHistorico } from './PainelHistorico';

const PAINEIS: [Painel, string][] = [
  ['evolucao', 'Evolução'],
  ['dezenas', 'Dezenas'],
  ['historico', 'Histórico'],
];

function Nota({ texto, class: classe }: { texto: string; class?: string }) {
  return (
    <div class={classe ? `cartao-nota ${classe}` : 'cartao-nota'} title={texto}>
      {texto}
    </div>
  );
}

export function ColunaResultado({ snap }: { snap: TabSnapshot }) {
  const st = useStore();
  const { s, d } = st;
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const c = cartoes(snap);
  const totalZero = num(snap.total) === 0;
  // The other big figures are never drawn larger than the total.
  const [fonteTotal, setFonteTotal] = useState(92);

  const copiar = () =>
    void st.exec(async () => {
      await shell.escreverClipboard(textoEstatisticas(snap));
      d({ tipo: 'aviso', aviso: { texto: 'Estatísticas copiadas', icone: 'ok' } });
    });

  return (
    <div
      class="coluna-resultado"
      data-menu-proprio
      onContextMenu={(e) => {
        e.preventDefault();
        setMenu({ x: e.clientX, y: e.clientY });
      }}
    >
      <div class="cartoes">
        <CartaoTotal texto={fmtNumero(snap.total)} um={plural(snap.total, true, false)} fraco={totalZero} aoAjustar={setFonteTotal} />
        <div class="cartao cartao-melhor">
          <div class="cartao-rotulo">Melhor</div>
          <NumeroAjustado texto={c.melhor} tamanho={52} teto={fonteTotal} class={c.melhor === '-' ? 'grande fraco' : 'grande'} />
          <Nota texto={c.notaMelhor} />
        </div>
        <div class="cartao cartao-completo">
          <div class="cartao-rotulo">Fechamento completo</div>
          <NumeroAjustado texto={c.completo} tamanho={52} teto={fonteTotal} class={c.completoErro ? 'grande erro' : 'grande'} />
          <Nota texto={c.notaCompleto} class={c.completoErro ? 'erro' : undefined} />
        </div>
      </div>
      <div class="estatisticas">
        {estatisticas(snap).map((e) => (
          <div key={e.rotulo} class={e.destaque ? 'estatistica destaque' : 'estatistica'}>
            <div class="estatistica-rotulo">{e.rotulo}</div>
            <div class="estatistica-valor">{e.valor}</div>
          </div>
        ))}
      </div>
      <div class="painel painel-graficos">
        <div class="graficos-abas">
          {PAINEIS.map(([id, rotulo]) => (
            <button
              key={id}
              type="button"
              class={s.painel === id ? 'graficos-aba ativa' : 'graficos-aba'}
              onClick={() => d({ tipo: 'painel', painel: id })}
            >
              {rotulo}
              {id === 'historico' && s.historico.length > 0 && <span class="contador">{s.historico.length}</span>}
            </button>
          ))}
          <div class="graficos-extra">
            {s.painel === 'evolucao' && (
              <span class="legenda">
                <i class="legenda-total" /> TOTAL <i class="legenda-melhor" /> Melhor
              </span>
            )}
            {s.painel === 'historico' && s.historico.length > 0 && (
              <button type="button" class="link" onClick={() => d({ tipo: 'limparHistorico' })}>
                Limpar histórico
              </button>
            )}
          </div>
        </div>
        <div class="graficos-corpo">
          {s.painel === 'evolucao' && <GraficoEvolucao snap={snap} samples={s.samples} desde={s.graficoDesde} />}
          {s.painel === 'dezenas' && <GraficoDezenas snap={snap} aba={s.ativa} />}
          {s.painel === 'historico' && <PainelHistorico historico={s.historico} />}
        </div>
      </div>
      {menu && (
        <MenuContexto
          x={menu.x}
          y={menu.y}
          largura={232}
          aoFechar={() => setMenu(null)}
          entradas={[
            { rotulo: 'Copiar estatísticas', icone: 'copy', acao: copiar },
            {
              rotulo: 'Marcar fechamento',
              icone: 'mark',
              tecla: 'Alt+M',
              desabilitado: !habilitada('mark', snap),
              acao: () => void acao('mark').run(st),
            },
            'separador',
            ...PAINEIS.map(([id, rotulo]) => ({
              rotulo,
              icone: s.painel === id ? ('check' as const) : undefined,
              acao: () => d({ tipo: 'painel', painel: id }),
            })),
            'separador',
            {
              rotulo: 'Reiniciar gráfico',
              desabilitado: s.painel !== 'evolucao',
              acao: () => d({ tipo: 'grafico', reiniciar: true }),
            },
            { rotulo: 'Limpar histórico', desabilitado: s.historico.length === 0, acao: () => d({ tipo: 'limparHistorico' }) },
          ]}
        />
      )}
    </div>
  );
}
