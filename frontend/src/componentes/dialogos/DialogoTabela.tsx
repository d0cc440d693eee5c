// The wheel of the tab in front as a table of games, fetched page by page. The state and its
// actions are in DialogoTabelaEstado, the keys in DialogoTabelaTeclas, the tool rows and the
// footer in their own files; this file puts them together with the dialogs drawn above.
import { fmtC } from '../../formato';
import { cabecalhoMenu, clicarLinha, irParaLinha, selecionarTudo } from '../../tabela/logica';
import { Icone } from '../Icone';
import { AnimacaoProcesso } from '../vista/AnimacaoProcesso';
import { ContextoDialogo, useDialogo } from './contexto';
import { useEstadoTabela } from './DialogoTabelaEstado';
import { FerramentasTabela } from './DialogoTabelaFerramentas';
import { FaixaFrequencia, RodapeTabela } from './DialogoTabelaRodape';
import { teclaTabela, useTeclasDialogo } from './DialogoTabelaTeclas';
import { Janela } from './Janela';
import { MenuTabela } from './MenuTabela';
import { ResumoAcertos } from './ResumoAcertos';
import { SubJanela } from './SubJanela';
import { TabelaVirtual } from './TabelaVirtual';
import { Volante } from './Volante';

export { chaveRoda } from './DialogoTabelaEstado';

export function DialogoTabela() {
  const t = useEstadoTabela();
  const { id, topo } = useDialogo();
  const { snap, sub, setSub, selecao, setSelecao } = t;
  const ativo = topo && sub === null;
  const { focoNoIr } = useTeclasDialogo(t, ativo);

  const clicarLinhaTabela = (linha: number, e: MouseEvent) => {
    t.focarTabela(false);
    e.preventDefault();
    setSelecao(clicarLinha(selecao, t.lista, linha, { shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey }));
  };

  const abrirMenu = (linha: number | null, e: MouseEvent) => {
    e.preventDefault();
    if (linha !== null && !selecao.sel.has(linha)) setSelecao(irParaLinha(linha));
    t.setMenu({ x: e.clientX, y: e.clientY });
  };

  const fecharErro = () => {
    focoNoIr.current = true;
    setSub(null);
  };

  const titulo = snap ? `Fechamento ${fmtC(snap.params)}` : 'Fechamento';

  return (
    <>
      <ContextoDialogo.Provider value={{ id, topo: ativo }}>
        <Janela
          titulo={titulo}
          largura="min(960px, calc(100vw - 48px))"
          altura="calc(100vh - 72px)"
          estiloCorpo={{ padding: 0, gap: 0, overflow: 'hidden' }}
        >
          <div class="tab-corpo" ref={t.refCorpo}>
            <FerramentasTabela t={t} titulo={titulo} />

            {t.wheelLen === 0 ? (
              // While the tab runs, its wheel is on its way: F9 and F8 are not the way to it.
              <div class="tab-vazia">
                {snap?.running ? <AnimacaoProcesso texto="Aguardando o fechamento…" /> : 'Ainda sem fechamento. Tecle F9 ou F8.'}
              </div>
            ) : (
              <TabelaVirtual
                geo={t.geo}
                v={t.v}
                k={t.k}
                lista={t.lista}
                wheelLen={t.wheelLen}
                paginas={t.paginas}
                q={t.q}
                sorteio={t.sorteioSet}
                melhor={t.check ? t.check.best : null}
                sel={selecao.sel}
                cursor={selecao.cursor}
                ordinais={t.ordinais}
                destacadas={t.destacadas}
                faixaVisivelMarcas={t.q !== null && !t.filtro && t.destacadas.length > 0}
                freq={t.freq}
                versao={t.versaoCache}
                refVista={t.refVista}
                aoFaixa={t.aoFaixa}
                aoClicarLinha={clicarLinhaTabela}
                aoMenu={abrirMenu}
                aoTecla={(e) => teclaTabela(t, e)}
                aoClicarFreq={(n) => t.destacar(n === t.q ? null : n)}
              />
            )}

            {t.layout === 'seq' && t.wheelLen > 0 && t.freq.length > 0 && <FaixaFrequencia t={t} />}

            <RodapeTabela t={t} />
          </div>

          {t.menu && (
            <MenuTabela
              x={t.menu.x}
              y={t.menu.y}
              cabeca={cabecalhoMenu(selecao.sel)}
              temSelecao={selecao.sel.size > 0}
              v={t.v}
              q={t.q}
              ordinais={t.ordinais}
              podeRestaurar={!!snap?.enabled.restore}
              aoCopiarSel={() => void t.copiarSel()}
              aoCopiarTudo={() => void t.copiarTudo()}
              aoSelecionarTudo={() => setSelecao(selecionarTudo(selecao, t.lista))}
              aoDestacar={t.destacar}
              aoOrdinais={() => t.setOrdinais((o) => !o)}
              aoExportar={() => t.st.d({ tipo: 'exportar', sel: [...selecao.sel].sort((a, b) => a - b) })}
              aoRestaurar={t.restaurar}
              aoFechar={() => t.setMenu(null)}
            />
          )}
        </Janela>
      </ContextoDialogo.Provider>

      {sub === 'volante' && (
        <Volante
          v={t.v}
          m={t.m}
          iniciais={t.sorteio}
          aoCancelar={() => setSub(null)}
          aoConfirmar={(picks) => {
            setSub(null);
            t.escolherSorteio(picks);
          }}
        />
      )}
      {sub === 'resumo' && t.check && (
        <ResumoAcertos
          check={t.check}
          sorteio={t.sorteio}
          k={t.k}
          premiados={t.premiados}
          aoFechar={() => setSub(null)}
          aoIrPremiados={() => {
            setSub(null);
            void t.irPremiados();
          }}
        />
      )}
      {sub !== null && typeof sub === 'object' && (
        <SubJanela
          titulo="Ir para"
          largura={400}
          aoFechar={fecharErro}
          rodape={
            <button type="button" class="btn btn-primario" data-autofoco onClick={fecharErro}>
              OK
            </button>
          }
        >
          <div class="erro-gravar">
            <Icone nome="alert" tamanho={22} class="icone-erro" />
            <p>{sub.erro}</p>
          </div>
        </SubJanela>
      )}
    </>
  );
}
