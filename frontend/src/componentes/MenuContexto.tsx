// The drawn menu every menu of the page uses: a box at the pointer kept 8 px inside the
// window, an optional head line, items and separators, sub-menus. The pointer never takes
// the keyboard focus from where it was; Escape and a press outside close it.
import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { registrarMenu } from '../menus';
import { nomeTecla } from '../teclas';
import { Icone, type NomeIcone } from './Icone';
import { MARGEM_MENU, SubMenu, type Retangulo } from './SubMenu';

export interface ItemMenu {
  rotulo: string;
  icone?: NomeIcone;
  /** Extra class of the icon (for instance a colour). */
  iconeClasse?: string;
  /** Key text shown at the right. */
  tecla?: string;
  desabilitado?: boolean;
  /** Runs the item; the menu closes afterwards. */
  acao?: () => void;
  /** Content of the item's sub-menu; `fechar` closes the whole menu. */
  sub?: (fechar: () => void) => ComponentChildren;
  /** Width of the sub-menu (212 px unless given). */
  larguraSub?: number;
}

export type EntradaMenu = ItemMenu | 'separador';

/** Where a menu of the given size opens at (x, y) inside a window of w x h. */
export function posicaoMenu(x: number, y: number, largura: number, altura: number, w: number, h: number) {
  return {
    left: Math.max(MARGEM_MENU, Math.min(x, w - MARGEM_MENU - largura)),
    top: Math.max(MARGEM_MENU, Math.min(y, h - MARGEM_MENU - altura)),
  };
}

function recebeFoco(alvo: EventTarget | null): boolean {
  return alvo instanceof Element && alvo.closest('input, textarea, select') !== null;
}

export function MenuContexto({
  x,
  y,
  largura = 248,
  cabeca,
  entradas,
  aoFechar,
  class: classe,
}: {
  x: number;
  y: number;
  largura?: number;
  cabeca?: string;
  entradas: EntradaMenu[];
  aoFechar: () => void;
  class?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const [sub, setSub] = useState<{ i: number; item: Retangulo } | null>(null);
  const fecharRef = useRef(aoFechar);
  fecharRef.current = aoFechar;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setPos(posicaoMenu(x, y, largura, el.offsetHeight, window.innerWidth, window.innerHeight));
  }, [x, y, largura, entradas.length]);

  useEffect(() => {
    const fim = registrarMenu();
    const fora = (e: PointerEvent) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      fecharRef.current();
    };
    const tecla = (e: KeyboardEvent) => {
      if (nomeTecla(e) !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      fecharRef.current();
    };
    const perdeu = () => fecharRef.current();
    document.addEventListener('pointerdown', fora, true);
    window.addEventListener('keydown', tecla, true);
    window.addEventListener('blur', perdeu);
    return () => {
      document.removeEventListener('pointerdown', fora, true);
      window.removeEventListener('keydown', tecla, true);
      window.removeEventListener('blur', perdeu);
      fim();
    };
  }, []);

  const abrirSub = (i: number, el: HTMLElement) => {
    const r = el.getBoundingClientRect();
    setSub({ i, item: { left: r.left, right: r.right, top: r.top } });
  };

  const itemSub = sub ? entradas[sub.i] : null;

  return (
    <div
      ref={ref}
      class={classe ? `menu-contexto ${classe}` : 'menu-contexto'}
      data-menu-desenhado
      role="menu"
      style={{
        width: `${largura}px`,
        left: `${pos ? pos.left : x}px`,
        top: `${pos ? pos.top : y}px`,
        visibility: pos ? 'visible' : 'hidden',
      }}
      onMouseDown={(e) => {
        if (!recebeFoco(e.target)) e.preventDefault();
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      {cabeca && <div class="menu-cabeca">{cabeca}</div>}
      {entradas.map((en, i) =>
        en === 'separador' ? (
          <div key={i} class="menu-sep" role="separator" />
        ) : (
          <div
            key={i}
            role="menuitem"
            aria-disabled={en.desabilitado ? 'true' : undefined}
            aria-haspopup={en.sub ? 'menu' : undefined}
            class={`menu-item${en.desabilitado ? ' desabilitado' : ''}${sub?.i === i ? ' aberto' : ''}`}
            onPointerEnter={(e) => {
              if (en.desabilitado) return;
              if (en.sub) abrirSub(i, e.currentTarget as HTMLElement);
              else setSub(null);
            }}
            onClick={(e) => {
              if (en.desabilitado) return;
              if (en.sub) {
                abrirSub(i, e.currentTarget as HTMLElement);
                return;
              }
              fecharRef.current();
              en.acao?.();
            }}
          >
            <span class="menu-icone">{en.icone && <Icone nome={en.icone} tamanho={14} class={en.iconeClasse} />}</span>
            <span class="menu-rotulo">{en.rotulo}</span>
            {en.sub ? (
              <Icone nome="chevR" tamanho={12} class="menu-chevron" />
            ) : (
              en.tecla && <span class="menu-tecla">{en.tecla}</span>
            )}
          </div>
        ),
      )}
      {sub && itemSub && itemSub !== 'separador' && itemSub.sub && (
        <SubMenu item={sub.item} largura={itemSub.larguraSub}>
          {itemSub.sub(() => fecharRef.current())}
        </SubMenu>
      )}
    </div>
  );
}
