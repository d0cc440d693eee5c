// On/off control: toggles on click and, when focused, on Space or Enter.
export function Switch({
  ligado,
  aoMudar,
  rotulo,
  pequeno = false,
  desabilitado = false,
}: {
  ligado: boolean;
  aoMudar: (ligado: boolean) => void;
  rotulo: string;
  pequeno?: boolean;
  desabilitado?: boolean;
}) {
  const trocar = () => {
    if (!desabilitado) aoMudar(!ligado);
  };
  return (
    <button
      type="button"
      role="switch"
      aria-checked={ligado}
      aria-label={rotulo}
      disabled={desabilitado}
      tabIndex={desabilitado ? -1 : 0}
      class={`switch${ligado ? ' ligado' : ''}${pequeno ? ' pequeno' : ''}`}
      onClick={(e) => {
        e.preventDefault();
        trocar();
      }}
      onKeyDown={(e) => {
        if (e.key === ' ' || e.key === 'Enter') {
          e.preventDefault();
          e.stopPropagation();
          trocar();
        }
      }}
    />
  );
}
