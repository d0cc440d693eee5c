// Tab bar (32 px): one tab per entry of the store's `abas`, then "+". Brings a tab to the
// front, renames in place (double click), closes (button, middle click, menu) and reorders
// by dragging.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { acao } from '../acoes';
import { indiceAlvo, limitarEsquerda, linhasVisiveis, MAX_NOME_ABA, nomeRenomeado, rotuloAba, type LinhaGuardada } from '../abasBarra';
import { fmtNumero } from '../formato';
import { useStore } from '../store/Store';
import { nomeTecla } from '../teclas';
import { Icone } from './Icone';
import { MenuContexto } from './MenuContexto';

interface Arrasto {
  id: number;
  origem: number;
  alvo: number;
  inicioX: number;
  comecou: boolean;
  elementos: HTMLElement[];
  esquerdas: number[];
  larguras: number[];
}

const LIMIAR_ARRASTO = 4;
const BORDA_ROLAGEM = 28;

function deslizar(el: HTMLElement, de: number): void {
  el.style.transition = 'none';
  el.style.transform = `translateX(${de}px)`;
  void el.offsetWidth;
  el.style.transition = 'transform 150ms ease';
  el.style.transform = '';
}

function NomeEditavel({ nome, aoTerminar }: { nome: string; aoTerminar: (novo: string | null) => void }) {
  const ref = useRef<HTMLInputElement>(null);
  const feito = useRef(false);
  useLayoutEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const terminar = (novo: string | null) => {
    if (feito.current) return;
    feito.current = true;
    aoTerminar(novo);
  };
  return (
    <input
      ref={ref}
      class="aba-campo"
      type="text"
      data-sem-atalhos
      defaultValue={nome}
      maxLength={MAX_NOME_ABA}
      size={Math.max(6, nome.length)}
      aria-label="Nome do jogo"
      onPointerDown={(e) => e.stopPropagation()}
      onDblClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        const tecla = nomeTecla(e);
        if (tecla === 'Enter') terminar(ref.current?.value ?? nome);
        else if (tecla === 'Escape') terminar(null);
      }}
      onBlur={() => terminar(ref.current?.value ?? nome)}
    />
  );
}

export function BarraAbas() {
  const st = useStore();
  const { s, d } = st;
  const lista = useRef<HTMLDivElement>(null);
  const [editando, setEditando] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ id: number; x: number; y: number } | null>(null);
  const [arrastando, setArrastando] = useState<number | null>(null);
  const arrasto = useRef<Arrasto | null>(null);
  const deslize = useRef<{ id: number; esquerda: number } | null>(null);
  const [setas, setSetas] = useState<{ esq: boolean; dir: boolean } | null>(null);

  const ids = s.abas.map((a) => a.id);
  const guardadas = useRef(new Map<number, LinhaGuardada>());
  const linhas = useMemo(() => {
    guardadas.current = linhasVisiveis(guardadas.current, s.resumo, ids);
    return guardadas.current;
  }, [s.resumo, ids.join(',')]);

  const uma = s.abas.length <= 1;

  const medirSetas = () => {
    const el = lista.current;
    if (!el) return;
    const fim = el.scrollWidth - el.clientWidth;
    const novo = fim > 1 ? { esq: el.scrollLeft > 0, dir: el.scrollLeft < fim - 1 } : null;
    setSetas((a) => (a?.esq === novo?.esq && a?.dir === novo?.dir ? a : novo));
  };

  useEffect(() => {
    const el = lista.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(medirSetas);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useLayoutEffect(medirSetas, [s.abas]);

  // The tab in front comes into view whenever it or the number of tabs changes.
  useEffect(() => {
    const el = lista.current?.querySelector<HTMLElement>(`[data-aba="${s.ativa}"]`);
    el?.scrollIntoView?.({ block: 'nearest', inline: 'nearest', behavior: 'smooth' });
  }, [s.ativa, s.abas.length]);

  // A moved tab starts from where it was let go and slides into its new slot.
  useLayoutEffect(() => {
    const p = deslize.current;
    if (!p) return;
    deslize.current = null;
    const el = lista.current?.querySelector<HTMLElement>(`[data-aba="${p.id}"]`);
    if (el) deslizar(el, p.esquerda - el.getBoundingClientRect().left);
  }, [s.abas]);

  const fechar = (id: number) => void st.exec(() => st.fecharAba(id));

  const xLista = (e: PointerEvent) => {
    const el = lista.current!;
    return e.clientX - el.getBoundingClientRect().left + el.scrollLeft;
  };

  const aoApertar = (e: PointerEvent, id: number, i: number) => {
    if (e.button !== 0 || editando === id) return;
    void st.ativar(id).catch(() => {});
    const el = lista.current;
    if (!el) return;
    const elementos = Array.from(el.querySelectorAll<HTMLElement>('[data-aba]'));
    arrasto.current = {
      id,
      origem: i,
      alvo: i,
      inicioX: xLista(e),
      comecou: false,
      elementos,
      esquerdas: elementos.map((x) => x.offsetLeft),
      larguras: elementos.map((x) => x.offsetWidth),
    };
    (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
  };

  const aoMover = (e: PointerEvent) => {
    const a = arrasto.current;
    const el = lista.current;
    if (!a || !el) return;
    if (!a.comecou) {
      if (Math.abs(xLista(e) - a.inicioX) < LIMIAR_ARRASTO) return;
      a.comecou = true;
      setArrastando(a.id);
    }
    const r = el.getBoundingClientRect();
    if (e.clientX - r.left < BORDA_ROLAGEM) el.scrollLeft -= 10;
    else if (r.right - e.clientX < BORDA_ROLAGEM) el.scrollLeft += 10;
    const dx = xLista(e) - a.inicioX;
    const esquerda = limitarEsquerda(a.esquerdas, a.larguras, a.origem, a.esquerdas[a.origem] + dx);
    a.alvo = indiceAlvo(a.esquerdas, a.larguras, a.origem, esquerda);
    const w = a.larguras[a.origem];
    a.elementos.forEach((x, j) => {
      if (j === a.origem) {
        x.style.transition = 'none';
        x.style.transform = `translateX(${esquerda - a.esquerdas[a.origem]}px)`;
        return;
      }
      let t = 0;
      if (a.alvo > a.origem && j > a.origem && j <= a.alvo) t = -w;
      if (a.alvo < a.origem && j < a.origem && j >= a.alvo) t = w;
      x.style.transition = 'transform 0.15s';
      x.style.transform = t ? `translateX(${t}px)` : '';
    });
  };

  const aoSoltar = () => {
    const a = arrasto.current;
    arrasto.current = null;
    if (!a || !a.comecou) return;
    setArrastando(null);
    const arrastado = a.elementos[a.origem];
    const esquerda = arrastado.getBoundingClientRect().left;
    for (const x of a.elementos) {
      if (x === arrastado) continue;
      x.style.transition = 'none';
      x.style.transform = '';
    }
    if (a.alvo !== a.origem) {
      arrastado.style.transition = 'none';
      arrastado.style.transform = '';
      deslize.current = { id: a.id, esquerda };
      d({ tipo: 'moverAba', de: a.origem, para: a.alvo });
    } else {
      arrastado.style.transition = 'transform 150ms ease';
      arrastado.style.transform = '';
    }
  };

  const rolar = (lado: 1 | -1) => {
    const el = lista.current;
    if (el) el.scrollBy({ left: lado * el.clientWidth * 0.8, behavior: 'smooth' });
  };

  const abaMenu = menu ? s.abas.find((a) => a.id === menu.id) : undefined;

  return (
    <div class="barra-abas" data-menu-proprio>
      {setas && (
        <button type="button" class="abas-seta" title="Rolar para a esquerda" aria-label="Rolar para a esquerda" disabled={!setas.esq} onClick={() => rolar(-1)}>
          <Icone nome="chevL" tamanho={14} />
        </button>
      )}
      <div
        ref={lista}
        class="abas-lista"
        role="tablist"
        onScroll={medirSetas}
        onWheel={(e) => {
          if (e.deltaY === 0 || !lista.current) return;
          e.preventDefault();
          lista.current.scrollLeft += e.deltaY;
        }}
      >
        {s.abas.map((a, i) => {
          const ativa = a.id === s.ativa;
          const rotulo = rotuloAba(linhas.get(a.id)?.linha, ativa ? s.snap : null);
          const rodando = rotulo?.rodando ?? false;
          const total = rotulo ? Number(rotulo.total) : 0;
          return (
            <div
              key={a.id}
              data-aba={a.id}
              role="tab"
              aria-selected={ativa}
              class={`aba${ativa ? ' ativa' : ''}${arrastando === a.id ? ' arrastando' : ''}`}
              title={rodando && rotulo ? `${a.nome} · ${rotulo.fase}` : a.nome}
              onPointerDown={(e) => aoApertar(e, a.id, i)}
              onPointerMove={aoMover}
              onPointerUp={aoSoltar}
              onPointerCancel={aoSoltar}
              onMouseDown={(e) => {
                if (e.button === 1) e.preventDefault();
              }}
              onAuxClick={(e) => {
                if (e.button === 1 && !uma) fechar(a.id);
              }}
              onDblClick={() => setEditando(a.id)}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({ id: a.id, x: e.clientX, y: e.clientY });
              }}
            >
              {rodando && <span class="aba-pulso" aria-hidden="true" />}
              {editando === a.id ? (
                <NomeEditavel
                  nome={a.nome}
                  aoTerminar={(texto) => {
                    setEditando(null);
                    const nome = texto === null ? null : nomeRenomeado(texto);
                    if (nome !== null && nome !== a.nome) d({ tipo: 'renomear', id: a.id, nome });
                  }}
                />
              ) : (
                <>
                  <span class="aba-nome">{a.nome}</span>
                  {total > 0 && <span class="aba-total">{fmtNumero(rotulo!.total)}</span>}
                </>
              )}
              {!uma && (
                <button
                  type="button"
                  class="aba-fechar"
                  title="Fechar (Ctrl+W)"
                  aria-label="Fechar"
                  tabIndex={-1}
                  onPointerDown={(e) => e.stopPropagation()}
                  onMouseDown={(e) => e.preventDefault()}
                  onDblClick={(e) => e.stopPropagation()}
                  onClick={(e) => {
                    e.stopPropagation();
                    fechar(a.id);
                  }}
                >
                  <Icone nome="x" tamanho={12} />
                </button>
              )}
            </div>
          );
        })}
      </div>
      {setas && (
        <button type="button" class="abas-seta" title="Rolar para a direita" aria-label="Rolar para a direita" disabled={!setas.dir} onClick={() => rolar(1)}>
          <Icone nome="chevR" tamanho={14} />
        </button>
      )}
      <button type="button" class="abas-nova" title="Novo jogo (Ctrl+T)" aria-label="Novo jogo" onClick={() => void acao('new_tab').run(st)}>
        <Icone nome="plus" tamanho={14} />
      </button>
      {menu && abaMenu && (
        <MenuContexto
          x={menu.x}
          y={menu.y}
          largura={200}
          aoFechar={() => setMenu(null)}
          entradas={[
            { rotulo: 'Renomear', icone: 'pencil', acao: () => setEditando(menu.id) },
            { rotulo: 'Novo jogo', icone: 'plus', tecla: 'Ctrl+T', acao: () => void acao('new_tab').run(st) },
            'separador',
            { rotulo: 'Fechar', icone: 'x', tecla: 'Ctrl+W', desabilitado: uma, acao: () => fechar(menu.id) },
            {
              rotulo: 'Fechar as outras',
              desabilitado: uma,
              acao: () => void st.exec(() => st.fecharAbas(st.agora().abas.map((x) => x.id).filter((x) => x !== menu.id))),
            },
          ]}
        />
      )}
    </div>
  );
}
