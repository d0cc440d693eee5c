// Main view of the tab in front: header (parameters, guarantee, phase, mode, clock), the
// "Dados" and "Sistema" panels on the left and the result column on the right. Empty
// without a snapshot.
import { fmtC, fmtDuracaoMs } from '../formato';
import { useStore } from '../store/Store';
import { ColunaResultado } from './vista/ColunaResultado';
import { PainelDados } from './vista/PainelDados';
import { PainelSistema } from './vista/PainelSistema';

export function VistaPrincipal() {
  const { s } = useStore();
  const snap = s.snap;
  if (!snap) return <main class="vista-principal" />;
  return (
    <main class="vista-principal">
      <header class="vista-cabeca">
        <div class="vista-titulos">
          <h1 class="vista-titulo">{fmtC(snap.params)}</h1>
          <p class="vista-frase">{snap.preview.sentence}</p>
        </div>
        <div class="vista-estado">
          <span class={snap.running ? 'tag tag-acento fase' : 'tag tag-neutra fase'}>
            {snap.running && <i class="fase-quadrado" />}
            {snap.phase}
          </span>
          {snap.mode && <span class={snap.running ? 'tag tag-contorno' : 'tag tag-neutra'}>{snap.mode}</span>}
          <span class={snap.phase === 'Início' ? 'relogio fraco' : 'relogio'}>{fmtDuracaoMs(snap.elapsed_ms)}</span>
        </div>
      </header>
      <div class="vista-grade">
        <div class="vista-esquerda">
          <PainelDados snap={snap} />
          <PainelSistema />
        </div>
        <ColunaResultado snap={snap} />
      </div>
    </main>
  );
}
