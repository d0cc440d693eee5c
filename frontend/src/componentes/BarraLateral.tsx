// Side bar (224 px): the visible groups of the action table, each item with its icon, label
// and key. Disabled items are dimmed and ignore clicks; the suggested one has the accent.
import { acoes, GRUPOS_VISIVEIS, habilitada, sugerida, type IdAcao } from '../acoes';
import { useStore } from '../store/Store';
import { Icone } from './Icone';

export function BarraLateral({ aoPairar }: { aoPairar: (id: IdAcao | null) => void }) {
  const st = useStore();
  const { snap } = st.s;
  const sug = sugerida(snap);
  return (
    <nav class="barra-lateral fino" aria-label="Ações" onPointerLeave={() => aoPairar(null)}>
      {GRUPOS_VISIVEIS.map((g) => (
        <div key={g} class={g === 'Rodapé' ? 'lateral-grupo rodape' : 'lateral-grupo'} role="group" aria-label={g}>
          {g !== 'Rodapé' && <div class="lateral-titulo">{g}</div>}
          {acoes
            .filter((a) => a.grupo === g)
            .map((a) => {
              const ok = habilitada(a.id, snap);
              return (
                <button
                  key={a.id}
                  type="button"
                  tabIndex={-1}
                  data-acao={a.id}
                  class={`lateral-item${ok ? '' : ' desabilitado'}${sug === a.id ? ' sugerido' : ''}`}
                  aria-disabled={ok ? undefined : 'true'}
                  onPointerEnter={() => aoPairar(a.id)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => {
                    if (habilitada(a.id, st.agora().snap)) void a.run(st);
                  }}
                >
                  <Icone nome={a.icon} />
                  <span class="lateral-rotulo">{a.label}</span>
                  {a.tecla && <span class="lateral-tecla">{a.tecla}</span>}
                </button>
              );
            })}
        </div>
      ))}
    </nav>
  );
}
