// The waiting animation: 40 numbered chips glowing in a scattered order, a thin bar sweeping
// across them, and a pulsing text. With reduced motion asked for, nothing moves.
const CHIP_L = 30;
const CHIP_A = 22;
const VAO = 6;
const CICLO = 2.4;

export function atrasoChip(u: number, r: number): number {
  return (((17 * u + 5 * r) % 40) / 40) * CICLO;
}

export function AnimacaoProcesso({ texto }: { texto: string }) {
  const largura = 10 * CHIP_L + 9 * VAO;
  const altura = 4 * CHIP_A + 3 * VAO;
  const chips = [];
  for (let u = 0; u < 40; u++) {
    const r = Math.floor(u / 10);
    const c = u % 10;
    const x = c * (CHIP_L + VAO);
    const y = r * (CHIP_A + VAO);
    chips.push(
      <g key={u} class="anim-chip" style={{ animationDelay: `${atrasoChip(u, r).toFixed(2)}s` }}>
        <rect x={x} y={y} width={CHIP_L} height={CHIP_A} style={{ animationDelay: `${atrasoChip(u, r).toFixed(2)}s` }} />
        <text x={x + CHIP_L / 2} y={y + CHIP_A / 2 + 4} text-anchor="middle">
          {String(u + 1).padStart(2, '0')}
        </text>
      </g>,
    );
  }
  return (
    <div class="anim-processo" role="status">
      <svg viewBox={`-2 -6 ${largura + 4} ${altura + 12}`} width={Math.round(largura * 0.8)} aria-hidden="true">
        {chips}
        <rect class="anim-varredura" x={0} y={-4} width={2} height={altura + 8} />
      </svg>
      <div class="anim-texto">{texto}</div>
    </div>
  );
}
