// Side bar (224 px): the action groups. Filled in with the action table.
export function BarraLateral() {
  return <nav class="barra-lateral fino" aria-label="Ações" />;
}
