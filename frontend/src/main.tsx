// Page start, in order: theme before the first paint, document-wide behaviour, render;
// then, inside the shell, the window chain (the store opens the saved tabs side by side).
import { render } from 'preact';
import '@fontsource/barlow/400.css';
import '@fontsource/barlow/500.css';
import '@fontsource/barlow/700.css';
import '@fontsource/barlow-condensed/400.css';
import '@fontsource/barlow-condensed/600.css';
import './estilo/tema.css';
import './estilo/base.css';
import './estilo/controles.css';
import './estilo/janela.css';
import './estilo/app.css';
import './estilo/menus.css';
import './estilo/chrome.css';
import './estilo/abas.css';
import './estilo/vista.css';
import './estilo/dialogos.css';
import './estilo/tabela.css';
import './estilo/dialogos-arquivo.css';
import { emShell } from './bridge';
import { App } from './componentes/App';
import { ligarDialogos } from './componentes/dialogos/ligacoes';
import { prepararDocumento } from './dom';
import { cadeiaJanela } from './inicio';
import { StoreProvider } from './store/Store';
import { aplicarTemaInicial } from './tema';
import { versoes } from './versao';

aplicarTemaInicial();
prepararDocumento();
ligarDialogos();
render(
  <StoreProvider>
    <App />
  </StoreProvider>,
  document.getElementById('root')!,
);
if (emShell) {
  void cadeiaJanela();
  versoes().catch(() => {});
}
