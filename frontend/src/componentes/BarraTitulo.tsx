// Title bar (36 px): logo, logotype and version on the left. Placeholder of the window
// chrome: drag region, update pill, theme button and window buttons come with the actions.
import { useEffect, useState } from 'preact/hooks';
import { emShell } from '../bridge';
import logo from '../logo.svg';
import { versoes } from '../versao';

export function BarraTitulo() {
  const [versao, setVersao] = useState<string | null>(null);
  useEffect(() => {
    if (emShell) versoes().then((v) => setVersao(v.atual), () => {});
  }, []);
  return (
    <header class="barra-titulo">
      <img src={logo} width={20} height={20} alt="" />
      <span class="logotipo">
        Korv<span class="logo-e">e</span>
        <span class="logo-x">x</span>
      </span>
      {versao !== null && <span class="versao">v{versao}</span>}
    </header>
  );
}
