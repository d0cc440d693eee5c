// Stopping: shown only when the stop takes longer than 300 ms; goes away by itself as soon as
// the tab in front no longer runs. A stop that takes longer than 10 s (a stage that answers
// slowly) offers a way out of the wait; the run is not touched and still stops.
import { useEffect, useState } from 'preact/hooks';
import { useStore } from '../../store/Store';
import { BarraIndeterminada } from '../widgets/Barras';
import { Janela } from './Janela';

export const ESPERA_PARANDO_MS = 300;
export const SAIDA_PARANDO_MS = 10_000;

export function DialogoParando() {
  const { s, d } = useStore();
  const [visivel, setVisivel] = useState(false);
  const [demorou, setDemorou] = useState(false);
  useEffect(() => {
    const t = setTimeout(() => setVisivel(true), ESPERA_PARANDO_MS);
    const u = setTimeout(() => setDemorou(true), SAIDA_PARANDO_MS);
    return () => {
      clearTimeout(t);
      clearTimeout(u);
    };
  }, []);
  const rodando = s.snap?.running ?? false;
  useEffect(() => {
    if (!rodando) d({ tipo: 'remover', dialogo: 'parando' });
  }, [rodando]);
  if (!visivel || !rodando) return null;
  return (
    <Janela
      titulo="Parar (F5)"
      largura={380}
      semTitulo
      fechavel={false}
      rodape={
        demorou ? (
          <button
            type="button"
            class="btn btn-secundario"
            data-autofoco
            onClick={() => d({ tipo: 'remover', dialogo: 'parando' })}
          >
            Esperar sem esta janela
          </button>
        ) : undefined
      }
    >
      <p class="conf-pergunta">Parando o cálculo…</p>
      <p class="conf-detalhe">
        {s.snap?.phase === 'Validando'
          ? 'Conferindo o melhor fechamento contra todas as formações.'
          : 'O motor termina o passo atual e fica com o melhor fechamento válido.'}
      </p>
      {demorou && <p class="conf-detalhe">A parada está demorando; o cálculo para assim que o passo atual terminar.</p>}
      <BarraIndeterminada />
    </Janela>
  );
}
