// Stopping: shown only when the stop takes longer than 300 ms; goes away by itself as soon as
// the tab in front no longer runs.
import { useEffect, useState } from 'preact/hooks';
import { useStore } from '../../store/Store';
import { BarraIndeterminada } from '../widgets/Barras';
import { Janela } from './Janela';

export const ESPERA_PARANDO_MS = 300;

export function DialogoParando() {
  const { s, d } = useStore();
  const [visivel, setVisivel] = useState(false);
  useEffect(() => {
    const t = setTimeout(() => setVisivel(true), ESPERA_PARANDO_MS);
    return () => clearTimeout(t);
  }, []);
  const rodando = s.snap?.running ?? false;
  useEffect(() => {
    if (!rodando) d({ tipo: 'remover', dialogo: 'parando' });
  }, [rodando]);
  if (!visivel || !rodando) return null;
  return (
    <Janela titulo="Parar (F5)" largura={380} semTitulo fechavel={false}>
      <p class="conf-pergunta">Parando o cálculo…</p>
      <p class="conf-detalhe">
        {s.snap?.phase === 'Validando'
          ? 'Conferindo o melhor fechamento contra todas as formações.'
          : 'O motor termina o passo atual e fica com o melhor fechamento válido.'}
      </p>
      <BarraIndeterminada />
    </Janela>
  );
}
