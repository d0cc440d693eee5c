// Progress bar (0..1), indeterminate bar and the small spinner.
export function BarraProgresso({ fracao }: { fracao: number }) {
  const f = Math.max(0, Math.min(1, Number.isFinite(fracao) ? fracao : 0));
  return (
    <div class="barra-progresso" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(f * 100)}>
      <div style={{ width: `${f * 100}%` }} />
    </div>
  );
}

export function BarraIndeterminada() {
  return <div class="barra-indeterminada" role="progressbar" />;
}

export function Spinner() {
  return <span class="spinner" aria-hidden="true" />;
}
