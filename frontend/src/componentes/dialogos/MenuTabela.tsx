// The results table's context menu, with the number grid as its sub-menu.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { fmtDezena } from '../../formato';
import { registrarMenu } from '../../menus';
import { Icone, type NomeIcone } from '../Icone';

export interface PropsMenuTabela {
  x: number;
  y: number;
  cabeca: string;
  temSelecao: boolean;
  v: number;
  q: number | null;
  ordinais: boolean;
  podeRestaurar: boolean;
  aoCopiarSel: () => void;
  aoCopiarTudo: () => void;
  aoSelecionarTudo: () => void;
  aoDestacar: (n: number | null) => void;
  aoOrdinais: () => void;
  aoExportar: () => void;
  aoRestaurar: () => void;
  aoFechar: () => void;
}

function Item({
  icone,
  tecla,
  desabilitado,
  aoClicar,
  children,
  onMouseEnter,
}: {
  icone?: NomeIcone;
  tecla?: string;
  desabilitado?: boolean;
  aoClicar?: () => void;
  children: ComponentChildren;
  onMouseEnter?: () => void;
}) {
  return (
    <button type="button" role="menuitem" class="menu-item" disabled={desabilitado} onClick={aoClicar} onMouseEnter={onMouseEnter}>
      <span class="menu-icone">{icone && <Icone nome={icone} tamanho={14} />}</span>
      <span class="menu-texto">{children}</span>
      {tecla && <kbd class="tecla">{tecla}</kbd>}
    </button>
  );
}

export function MenuTabela(p: PropsMenuTabela) {
  const ref = useRef<HTMLDivElement>(null);
  const [sub, setSub] = useState(false);
  const [pos, setPos] = useState({ x: p.x, y: p.y });
  const feito = (f: () => void) => () => {
    p.aoFechar();
    f();
  };

  useEffect(() => {
    const fim = registrarMenu();
    const fora = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) p.aoFechar();
    };
    const tecla = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        p.aoFechar();
      }
    };
    document.addEventListener('pointerdown', fora, true);
    window.addEventListener('keydown', tecla, true);
    // Keep the menu inside the window.
    const el = ref.current;
    if (el) {
      const r = el.getBoundingClientRect();
      setPos({
        x: Math.max(4, Math.min(p.x, window.innerWidth - r.width - 4)),
        y: Math.max(4, Math.min(p.y, window.innerHeight - r.height - 4)),
      });
    }
    return () => {
      fim();
      document.removeEventListener('pointerdown', fora, true);
      window.removeEventListener('keydown', tecla, true);
    };
  }, []);

  const numeros: number[] = [];
  for (let i = 1; i <= p.v; i++) numeros.push(i);

  return (
    <div class="menu-desenhado menu-tabela" role="menu" data-menu-desenhado ref={ref} style={{ left: `${pos.x}px`, top: `${pos.y}px` }}>
      <div class="menu-cabeca">{p.cabeca}</div>
      <Item icone="copy" tecla="Ctrl+C" desabilitado={!p.temSelecao} aoClicar={feito(p.aoCopiarSel)} onMouseEnter={() => setSub(false)}>
        Copiar seleção
      </Item>
      <Item tecla="Ctrl+⇧C" aoClicar={feito(p.aoCopiarTudo)} onMouseEnter={() => setSub(false)}>
        Copiar tudo
      </Item>
      <Item tecla="Ctrl+A" aoClicar={feito(p.aoSelecionarTudo)} onMouseEnter={() => setSub(false)}>
        Selecionar tudo
      </Item>
      <div class="menu-sep" />
      <div class="menu-sub-ancora" onMouseEnter={() => setSub(true)}>
        <Item icone="search" aoClicar={() => setSub((s) => !s)}>
          Destacar dezena <Icone nome="chevR" tamanho={12} />
        </Item>
        {sub && (
          <div class="menu-desenhado menu-sub" role="menu">
            <div class="menu-grade">
              {numeros.map((n) => (
                <button type="button" key={n} class={`menu-num${n === p.q ? ' q' : ''}`} onClick={feito(() => p.aoDestacar(n))}>
                  {fmtDezena(n)}
                </button>
              ))}
            </div>
            <div class="menu-rodape">
              <span>Ou digite a dezena</span>
              <button type="button" class="link" onClick={feito(() => p.aoDestacar(null))}>
                Limpar destaque
              </button>
            </div>
          </div>
        )}
      </div>
      <Item icone={p.ordinais ? 'check' : undefined} tecla="O" aoClicar={feito(p.aoOrdinais)} onMouseEnter={() => setSub(false)}>
        Mostrar ordinais
      </Item>
      <div class="menu-sep" />
      <Item icone="exp" desabilitado={!p.temSelecao} aoClicar={feito(p.aoExportar)} onMouseEnter={() => setSub(false)}>
        Exportar seleção…
      </Item>
      <Item icone="rest" tecla="Alt+T" desabilitado={!p.podeRestaurar} aoClicar={feito(p.aoRestaurar)} onMouseEnter={() => setSub(false)}>
        Restaurar marcado
      </Item>
    </div>
  );
}
