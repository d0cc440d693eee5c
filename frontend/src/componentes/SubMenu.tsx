// A drawn menu's sub-menu: 212 px wide, opened 3 px right of its item and 10 px above it;
// it scrolls when taller than the window, moves up rather than pass the bottom, and opens on
// the left when the right side has no room.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

export const MARGEM_MENU = 8;

export interface Retangulo {
  left: number;
  right: number;
  top: number;
}

/** Where a sub-menu of the given size goes beside its item, inside a window of w x h. */
export function posicaoSubMenu(
  item: Retangulo,
  largura: number,
  altura: number,
  w: number,
  h: number,
): { left: number; top: number; maxHeight: number } {
  const maxHeight = h - 2 * MARGEM_MENU;
  const alt = Math.min(altura, maxHeight);
  let top = item.top - 10;
  const passa = top + alt - (h - MARGEM_MENU);
  if (passa > 0) top -= passa;
  top = Math.max(MARGEM_MENU, top);
  let left = item.right + 3;
  if (left + largura > w - MARGEM_MENU) left = Math.max(MARGEM_MENU, item.left - 3 - largura);
  return { left, top, maxHeight };
}

export function SubMenu({
  item,
  largura = 212,
  class: classe,
  children,
}: {
  item: Retangulo;
  largura?: number;
  class?: string;
  children: ComponentChildren;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number; maxHeight: number } | null>(null);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setPos(posicaoSubMenu(item, largura, el.scrollHeight, window.innerWidth, window.innerHeight));
  }, [item.left, item.right, item.top, largura]);

  return (
    <div
      ref={ref}
      class={classe ? `submenu ${classe}` : 'submenu'}
      data-menu-desenhado
      role="menu"
      style={{
        width: `${largura}px`,
        left: pos ? `${pos.left}px` : `${item.right + 3}px`,
        top: pos ? `${pos.top}px` : `${item.top - 10}px`,
        maxHeight: pos ? `${pos.maxHeight}px` : undefined,
        visibility: pos ? 'visible' : 'hidden',
      }}
      onClick={(e) => e.stopPropagation()}
    >
      {children}
    </div>
  );
}
