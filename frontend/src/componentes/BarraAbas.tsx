// Tab bar (32 px) above the main view: one entry per tab of the store.
import { useStore } from '../store/Store';

export function BarraAbas() {
  const { s } = useStore();
  return (
    <div class="barra-abas" role="tablist">
      {s.abas.map((a) => (
        <div key={a.id} role="tab" aria-selected={a.id === s.ativa} class={a.id === s.ativa ? 'aba ativa' : 'aba'} title={a.nome}>
          {a.nome}
        </div>
      ))}
    </div>
  );
}
