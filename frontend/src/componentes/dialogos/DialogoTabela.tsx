// The wheel of the tab in front as a table of games, fetched page by page. Every cache and
// every query is keyed by the wheel key, which carries the tab's wheel generation: a restore,
// clear, parameter change, adoption or finished run changes it even when the size stays.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { acao } from '../../acoes';
import { api } from '../../api';
import { shell } from '../../bridge';
import { fmtC, fmtDezena, fmtNumero } from '../../formato';
import { useStore } from '../../store/Store';
import { nomeTecla } from '../../teclas';
import {
  ALTURA_LINHA,
  TAMANHO_PAGINA,
  cabecalhoMenu,
  clicarLinha,
  interpretarIrPara,
  erroOrdinal,
  irParaLinha,
  layoutTabela,
  lerDezena,
  limparSorteio,
  moverCursor,
  numerosSorteio,
  paginasFaltando,
  posicaoDe,
  pxLayout,
  scrollCentrado,
  scrollVisivel,
  selecionarPremiados,
  selecionarTudo,
  textoNavegacao,
  totalMostrado,
  type Layout,
  type Lista,
  type Movimento,
  type Selecao,
} from '../../tabela/logica';
import type { DrawCheck, TabSnapshot, TableRow } from '../../tipos';
import { Icone } from '../Icone';
import { Switch } from '../widgets/Switch';
import { ContextoDialogo, useDialogo } from './contexto';
import { Janela } from './Janela';
import { MenuTabela } from './MenuTabela';
import { ResumoAcertos } from './ResumoAcertos';
import { SubJanela } from './SubJanela';
import { TabelaVirtual, alturaLinhas, extremos } from './TabelaVirtual';
import { Volante } from './Volante';

/** The wheel key: anything that may mean other games in the wheel changes it. */
export function chaveRoda(s: TabSnapshot | null): string {
  if (!s) return '';
  return `${s.wheel_len}|${s.wheel_gen ?? ''}|${s.phase}|${s.running}|${s.marked_len}`;
}

type Sub = null | 'volante' | 'resumo' | { erro: string };

const ESPERA_SORTEIO_MS = 250;
const COPIA_MS = 1800;

export function DialogoTabela() {
  const st = useStore();
  const { s, d, agora } = st;
  const { id, topo } = useDialogo();
  const snap = s.snap;
  const v = snap?.params.v ?? 0;
  const k = snap?.params.k ?? 0;
  const m = snap?.params.m ?? 0;
  const wheelLen = Number(snap?.wheel_len ?? 0);
  const chave = chaveRoda(snap);

  const [q, setQ] = useState<number | null>(null);
  const [dezenaTexto, setDezenaTexto] = useState('');
  const [selecao, setSelecao] = useState<Selecao>({ cursor: 1, ancora: 1, sel: new Set() });
  const [soDest, setSoDest] = useState(false);
  const [escolha, setEscolha] = useState<'auto' | Layout>('auto');
  const [auto, setAuto] = useState<Layout>('grid');
  const [ordinais, setOrdinais] = useState(true);
  const [irTexto, setIrTexto] = useState('');
  const [sorteioTexto, setSorteioTexto] = useState('');
  const [sorteio, setSorteio] = useState<number[]>([]);
  const [check, setCheck] = useState<DrawCheck | null>(null);
  const [destacadas, setDestacadas] = useState<number[]>([]);
  const [freq, setFreq] = useState<number[]>([]);
  const [largura, setLargura] = useState(960);
  const [copia, setCopia] = useState('');
  const [sub, setSub] = useState<Sub>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [versaoCache, setVersaoCache] = useState(0);
  const alturaVista = useRef(0);

  const refVista = useRef<HTMLDivElement | null>(null);
  const refCorpo = useRef<HTMLDivElement>(null);
  const refIr = useRef<HTMLInputElement>(null);
  const vivo = useRef(true);
  useEffect(() => () => void (vivo.current = false), []);

  const layout: Layout = escolha === 'auto' ? auto : escolha;
  const geo = layoutTabela(largura, v, k, layout);
  const filtro = soDest && q !== null;
  const lista: Lista = useMemo(() => ({ n: wheelLen, filtro: filtro ? destacadas : null }), [wheelLen, filtro, destacadas]);
  const total = totalMostrado(lista);
  const sorteioSet = useMemo(() => new Set(sorteio), [sorteio]);
  const premiados = check ? Number(check.by_hits[check.best] ?? 0) : 0;

  // ---- page cache, keyed by the wheel key and the query ----
  const query = { dezena: filtro ? q : null, only_highlighted: filtro };
  const chaveQuery = `${chave}|${JSON.stringify(query)}`;
  const cache = useRef<{ chave: string; paginas: Map<number, TableRow[]>; pedidas: Set<number> }>({
    chave: '',
    paginas: new Map(),
    pedidas: new Set(),
  });
  if (cache.current.chave !== chaveQuery) cache.current = { chave: chaveQuery, paginas: new Map(), pedidas: new Set() };

  // Pages are asked when the rows in view change; only the reply for the current key is kept.
  const faixa = useRef<[number, number]>([0, 0]);
  const pedirPaginas = () => {
    const [ini, fim] = faixa.current;
    if (alturaVista.current === 0 || Number(agora().snap?.wheel_len ?? 0) === 0) return;
    const c = cache.current;
    for (const p of paginasFaltando(ini, fim, c.pedidas)) {
      c.pedidas.add(p);
      const pedido = c.chave;
      api.rows(p * TAMANHO_PAGINA, TAMANHO_PAGINA, consulta.current).then(
        (r) => {
          if (!vivo.current || cache.current.chave !== pedido) return;
          cache.current.paginas.set(p, r.rows);
          // A page that left the view meanwhile is kept without a redraw.
          const [a, b] = faixa.current;
          if (p * TAMANHO_PAGINA < b && (p + 1) * TAMANHO_PAGINA > a) setVersaoCache((n) => n + 1);
        },
        () => {
          /* the page stays as placeholders until the key changes */
        },
      );
    }
  };
  const consulta = useRef(query);
  consulta.current = query;
  const refPedir = useRef(pedirPaginas);
  refPedir.current = pedirPaginas;
  const aoFaixa = useRef((ini: number, fim: number, altura: number) => {
    faixa.current = [ini, fim];
    alturaVista.current = altura;
    refPedir.current();
  }).current;
  useEffect(() => refPedir.current(), [chaveQuery]);

  // ---- queries that follow the wheel key ----
  const ultimo = useRef<Record<string, number>>({});
  const pedir = <T,>(nome: string, f: () => Promise<T>, ok: (x: T) => void) => {
    const n = (ultimo.current[nome] = (ultimo.current[nome] ?? 0) + 1);
    f().then(
      (x) => {
        if (vivo.current && ultimo.current[nome] === n) ok(x);
      },
      () => {},
    );
  };

  useEffect(() => {
    if (!snap) return;
    pedir('freq', () => api.frequency(), setFreq);
  }, [chave]);

  useEffect(() => {
    if (q === null || wheelLen === 0) {
      ultimo.current.dest = (ultimo.current.dest ?? 0) + 1;
      setDestacadas([]);
      return;
    }
    pedir('dest', () => api.rows_with(q), setDestacadas);
  }, [q, chave]);

  useEffect(() => {
    if (sorteio.length === 0 || wheelLen === 0) {
      ultimo.current.check = (ultimo.current.check ?? 0) + 1;
      setCheck(null);
      return;
    }
    pedir('check', () => api.check_draw(sorteio), setCheck);
  }, [sorteio.join(','), chave]);

  useEffect(() => {
    if (v === 0) return;
    pedir('layout', () => api.layout_for(v, pxLayout(largura, v, k)), (r) => setAuto(r === 'Grid' ? 'grid' : 'seq'));
  }, [v, k, largura]);

  // The draw text is taken 250 ms after its last change.
  useEffect(() => {
    const t = setTimeout(() => setSorteio(numerosSorteio(sorteioTexto, v, m)), ESPERA_SORTEIO_MS);
    return () => clearTimeout(t);
  }, [sorteioTexto, v, m]);

  // Body width.
  useEffect(() => {
    const el = refCorpo.current;
    if (!el) return;
    const ro = new ResizeObserver(() => setLargura(Math.round(el.clientWidth)));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useEffect(() => {
    if (!copia) return;
    const t = setTimeout(() => setCopia(''), COPIA_MS);
    return () => clearTimeout(t);
  }, [copia]);

  // ---- scrolling ----
  const rolar = (linha: number, modo: 'centro' | 'visivel', l: Lista = lista) => {
    requestAnimationFrame(() => {
      const el = refVista.current;
      if (!el) return;
      const pos = posicaoDe(l, linha);
      if (pos < 0) return;
      const h = alturaLinhas(el.clientHeight, layout);
      if (modo === 'centro') el.scrollTop = scrollCentrado(pos, h);
      else {
        const alvo = scrollVisivel(pos, el.scrollTop, h);
        if (alvo !== null) el.scrollTop = alvo;
      }
    });
  };
  const focarTabela = () => refVista.current?.focus({ preventScroll: true });
  const porPagina = Math.max(1, Math.floor(alturaLinhas(alturaVista.current, layout) / ALTURA_LINHA));

  const irPara = (linha: number, l: Lista = lista) => {
    setSelecao(irParaLinha(linha));
    rolar(linha, 'centro', l);
  };

  // ---- actions ----
  const destacar = (n: number | null) => {
    setQ(n);
    setDezenaTexto(n === null ? '' : fmtDezena(n));
    setSoDest(false);
  };

  const proximoDestacado = async (frente: boolean) => {
    if (q === null) return;
    try {
      const r = await api.next_with(q, selecao.cursor, frente);
      if (r !== null && vivo.current) irPara(Number(r));
    } catch {
      /* nothing to go to */
    }
  };

  const alternarSoDest = () => {
    if (destacadas.length === 0 || q === null) return;
    const liga = !soDest;
    const novaLista: Lista = { n: wheelLen, filtro: liga ? destacadas : null };
    let cursor = selecao.cursor;
    if (liga && posicaoDe(novaLista, cursor) < 0) cursor = destacadas.find((r) => r > cursor) ?? destacadas[0];
    setSoDest(liga);
    setSelecao((sel) => ({ ...sel, cursor }));
    rolar(cursor, 'centro', novaLista);
  };

  const irTextoAgora = async () => {
    const r = interpretarIrPara(irTexto, wheelLen);
    let linha: number | null = null;
    if (r.tipo === 'erro') {
      setSub({ erro: r.msg });
      return;
    }
    if (r.tipo === 'linha') linha = r.linha;
    else {
      try {
        const x = await api.find_ordinal(r.ordinal);
        if (x === null) {
          setSub({ erro: erroOrdinal(r.ordinal) });
          return;
        }
        linha = Number(x);
      } catch (e) {
        setSub({ erro: e instanceof Error ? e.message : String(e) });
        return;
      }
    }
    if (!vivo.current || linha === null) return;
    let l = lista;
    if (filtro && posicaoDe(lista, linha) < 0) {
      setSoDest(false);
      l = { n: wheelLen, filtro: null };
    }
    irPara(linha, l);
    focarTabela();
  };

  const copiarSel = async () => {
    if (selecao.sel.size === 0) return;
    const linhas = [...selecao.sel].sort((a, b) => a - b);
    try {
      const texto = await api.rows_text(linhas);
      await shell.escreverClipboard(texto);
      if (vivo.current) setCopia(`${fmtNumero(linhas.length)} copiados`);
    } catch {
      /* the previous clipboard stays */
    }
  };

  const copiarTudo = async () => {
    if (wheelLen === 0) return;
    try {
      const texto = await api.export_text('Dat');
      await shell.escreverClipboard(texto);
      if (vivo.current) setCopia(`${fmtNumero(wheelLen)} copiados`);
    } catch {
      /* the previous clipboard stays */
    }
  };

  const irPremiados = async () => {
    if (premiados === 0) return;
    try {
      const linhas = await api.best_rows(sorteio);
      const novo = selecionarPremiados(selecao.cursor, linhas);
      if (!novo || !vivo.current) return;
      setSoDest(false);
      setSelecao(novo);
      rolar(novo.cursor, 'centro', { n: wheelLen, filtro: null });
    } catch {
      /* nothing to go to */
    }
  };

  const restaurar = () => void acao('restore').run(st);

  // ---- keys ----
  const teclaTabela = (e: KeyboardEvent) => {
    if (total === 0) return;
    const mov: Record<string, Movimento> = {
      ArrowDown: 'baixo',
      ArrowUp: 'cima',
      PageDown: 'pgBaixo',
      PageUp: 'pgCima',
      Home: 'inicio',
      End: 'fim',
    };
    const nome = nomeTecla(e);
    if (mov[nome] && !e.ctrlKey && !e.altKey) {
      e.preventDefault();
      const novo = moverCursor(selecao, lista, mov[nome], e.shiftKey, porPagina);
      setSelecao(novo);
      rolar(novo.cursor, 'visivel');
      return;
    }
    const tecla = nome.toLowerCase();
    if (e.ctrlKey && !e.altKey && tecla === 'a') {
      e.preventDefault();
      setSelecao(selecionarTudo(selecao, lista));
    } else if (e.ctrlKey && !e.altKey && tecla === 'c') {
      e.preventDefault();
      void (e.shiftKey ? copiarTudo() : copiarSel());
    } else if (tecla === 'o' && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      setOrdinais((o) => !o);
    }
  };

  const ativo = topo && sub === null;
  const estado = useRef({ proximoDestacado });
  estado.current = { proximoDestacado };
  // Closing the go-to error gives the focus to the go-to field, else the table takes it.
  const focoNoIr = useRef(false);
  useEffect(() => {
    if (!ativo) return;
    if (focoNoIr.current) {
      focoNoIr.current = false;
      refIr.current?.focus();
      refIr.current?.select();
    } else focarTabela();
    const tecla = (e: KeyboardEvent) => {
      const nome = nomeTecla(e);
      if (nome === 'F3') {
        e.preventDefault();
        void estado.current.proximoDestacado(!e.shiftKey);
      } else if (e.ctrlKey && !e.altKey && nome.toLowerCase() === 'g') {
        e.preventDefault();
        refIr.current?.focus();
        refIr.current?.select();
      }
    };
    window.addEventListener('keydown', tecla);
    return () => window.removeEventListener('keydown', tecla);
  }, [ativo]);

  // ---- pointer ----
  const clicarLinhaTabela = (linha: number, e: MouseEvent) => {
    focarTabela();
    e.preventDefault();
    setSelecao(clicarLinha(selecao, lista, linha, { shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey }));
  };

  const abrirMenu = (linha: number | null, e: MouseEvent) => {
    e.preventDefault();
    if (linha !== null && !selecao.sel.has(linha)) setSelecao(irParaLinha(linha));
    setMenu({ x: e.clientX, y: e.clientY });
  };

  // ---- drawing ----
  const titulo = snap ? `Fechamento ${fmtC(snap.params)}` : 'Fechamento';
  const dest = q !== null && destacadas.length > 0;
  const { max, min } = extremos(freq);

  return (
    <>
    <ContextoDialogo.Provider value={{ id, topo: topo && sub === null }}>
    <Janela
      titulo={titulo}
      largura="min(960px, calc(100vw - 48px))"
      altura="calc(100vh - 72px)"
      estiloCorpo={{ padding: 0, gap: 0, overflow: 'hidden' }}
    >
      <div class="tab-corpo" ref={refCorpo}>
        <div class="tab-ferramentas">
          <div class="tab-linha">
            <h3 class="tab-titulo">{titulo}</h3>
            <label class="tab-rotulo" for="tab-ir">
              Ir para
            </label>
            <input
              id="tab-ir"
              ref={refIr}
              class="input tab-ir"
              placeholder="2500 ou #1240"
              data-esc-proprio
              value={irTexto}
              onInput={(e) => setIrTexto((e.currentTarget as HTMLInputElement).value)}
              onKeyDown={(e) => {
                const nome = nomeTecla(e);
                if (nome === 'Enter') {
                  e.preventDefault();
                  void irTextoAgora();
                } else if (nome === 'Escape') {
                  e.preventDefault();
                  e.stopPropagation();
                  setIrTexto('');
                  focarTabela();
                }
              }}
            />
            <button
              type="button"
              class="btn btn-secundario btn-quadrado"
              title="Ir (Enter) · Ctrl+G foca o campo"
              aria-label="Ir"
              disabled={irTexto.trim() === ''}
              onClick={() => void irTextoAgora()}
            >
              <Icone nome="chevR" />
            </button>
            <span class="tab-divisor" />
            <button type="button" class="btn btn-secundario" disabled={selecao.sel.size === 0} onClick={() => void copiarSel()}>
              <Icone nome="copy" /> Copiar seleção
            </button>
            <button type="button" class="btn btn-secundario" disabled={wheelLen === 0} onClick={() => void copiarTudo()}>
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
                value={dezenaTexto}
                onInput={(e) => {
                  const el = e.currentTarget as HTMLInputElement;
                  const r = lerDezena(el.value, v);
                  if (r.texto !== el.value) el.value = r.texto;
                  setDezenaTexto(r.texto);
                  setQ(r.q);
                  setSoDest(false);
                }}
              />
            </label>
            <div class="tab-caixa tab-nav">
              <span class="tab-nav-texto">{textoNavegacao(q, destacadas, selecao.cursor)}</span>
              <button
                type="button"
                class="btn btn-secundario btn-mini"
                title="Anterior (Shift+F3)"
                aria-label="Anterior"
                disabled={!dest}
                onClick={() => void proximoDestacado(false)}
              >
                <Icone nome="chevU" />
              </button>
              <button
                type="button"
                class="btn btn-secundario btn-mini"
                title="Próximo (F3)"
                aria-label="Próximo"
                disabled={!dest}
                onClick={() => void proximoDestacado(true)}
              >
                <Icone nome="chevD" />
              </button>
            </div>
            <div
              class={`tab-toggle${dest ? '' : ' apagada'}`}
              onClick={(e) => {
                if (!(e.target as Element).closest('.switch')) alternarSoDest();
              }}
            >
              <span>Mostrar só os destacados</span>
              <Switch ligado={soDest && q !== null} aoMudar={alternarSoDest} rotulo="Mostrar só os destacados" pequeno desabilitado={!dest} />
            </div>
          </div>

          <div class="tab-linha">
            <label class="tab-caixa tab-sorteio">
              <Icone nome="check" />
              <span>Sorteadas</span>
              <input
                class="input"
                placeholder={`digite ou escolha até ${m} dezenas`}
                aria-label="Sorteadas"
                value={sorteioTexto}
                onInput={(e) => {
                  const el = e.currentTarget as HTMLInputElement;
                  const t = limparSorteio(el.value);
                  if (t !== el.value) el.value = t;
                  setSorteioTexto(t);
                }}
              />
            </label>
            <button
              type="button"
              class="btn btn-secundario"
              title="Marcar as dezenas sorteadas numa cartela"
              disabled={v === 0}
              onClick={() => setSub('volante')}
            >
              <Icone nome="volante" /> Escolher
            </button>
            <button
              type="button"
              class="btn btn-secundario btn-quadrado"
              aria-label="Acertos"
              title={check ? `Maior acerto: ${check.best}. Ver quantos jogos acertaram cada quantidade` : 'Escolha as sorteadas primeiro'}
              disabled={!check}
              onClick={() => setSub('resumo')}
            >
              <Icone nome="bars" />
            </button>
            <button type="button" class="btn btn-secundario tab-premiados" disabled={premiados === 0} onClick={() => void irPremiados()}>
              Ir aos premiados{check ? ` (${fmtNumero(premiados)})` : ''}
            </button>
          </div>
        </div>

        {wheelLen === 0 ? (
          <div class="tab-vazia">Ainda sem fechamento. Tecle F9 ou F8.</div>
        ) : (
          <TabelaVirtual
            geo={geo}
            v={v}
            k={k}
            lista={lista}
            wheelLen={wheelLen}
            paginas={cache.current.paginas}
            q={q}
            sorteio={sorteioSet}
            melhor={check ? check.best : null}
            sel={selecao.sel}
            cursor={selecao.cursor}
            ordinais={ordinais}
            destacadas={destacadas}
            faixaVisivelMarcas={q !== null && !filtro && destacadas.length > 0}
            freq={freq}
            versao={versaoCache}
            refVista={refVista}
            aoFaixa={aoFaixa}
            aoClicarLinha={clicarLinhaTabela}
            aoMenu={abrirMenu}
            aoTecla={teclaTabela}
            aoClicarFreq={(n) => destacar(n === q ? null : n)}
          />
        )}

        {layout === 'seq' && wheelLen > 0 && freq.length > 0 && (
          <div class="tab-freq-faixa">
            <span class="tab-freq-rotulo">FREQ.</span>
            <span class="tv-legenda">
              <span class="tv-amostra max" /> máx {fmtNumero(max)} <span class="tv-amostra min" /> mín {fmtNumero(min)}
            </span>
            <div class="tab-freq-chips fino">
              {freq.map((f, i) => (
                <button
                  type="button"
                  key={i}
                  tabIndex={-1}
                  class={`tv-freq-chip${i + 1 === q ? ' q' : f === max ? ' max' : f === min ? ' min' : ''}`}
                  title={`${fmtDezena(i + 1)}: ${fmtNumero(f)} jogos`}
                  onClick={() => destacar(i + 1 === q ? null : i + 1)}
                >
                  {fmtDezena(i + 1)}·{f}
                </button>
              ))}
            </div>
          </div>
        )}

        <div class="tab-rodape">
          <strong>{fmtNumero(wheelLen)} jogos</strong>
          {wheelLen > 0 && (
            <span>
              Linha {fmtNumero(selecao.cursor)} de {fmtNumero(wheelLen)}
              {selecao.sel.size > 1 ? ` · ${fmtNumero(selecao.sel.size)} selecionadas` : ''}
              {filtro ? ` · mostrando ${fmtNumero(destacadas.length)} destacados` : ''}
            </span>
          )}
          {copia && (
            <span class="tab-copia">
              <Icone nome="check" /> {copia}
            </span>
          )}
          <span class="tab-espaco" />
          <div
            class="tab-toggle"
            onClick={(e) => {
              if (!(e.target as Element).closest('.switch')) setOrdinais((o) => !o);
            }}
          >
            <span>Ordinais</span>
            <kbd class="tecla">O</kbd>
            <Switch ligado={ordinais} aoMudar={setOrdinais} rotulo="Ordinais" pequeno />
          </div>
          <span class="tab-divisor" />
          <div class="segmentado tab-layout" role="radiogroup" aria-label="Layout">
            {(
              [
                ['grid', 'Grade'],
                ['seq', 'Sequência'],
              ] as const
            ).map(([l, t]) => (
              <button
                type="button"
                key={l}
                role="radio"
                aria-checked={layout === l}
                class={layout === l ? 'escolhido' : undefined}
                onClick={() => setEscolha(l)}
              >
                {t}
              </button>
            ))}
          </div>
          <button
            type="button"
            class={`tab-auto${escolha === 'auto' ? ' ligado' : ''}`}
            title={escolha === 'auto' ? 'Modo automático pela largura' : 'Escolha manual. Clique para voltar ao automático'}
            onClick={() => setEscolha('auto')}
          >
            auto
          </button>
        </div>
      </div>

      {menu && (
        <MenuTabela
          x={menu.x}
          y={menu.y}
          cabeca={cabecalhoMenu(selecao.sel)}
          temSelecao={selecao.sel.size > 0}
          v={v}
          q={q}
          ordinais={ordinais}
          podeRestaurar={!!snap?.enabled.restore}
          aoCopiarSel={() => void copiarSel()}
          aoCopiarTudo={() => void copiarTudo()}
          aoSelecionarTudo={() => setSelecao(selecionarTudo(selecao, lista))}
          aoDestacar={destacar}
          aoOrdinais={() => setOrdinais((o) => !o)}
          aoExportar={() => d({ tipo: 'exportar', sel: [...selecao.sel].sort((a, b) => a - b) })}
          aoRestaurar={restaurar}
          aoFechar={() => setMenu(null)}
        />
      )}
    </Janela>
    </ContextoDialogo.Provider>

      {sub === 'volante' && (
        <Volante
          v={v}
          m={m}
          iniciais={sorteio}
          aoCancelar={() => setSub(null)}
          aoConfirmar={(picks) => {
            setSub(null);
            const t = picks.map(fmtDezena).join(' ');
            setSorteioTexto(t);
            setSorteio(numerosSorteio(t, v, m));
          }}
        />
      )}
      {sub === 'resumo' && check && (
        <ResumoAcertos
          check={check}
          sorteio={sorteio}
          k={k}
          premiados={premiados}
          aoFechar={() => setSub(null)}
          aoIrPremiados={() => {
            setSub(null);
            void irPremiados();
          }}
        />
      )}
      {sub !== null && typeof sub === 'object' && (
        <SubJanela
          titulo="Ir para"
          largura={400}
          aoFechar={() => {
            focoNoIr.current = true;
            setSub(null);
          }}
          rodape={
            <button
              type="button"
              class="btn btn-primario"
              data-autofoco
              onClick={() => {
                focoNoIr.current = true;
                setSub(null);
              }}
            >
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

