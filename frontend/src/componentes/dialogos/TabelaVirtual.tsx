// The rows of the results table: only the rows in view (and a few around them) are drawn; the
// rest is space of 23 pixels a row that paints placeholder rows, which is what shows while a
// jump or a drag of the scroll thumb outruns the drawing of the rows. Highlighted rows are
// marked on a strip drawn on one canvas, one pixel row per place, whatever their number.
import type { ComponentChildren, JSX } from 'preact';
import { memo } from 'preact/compat';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { fmtContagem, fmtDezena, fmtNumero } from '../../formato';
import { encolherAteCaber, useAjuste } from '../caber';
import {
  ALTURA_CABECALHO,
  ALTURA_FREQ,
  ALTURA_LINHA,
  LARGURA_ACERTOS,
  TAMANHO_PAGINA,
  faixaVisivel,
  linhaEm,
  linhasFaixa,
  type Geometria,
  type Lista,
} from '../../tabela/logica';
import type { TableRow } from '../../tipos';

export interface PropsTabela {
  geo: Geometria;
  v: number;
  k: number;
  lista: Lista;
  wheelLen: number;
  paginas: ReadonlyMap<number, TableRow[]>;
  q: number | null;
  sorteio: ReadonlySet<number>;
  melhor: number | null;
  sel: ReadonlySet<number>;
  cursor: number;
  ordinais: boolean;
  destacadas: readonly number[];
  faixaVisivelMarcas: boolean;
  freq: readonly number[];
  /** Changes whenever a page of rows arrives. */
  versao: number;
  refVista: { current: HTMLDivElement | null };
  /** The positions drawn, [inicio, fim), whenever they change, and the view's height. */
  aoFaixa: (inicio: number, fim: number, altura: number) => void;
  aoClicarLinha: (linha: number, e: MouseEvent) => void;
  aoMenu: (linha: number | null, e: MouseEvent) => void;
  aoTecla: (e: KeyboardEvent) => void;
  aoClicarFreq: (n: number) => void;
}

export function alturaLinhas(alturaVista: number, layout: 'grid' | 'seq'): number {
  return Math.max(0, alturaVista - ALTURA_CABECALHO - (layout === 'grid' ? ALTURA_FREQ : 0));
}

export function TabelaVirtual(p: PropsTabela) {
  const { geo, v, k, lista, paginas, q, sorteio, melhor, sel, cursor, ordinais } = p;
  const total = lista.filtro ? lista.filtro.length : lista.n;
  // Scrolling redraws this component only, never the whole dialog.
  const [vista, setVista] = useState({ top: 0, altura: 0 });
  const h = alturaLinhas(vista.altura, geo.layout);
  const [inicio, fim] = faixaVisivel(vista.top, h, total);
  const props = useRef(p);
  props.current = p;
  // Handlers that stay the same object, so that rows already drawn are not drawn again.
  const maos = useRef<Maos>({
    clicar: (linha, e) => props.current.aoClicarLinha(linha, e),
    menu: (linha, e) => props.current.aoMenu(linha, e),
  }).current;
  useEffect(() => {
    p.aoFaixa(inicio, fim, vista.altura);
  }, [inicio, fim, vista.altura, p.aoFaixa]);
  const grade = geo.layout === 'grid';
  const colunas = grade ? v : k;
  const estilo = {
    '--tv-celula': `${geo.celula}px`,
    '--tv-gap': `${geo.gap}px`,
    '--tv-chip': `${geo.chip}px`,
    '--tv-chip-h': `${geo.alturaChip}px`,
    '--tv-chip-fonte': `${geo.fonteChip}px`,
    '--tv-cab-fonte': `${geo.fonteCabecalho}px`,
    '--tv-direita': `${geo.direita}px`,
    '--tv-ordinal': `${geo.ordinal}px`,
    '--tv-acertos': `${LARGURA_ACERTOS}px`,
    '--tv-v': String(v),
    '--tv-meio': `${geo.meio}px`,
  } as JSX.CSSProperties;

  // The sequence's middle columns, when they scroll: a bar of their own under the rows moves
  // them (--tv-x) a whole column at a time, between the sticky columns and never under them.
  const refRolagem = useRef<HTMLDivElement>(null);
  const rolante = !grade && geo.rolante;
  useLayoutEffect(() => {
    const vistaEl = p.refVista.current;
    const barra = refRolagem.current;
    if (!vistaEl) return;
    const seguir = () => vistaEl.style.setProperty('--tv-x', `${barra ? barra.scrollLeft : 0}px`);
    seguir();
    if (!barra) return;
    // The wheel sideways (or with Shift) over the rows moves the bar.
    const roda = (e: WheelEvent) => {
      const dx = e.shiftKey && e.deltaX === 0 ? e.deltaY : e.deltaX;
      if (dx === 0 || (!e.shiftKey && Math.abs(e.deltaX) < Math.abs(e.deltaY))) return;
      e.preventDefault();
      barra.scrollLeft += dx;
    };
    barra.addEventListener('scroll', seguir, { passive: true });
    vistaEl.addEventListener('wheel', roda);
    return () => {
      barra.removeEventListener('scroll', seguir);
      vistaEl.removeEventListener('wheel', roda);
    };
  }, [rolante, geo.celula, geo.gap, geo.meio, k]);

  // Watch the view's size; report scrolling once a frame.
  useLayoutEffect(() => {
    const el = p.refVista.current;
    if (!el) return;
    let quadro = 0;
    const medir = () => {
      const top = el.scrollTop;
      const altura = el.clientHeight;
      setVista((x) => (x.top === top && x.altura === altura ? x : { top, altura }));
    };
    const rolar = () => {
      if (quadro) return;
      quadro = requestAnimationFrame(() => {
        quadro = 0;
        medir();
      });
    };
    const ro = new ResizeObserver(medir);
    ro.observe(el);
    el.addEventListener('scroll', rolar, { passive: true });
    medir();
    return () => {
      ro.disconnect();
      el.removeEventListener('scroll', rolar);
      cancelAnimationFrame(quadro);
    };
  }, []);

  const linhas: JSX.Element[] = [];
  for (let pos = inicio; pos < fim; pos++) {
    const linha = linhaEm(lista, pos);
    const pagina = paginas.get(Math.floor(pos / TAMANHO_PAGINA));
    const row = pagina?.[pos % TAMANHO_PAGINA];
    linhas.push(
      <Linha
        key={pos}
        linha={linha}
        row={row}
        grade={grade}
        q={q}
        sorteio={sorteio}
        melhor={melhor}
        selecionada={sel.has(linha)}
        cursor={linha === cursor}
        ordinais={ordinais}
        maos={maos}
      />,
    );
  }

  let cabecalho: JSX.Element[] = [];
  for (let i = 1; i <= colunas; i++) {
    cabecalho.push(
      <span class={`tv-cel${grade && i % 10 === 0 && i < colunas ? ' divisor' : ''}`} key={i}>
        {grade ? fmtDezena(i) : `${i}ª`}
      </span>,
    );
  }
  if (!grade) cabecalho = [<Meio key="m">{cabecalho}</Meio>];

  return (
    <div class="tv-caixa" style={estilo}>
      <div
        ref={p.refVista}
        class={`tv-vista fino${geo.estreita ? ' estreita' : ''}${rolante ? ' rolante' : ''}`}
        tabIndex={0}
        data-menu-proprio
        role="grid"
        aria-rowcount={total}
        onKeyDown={(e) => p.aoTecla(e)}
        onPointerDown={(e) => e.currentTarget.removeAttribute('data-anel')}
        onContextMenu={(e) => {
          if (!(e.target as Element).closest('.tv-linha')) p.aoMenu(null, e);
        }}
      >
        <div class="tv-cab">
          <span class="tv-esq">#</span>
          {cabecalho}
          <span class="tv-dir">{sorteio.size > 0 ? 'ACERTOS · ORDINAL' : 'ORDINAL'}</span>
        </div>
        <div class="tv-vazio acima" style={{ height: `${inicio * ALTURA_LINHA + 4}px` }} />
        {linhas}
        <div class="tv-vazio" style={{ height: `${(total - fim) * ALTURA_LINHA + 4}px` }} />
        {grade && <LinhaFreq v={v} freq={p.freq} q={q} geo={geo} aoClicar={p.aoClicarFreq} />}
      </div>
      {rolante && (
        <div class="tv-rolagem fino" ref={refRolagem} aria-hidden="true">
          <div class="tv-rolagem-colunas">
            {Array.from({ length: k }, (_, i) => (
              <span key={i} />
            ))}
          </div>
        </div>
      )}
      {p.faixaVisivelMarcas && (
        <FaixaMarcas destacadas={p.destacadas} wheelLen={p.wheelLen} altura={h} topo={ALTURA_CABECALHO} refVista={p.refVista} />
      )}
    </div>
  );
}

interface Maos {
  clicar: (linha: number, e: MouseEvent) => void;
  menu: (linha: number, e: MouseEvent) => void;
}

const Linha = memo(function Linha({
  linha,
  row,
  grade,
  q,
  sorteio,
  melhor,
  selecionada,
  cursor,
  ordinais,
  maos,
}: {
  linha: number;
  row: TableRow | undefined;
  grade: boolean;
  q: number | null;
  sorteio: ReadonlySet<number>;
  melhor: number | null;
  selecionada: boolean;
  cursor: boolean;
  ordinais: boolean;
  maos: Maos;
}) {
  const celulas: JSX.Element[] = [];
  let temQ = false;
  let acertos = 0;
  if (row) {
    for (const n of row.numbers) {
      if (n === q) temQ = true;
      if (sorteio.has(n)) acertos++;
    }
    if (grade) {
      // One grid for the v places: only the game's numbers are elements, the faint dots of
      // the empty places and the dividers are the grid's background. A row costs about ten
      // elements instead of v, which keeps flinging through hundreds of thousands cheap.
      celulas.push(
        <span class="tv-grade" key="g">
          {row.numbers.map((n) => (
            <Chip key={n} n={n} q={q} sorteio={sorteio} coluna={n} />
          ))}
        </span>,
      );
    } else {
      celulas.push(
        <Meio key="m">
          {row.numbers.map((n, i) => (
            <span class="tv-cel" key={i}>
              <Chip n={n} q={q} sorteio={sorteio} />
            </span>
          ))}
        </Meio>,
      );
    }
  }
  // A row whose page has not arrived is only its "…": empty cells need no elements, and a
  // fling over thousands of rows then draws next to nothing.
  const classe = `tv-linha${selecionada ? ' sel' : temQ ? ' dest' : ''}${cursor ? ' cursor' : ''}`;
  return (
    <div
      class={classe}
      role="row"
      aria-selected={selecionada}
      data-linha={linha}
      onMouseDown={(e) => {
        if (e.button === 0) maos.clicar(linha, e);
      }}
      onContextMenu={(e) => maos.menu(linha, e)}
    >
      <span class="tv-esq">{row ? fmtNumero(linha) : '…'}</span>
      {celulas}
      <span class="tv-dir">
        {row && sorteio.size > 0 && (
          <span class={`tv-acertos${acertos === melhor ? ' melhor' : ''}`} title={acertos === 1 ? '1 acerto' : `${acertos} acertos`}>
            {acertos}
          </span>
        )}
        {row && ordinais && <span class="tv-ordinal">#{fmtNumero(row.ordinal)}</span>}
      </span>
    </div>
  );
});

/** The sequence's k columns, in a box that clips them when they scroll. */
function Meio({ children }: { children: ComponentChildren }) {
  return (
    <span class="tv-meio">
      <span class="tv-meio-faixa">{children}</span>
    </span>
  );
}

function Chip({ n, q, sorteio, coluna }: { n: number; q: number | null; sorteio: ReadonlySet<number>; coluna?: number }) {
  return (
    <span
      class={`tv-chip${n === q ? ' q' : ''}${sorteio.has(n) ? ' sorteada' : ''}`}
      style={coluna === undefined ? undefined : { gridColumn: String(coluna) }}
    >
      {fmtDezena(n)}
    </span>
  );
}

/** Largest and smallest counts of a frequency list (0 and 0 when empty). */
export function extremos(freq: readonly number[]): { max: number; min: number } {
  if (freq.length === 0) return { max: 0, min: 0 };
  let max = -Infinity;
  let min = Infinity;
  for (const f of freq) {
    if (f > max) max = f;
    if (f < min) min = f;
  }
  return { max, min };
}

/** Counts of many digits get a smaller font, so that they stay inside their cell. */
function tamanhoContagem(f: number): string {
  const n = String(f).length;
  return n <= 4 ? '' : n === 5 ? ' d5' : n === 6 ? ' d6' : ' d7';
}

function LinhaFreq({
  v,
  freq,
  q,
  geo,
  aoClicar,
}: {
  v: number;
  freq: readonly number[];
  q: number | null;
  geo: Geometria;
  aoClicar: (n: number) => void;
}) {
  const { max, min } = extremos(freq);
  // Long counts take the room of their place less 2 pixels, so that a gap always shows
  // between two of them; the font shrinks until the count fits.
  const ref = useAjuste<HTMLDivElement>(
    (raiz) => encolherAteCaber([...raiz.querySelectorAll<HTMLElement>('.tv-freq-chip.d5, .tv-freq-chip.d6, .tv-freq-chip.d7')], 7),
    [freq, geo.celula, geo.gap],
  );
  const cels: JSX.Element[] = [];
  for (let i = 1; i <= v; i++) {
    const f = freq[i - 1];
    cels.push(
      <span class={`tv-cel${i % 10 === 0 && i < v ? ' divisor' : ''}`} key={i}>
        {f !== undefined && (
          <button
            type="button"
            tabIndex={-1}
            class={`tv-freq-chip${i === q ? ' q' : f === max ? ' max' : f === min ? ' min' : ''}${tamanhoContagem(f)}`}
            title={`${fmtDezena(i)}: ${fmtContagem(f, 'jogo', 'jogos')}`}
            onClick={() => aoClicar(i)}
          >
            {f}
          </button>
        )}
      </span>,
    );
  }
  return (
    <div class="tv-freq" ref={ref}>
      <span class="tv-esq">FREQ.</span>
      {cels}
      <span class="tv-dir tv-legenda">
        {freq.length > 0 && (
          <>
            <span class="tv-amostra max" /> máx {fmtNumero(max)} <span class="tv-amostra min" /> mín {fmtNumero(min)}
          </>
        )}
      </span>
    </div>
  );
}

/** The mark strip: one canvas; a pixel row is painted when at least one highlighted row falls on it. */
function FaixaMarcas({
  destacadas,
  wheelLen,
  altura,
  topo,
  refVista,
}: {
  destacadas: readonly number[];
  wheelLen: number;
  altura: number;
  topo: number;
  refVista: { current: HTMLDivElement | null };
}) {
  const ref = useRef<HTMLCanvasElement>(null);
  const barra = refVista.current ? refVista.current.offsetWidth - refVista.current.clientWidth : 0;
  useEffect(() => {
    const c = ref.current;
    if (!c) return;
    const dpr = window.devicePixelRatio || 1;
    const alt = Math.max(1, Math.round(altura));
    c.width = Math.round(6 * dpr);
    c.height = Math.round(alt * dpr);
    const g = c.getContext('2d');
    if (!g) return;
    g.clearRect(0, 0, c.width, c.height);
    g.fillStyle = getComputedStyle(c).color;
    const px = linhasFaixa(destacadas, wheelLen, alt);
    for (let y = 0; y < px.length; y++) if (px[y]) g.fillRect(0, Math.floor(y * dpr), c.width, Math.max(1, Math.round(dpr)));
  }, [destacadas, wheelLen, altura]);
  return (
    <canvas
      ref={ref}
      class="tv-faixa"
      aria-hidden="true"
      style={{ top: `${topo}px`, height: `${altura}px`, right: `${barra}px` }}
    />
  );
}
