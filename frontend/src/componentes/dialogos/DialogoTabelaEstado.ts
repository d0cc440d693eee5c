// The results table's state: what the player set (highlight, selection, filter, layout, go-to
// and draw fields), the page cache and the queries that follow the wheel key, scrolling, and
// the actions the tool rows, the keys and the menu share. Every cache and every query is keyed
// by the wheel key, which carries the tab's wheel generation: a restore, clear, parameter
// change, adoption or finished run changes it even when the size stays.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { acao } from '../../acoes';
import { api } from '../../api';
import { shell } from '../../bridge';
import { fmtContagem, fmtDezena } from '../../formato';
import { useStore } from '../../store/Store';
import {
  ALTURA_LINHA,
  TAMANHO_PAGINA,
  erroOrdinal,
  interpretarIrPara,
  irParaLinha,
  layoutTabela,
  numerosSorteio,
  paginasFaltando,
  posicaoDe,
  pxLayout,
  scrollCentrado,
  scrollVisivel,
  selecionarPremiados,
  totalMostrado,
  type Layout,
  type Lista,
  type Selecao,
} from '../../tabela/logica';
import type { DrawCheck, TabSnapshot, TableRow } from '../../tipos';
import { alturaLinhas } from './TabelaVirtual';

/** The wheel key: anything that may mean other games in the wheel changes it. */
export function chaveRoda(s: TabSnapshot | null): string {
  if (!s) return '';
  return `${s.wheel_len}|${s.wheel_gen ?? ''}|${s.phase}|${s.running}|${s.marked_len}`;
}

/** A dialog drawn above the table: the number picker, the hits summary or a go-to error. */
export type Sub = null | 'volante' | 'resumo' | { erro: string };

const ESPERA_SORTEIO_MS = 250;
const COPIA_MS = 1800;

export type EstadoTabela = ReturnType<typeof useEstadoTabela>;

export function useEstadoTabela() {
  const st = useStore();
  const { s, agora } = st;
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
  const consulta = useRef(query);
  consulta.current = query;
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
  const pedir = <T>(nome: string, f: () => Promise<T>, ok: (x: T) => void) => {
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

  // ---- scrolling and focus ----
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
  /**
   * The table takes the focus. Given by the dialog (on opening, back from the go-to field),
   * it shows its ring at once: the engine shows a ring for a focus moved by script only
   * after the next key. A pointer press on the table takes the ring away again.
   */
  const focarTabela = (anel: boolean) => {
    const el = refVista.current;
    if (!el) return false;
    el.toggleAttribute('data-anel', anel);
    el.focus({ preventScroll: true });
    return true;
  };
  const porPagina = () => Math.max(1, Math.floor(alturaLinhas(alturaVista.current, layout) / ALTURA_LINHA));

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
    focarTabela(true);
  };

  const copiados = (n: number) => fmtContagem(n, 'copiado', 'copiados');

  const copiarSel = async () => {
    if (selecao.sel.size === 0) return;
    const linhas = [...selecao.sel].sort((a, b) => a - b);
    try {
      const texto = await api.rows_text(linhas);
      await shell.escreverClipboard(texto);
      if (vivo.current) setCopia(copiados(linhas.length));
    } catch {
      /* the previous clipboard stays */
    }
  };

  const copiarTudo = async () => {
    if (wheelLen === 0) return;
    try {
      const texto = await api.export_text('Dat');
      await shell.escreverClipboard(texto);
      if (vivo.current) setCopia(copiados(wheelLen));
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

  /** Takes the draw picked in the number picker at once. */
  const escolherSorteio = (picks: number[]) => {
    const t = picks.map(fmtDezena).join(' ');
    setSorteioTexto(t);
    setSorteio(numerosSorteio(t, v, m));
  };

  return {
    st,
    snap,
    v,
    k,
    m,
    wheelLen,
    q,
    setQ,
    dezenaTexto,
    setDezenaTexto,
    selecao,
    setSelecao,
    soDest,
    setSoDest,
    escolha,
    setEscolha,
    ordinais,
    setOrdinais,
    irTexto,
    setIrTexto,
    sorteioTexto,
    setSorteioTexto,
    sorteio,
    sorteioSet,
    check,
    destacadas,
    freq,
    copia,
    sub,
    setSub,
    menu,
    setMenu,
    versaoCache,
    paginas: cache.current.paginas,
    refVista,
    refCorpo,
    refIr,
    layout,
    geo,
    filtro,
    lista,
    total,
    premiados,
    aoFaixa,
    rolar,
    focarTabela,
    porPagina,
    destacar,
    proximoDestacado,
    alternarSoDest,
    irTextoAgora,
    copiarSel,
    copiarTudo,
    irPremiados,
    restaurar,
    escolherSorteio,
  };
}
