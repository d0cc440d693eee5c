// Title bar (36 px), drawn by the page because the window has no system decorations: logo,
// logotype and version (the drag region; a double click toggles maximize), then the theme
// button and the window buttons, which ignore double clicks.
import { useEffect, useRef, useState } from 'preact/hooks';
import { assinar, emShell, shell } from '../bridge';
import { EVENTO_SAIR } from '../acoes';
import logo from '../logo.svg';
import { useStore } from '../store/Store';
import { versoes } from '../versao';
import { Icone } from './Icone';
import { PilulaAtualizacao } from './PilulaAtualizacao';

/** Reads whether the window is maximized and marks the root element with it. */
async function lerMaximizada(): Promise<boolean> {
  const m = await shell.estaMaximizada();
  document.documentElement.classList.toggle('maximized', m);
  return m;
}

export function BarraTitulo() {
  const { d, escuro } = useStore();
  const [versao, setVersao] = useState<string | null>(null);
  const [maximizada, setMaximizada] = useState(false);
  const apertou = useRef<{ x: number; y: number } | null>(null);

  useEffect(() => {
    if (!emShell) return;
    versoes().then((v) => setVersao(v.atual), () => {});
    const ler = () => void lerMaximizada().then(setMaximizada, () => {});
    ler();
    return assinar('window:resized', ler);
  }, []);

  // The window moves once the pointer has moved a little with the button held, so that the
  // clicks of a double click still reach the page.
  const aoApertar = (e: PointerEvent) => {
    if (e.button !== 0 || (e.target as Element).closest('.titulo-botoes')) return;
    apertou.current = { x: e.clientX, y: e.clientY };
  };
  const aoMover = (e: PointerEvent) => {
    const p = apertou.current;
    if (!p || (e.buttons & 1) === 0) {
      apertou.current = null;
      return;
    }
    if (Math.abs(e.clientX - p.x) + Math.abs(e.clientY - p.y) < 3) return;
    apertou.current = null;
    void shell.arrastar().catch(() => {});
  };
  const alternar = () => void shell.alternarMaximizar().catch(() => {});

  return (
    <header
      class="barra-titulo"
      onPointerDown={aoApertar}
      onPointerMove={aoMover}
      onPointerUp={() => (apertou.current = null)}
      onDblClick={(e) => {
        if (!(e.target as Element).closest('.titulo-botoes')) alternar();
      }}
    >
      <div class="titulo-area">
        <img src={logo} width={20} height={20} alt="" draggable={false} />
        <span class="logotipo">
          Korv<span class="logo-e">e</span>
          <span class="logo-x">x</span>
        </span>
        {versao && <span class="versao">v{versao}</span>}
      </div>
      <div class="titulo-botoes">
        <PilulaAtualizacao />
        <button
          type="button"
          class="titulo-tema"
          title={escuro ? 'Mudar para tema claro' : 'Mudar para tema escuro'}
          aria-label={escuro ? 'Mudar para tema claro' : 'Mudar para tema escuro'}
          onClick={() => d({ tipo: 'tema', tema: escuro ? 'claro' : 'escuro' })}
        >
          <Icone nome={escuro ? 'sun' : 'moon'} />
        </button>
        <button type="button" class="janela-botao" title="Minimizar" aria-label="Minimizar" onClick={() => void shell.minimizar().catch(() => {})}>
          <Icone nome="minimizar" tamanho={14} class="icone-janela" />
        </button>
        <button
          type="button"
          class="janela-botao"
          title={maximizada ? 'Restaurar' : 'Maximizar'}
          aria-label={maximizada ? 'Restaurar' : 'Maximizar'}
          onClick={alternar}
        >
          <Icone nome={maximizada ? 'restaurar' : 'maximizar'} tamanho={14} class="icone-janela" />
        </button>
        <button
          type="button"
          class="janela-botao fechar"
          title="Fechar (Alt+X)"
          aria-label="Fechar"
          onClick={() => window.dispatchEvent(new CustomEvent(EVENTO_SAIR))}
        >
          <Icone nome="x" tamanho={14} class="icone-janela" />
        </button>
      </div>
    </header>
  );
}
