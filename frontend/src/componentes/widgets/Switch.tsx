// On/off control: toggles on click and, when focused, on Space or Enter. With `texto`, the
// text beside it toggles it too when clicked.
import type { ComponentChildren } from 'preact';
import { nomeTecla } from '../../teclas';

export function Switch({
  ligado,
  aoMudar,
  rotulo,
  texto,
  pequeno = false,
  desabilitado = false,
}: {
  ligado: boolean;
  aoMudar: (ligado: boolean) => void;
  /** Label for assistive technology (defaults to the visible text when it is a string). */
  rotulo?: string;
  /** Visible text beside the switch; clicking it toggles the switch. */
  texto?: ComponentChildren;
  pequeno?: boolean;
  desabilitado?: boolean;
}) {
  const trocar = () => {
    if (!desabilitado) aoMudar(!ligado);
  };
  const botao = (
    <button
      type="button"
      role="switch"
      aria-checked={ligado}
      aria-label={rotulo ?? (typeof texto === 'string' ? texto : undefined)}
      disabled={desabilitado}
      tabIndex={desabilitado ? -1 : 0}
      class={`switch${ligado ? ' ligado' : ''}${pequeno ? ' pequeno' : ''}`}
      onClick={(e) => {
        e.preventDefault();
        e.stopPropagation();
        trocar();
      }}
      onKeyDown={(e) => {
        const nome = nomeTecla(e);
        if (nome === ' ' || nome === 'Enter') {
          e.preventDefault();
          e.stopPropagation();
          trocar();
        }
      }}
    />
  );
  if (texto === undefined) return botao;
  return (
    <span class={desabilitado ? 'switch-com-texto desabilitado' : 'switch-com-texto'} onClick={trocar}>
      {botao}
      <span>{texto}</span>
    </span>
  );
}
