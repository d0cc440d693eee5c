// @vitest-environment jsdom
// The dialog frame in a document: Escape, backdrop, busy dialogs, the focus trap and the
// focus going back to its owner; and the page outside the shell.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { transporte } from '../src/bridge';
import { App } from '../src/componentes/App';
import { Janela } from '../src/componentes/dialogos/Janela';
import { DIALOGOS } from '../src/componentes/dialogos/registro';
import { registrarMenu } from '../src/menus';
import type { Store } from '../src/store/Store';
import { desmontar, montar } from './montar';

let raiz: HTMLDivElement;
let loja: Store;

function Sobre() {
  return (
    <Janela titulo="Sobre" largura={400} rodape={<button id="ok">OK</button>}>
      <input id="campo" data-autofoco />
      <button id="meio">Meio</button>
    </Janela>
  );
}

function Teclas() {
  return (
    <Janela titulo="Teclas" largura={300}>
      <button id="tec">Tec</button>
    </Janela>
  );
}

function Parando() {
  return (
    <Janela titulo="Parando" largura={300} fechavel={false}>
      <button id="so">Só</button>
    </Janela>
  );
}

const foco = () => (document.activeElement as HTMLElement | null)?.id;
const tecla = (key: string, shiftKey = false, code = key) =>
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, code, shiftKey, bubbles: true, cancelable: true }));
  });
const pressionarFundo = (i: number) =>
  act(() => {
    document.querySelectorAll('.fundo-dialogo')[i].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  });

beforeEach(async () => {
  DIALOGOS.sobre = Sobre;
  DIALOGOS.parando = Parando;
  DIALOGOS.teclas = Teclas;
  raiz = await montar(
    <>
      <App />
      <button id="abridor">Abrir</button>
    </>,
    (l) => (loja = l),
  );
  (document.getElementById('abridor') as HTMLButtonElement).focus();
});

afterEach(() => {
  desmontar(raiz);
  delete DIALOGOS.sobre;
  delete DIALOGOS.parando;
  delete DIALOGOS.teclas;
  vi.useRealTimers();
});

describe('janela', () => {
  test('abre com o foco no campo marcado; Tab e Shift+Tab giram dentro; Escape fecha e devolve o foco', async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
    expect(foco()).toBe('campo');
    await tecla('Tab');
    expect(foco()).toBe('meio');
    await tecla('Tab');
    expect(foco()).toBe('ok');
    await tecla('Tab');
    expect(foco()).toBe('campo');
    await tecla('Tab', true);
    expect(foco()).toBe('ok');
    // WebKitGTK's Shift+Tab: no key name, the physical key in `code`.
    await tecla('Unidentified', true, 'Tab');
    expect(foco()).toBe('meio');
    await tecla('Escape');
    expect(loja.s.dialogos).toEqual([]);
    expect(foco()).toBe('abridor');
  });

  test('o fundo fecha só o diálogo de cima e o foco volta a quem o tinha', async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
    await tecla('Tab');
    await act(() => loja.d({ tipo: 'empilhar', dialogo: 'teclas' }));
    expect(foco()).toBe('tec');
    await pressionarFundo(1);
    expect(loja.s.dialogos).toEqual(['sobre']);
    expect(foco()).toBe('meio');
    await act(() => loja.d({ tipo: 'fechar' }));
    expect(foco()).toBe('abridor');
  });

  test('o diálogo que volta à frente devolve o foco a quem o tinha, também quando o motor o tirou', async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
    await tecla('Tab');
    expect(foco()).toBe('meio');
    // A frame made inert loses the focus in the browsers (jsdom keeps it): as they do.
    (document.activeElement as HTMLElement).blur();
    await act(() => loja.d({ tipo: 'empilhar', dialogo: 'teclas' }));
    expect(foco()).toBe('tec');
    await act(() => loja.d({ tipo: 'fechar' }));
    expect(foco()).toBe('meio');
  });

  test('Escape logo depois que o diálogo de cima sai fecha o de baixo', async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
    await act(() => loja.d({ tipo: 'empilhar', dialogo: 'teclas' }));
    // The question goes and the key comes before the browser paints: the dialog now on top
    // must already hold the keyboard, or the key is lost on a busy machine.
    loja.d({ tipo: 'fechar' });
    const limite = Date.now() + 2000;
    while (document.getElementById('tec') && Date.now() < limite) await Promise.resolve();
    expect(document.getElementById('tec')).toBeNull();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true }));
    await act(() => undefined);
    expect(loja.s.dialogos).toEqual([]);
  });

  test('diálogo ocupado ignora Escape e o fundo; o de baixo fica inerte até ele sair', async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
    await act(() => loja.d({ tipo: 'empilhar', dialogo: 'parando' }));
    expect(foco()).toBe('so');
    const [baixo] = document.querySelectorAll('.fundo-dialogo');
    expect(baixo.getAttribute('aria-hidden')).toBe('true');
    await tecla('Escape');
    await pressionarFundo(1);
    await pressionarFundo(0);
    expect(loja.s.dialogos).toEqual(['sobre', 'parando']);
    await act(() => loja.d({ tipo: 'remover', dialogo: 'parando' }));
    expect(baixo.getAttribute('aria-hidden')).toBe(null);
    await tecla('Escape');
    expect(loja.s.dialogos).toEqual([]);
  });

  test('com um menu desenhado aberto, Escape não fecha o diálogo', async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
    const fecharMenu = registrarMenu();
    await tecla('Escape');
    expect(loja.s.dialogos).toEqual(['sobre']);
    fecharMenu();
    await tecla('Escape');
    expect(loja.s.dialogos).toEqual([]);
  });

  test('o foco que foge para trás do diálogo volta para dentro', async () => {
    await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
    await act(() => (document.getElementById('abridor') as HTMLButtonElement).focus());
    expect(foco()).toBe('campo');
  });
});

describe('fora do programa', () => {
  test('desenha o quadro, não envia comando, não grava nada', async () => {
    const fetch = vi.spyOn(globalThis, 'fetch');
    expect(transporte).toBe('nenhum');
    expect(document.querySelector('.barra-titulo')).not.toBe(null);
    expect(document.querySelector('.vista-principal')).not.toBe(null);
    await act(() => loja.d({ tipo: 'tema', tema: 'escuro' }));
    await new Promise((r) => setTimeout(r, 50));
    expect(fetch).not.toHaveBeenCalled();
    expect(localStorage.length).toBe(0);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});

describe('aviso', () => {
  test('some 8 s depois do último aviso', async () => {
    vi.useFakeTimers();
    await act(() => loja.d({ tipo: 'aviso', aviso: { texto: 'um', icone: 'info' } }));
    await act(() => {
      vi.advanceTimersByTime(5000);
    });
    await act(() => loja.d({ tipo: 'aviso', aviso: { texto: 'dois', icone: 'ok' } }));
    await act(() => {
      vi.advanceTimersByTime(7900);
    });
    expect(loja.s.aviso?.texto).toBe('dois');
    await act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(loja.s.aviso).toBe(null);
  });
});
