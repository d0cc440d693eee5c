// A row of options in one frame; the chosen one has the accent background.
export function Segmentado<T extends string | number>({
  opcoes,
  valor,
  aoEscolher,
  rotulo,
  desabilitado = false,
}: {
  opcoes: readonly { valor: T; texto: string; titulo?: string }[];
  valor: T;
  aoEscolher: (v: T) => void;
  rotulo?: string;
  desabilitado?: boolean;
}) {
  return (
    <div class="segmentado" role="radiogroup" aria-label={rotulo}>
      {opcoes.map((o) => (
        <button
          key={String(o.valor)}
          type="button"
          role="radio"
          aria-checked={o.valor === valor}
          class={o.valor === valor ? 'escolhido' : undefined}
          title={o.titulo}
          disabled={desabilitado}
          onClick={() => aoEscolher(o.valor)}
        >
          {o.texto}
        </button>
      ))}
    </div>
  );
}
