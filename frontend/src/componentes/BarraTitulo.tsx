// Title bar (36 px): logo, logotype and version on the left; window buttons on the right.
// Placeholder of the window chrome: drag region, theme button and window buttons come with
// the actions and keyboard work.
import logo from '../logo.svg';

export function BarraTitulo() {
  return (
    <header class="barra-titulo">
      <img src={logo} width={20} height={20} alt="" />
      <span class="logotipo">
        Korv<span class="logo-e">e</span>
        <span class="logo-x">x</span>
      </span>
    </header>
  );
}
