// The guarantee report of the tab in front: progress and cancel while it runs, then the
// distribution of best hits over all formations and the verdict.
import { useEffect, useState } from 'preact/hooks';
import { api, getAbaCorrente } from '../../api';
import { emShell } from '../../bridge';
import { linhasAcertos, progressoAcertos } from '../../acertos';
import { fmtC, fmtContagem, fmtNumero } from '../../formato';
import { useStore } from '../../store/Store';
import type { HitsResult, Inteiro } from '../../tipos';
import { BarraProgresso } from '../widgets/Barras';
import { CaixaErro, CaixaSucesso } from '../widgets/Caixas';
import { Janela } from './Janela';

export const INTERVALO_ACERTOS_MS = 100;

export function DialogoAcertos() {
  const { s, d } = useStore();
  const [params] = useState(() => s.snap?.params ?? { v: 0, k: 0, t: 0, m: 0 });
  const [formacoes] = useState<Inteiro>(() => s.snap?.preview.formations ?? 0);
  const [prog, setProg] = useState<[Inteiro, Inteiro] | null>(null);
  const [resultado, setResultado] = useState<HitsResult | null>(null);
  const [erro, setErro] = useState<string | null>(null);

  useEffect(() => {
    if (!emShell) return;
    const aba = getAbaCorrente();
    let vivo = true;
    let timer: ReturnType<typeof setInterval> | undefined = setInterval(() => {
      api
        .hits_progress(aba)
        .then((p) => {
          if (vivo && timer !== undefined && p) setProg(p);
        })
        .catch(() => {});
    }, INTERVALO_ACERTOS_MS);
    const parar = () => {
      clearInterval(timer);
      timer = undefined;
    };
    api.hits(aba).then(
      (r) => {
        if (!vivo || r === null) return;
        parar();
        setResultado(r);
      },
      (e: unknown) => {
        if (!vivo) return;
        parar();
        setErro(e instanceof Error ? e.message : String(e));
      },
    );
    // Closing, for any reason, cancels the report (also one that already ended).
    return () => {
      vivo = false;
      parar();
      void api.hits_cancel(aba).catch(() => {});
    };
  }, []);

  const titulo = `Acertos ${fmtC(params)}`;
  const fechar = () => d({ tipo: 'fechar' });
  const rodapeOk = (
    <button type="button" class="btn btn-primario" data-autofoco onClick={fechar}>
      OK
    </button>
  );

  if (erro !== null) {
    return (
      <Janela
        titulo={titulo}
        largura={600}
        rodape={rodapeOk}
      >
        <CaixaErro>{erro}</CaixaErro>
      </Janela>
    );
  }

  if (resultado === null) {
    const { done, total, p } = progressoAcertos(prog, formacoes);
    return (
      <Janela titulo={titulo} largura={600} semTitulo fechavel={false}>
        <div class="ac-varrendo">
          <div class="ac-cabeca">
            <h3>Varrendo formações…</h3>
            <span>
              {fmtNumero(done)} de {fmtNumero(total)} · {p}%
            </span>
          </div>
          <BarraProgresso fracao={p / 100} />
          <p class="ac-dica">A interface continua respondendo. Use Cancelar para interromper.</p>
          <div class="ac-acoes">
            <button type="button" class="btn btn-secundario" data-autofoco onClick={fechar}>
              Cancelar
            </button>
          </div>
        </div>
      </Janela>
    );
  }

  const linhas = linhasAcertos(resultado, params.t);
  return (
    <Janela
      titulo={titulo}
      largura={600}
      rodape={rodapeOk}
    >
      <h3 class="ac-titulo">
        Melhor acerto: {fmtContagem(resultado.formations, 'formação', 'formações')}, {fmtContagem(resultado.games, 'jogo', 'jogos')}
      </h3>
      <div class="ac-lista fino">
        {linhas.map((l) => (
          <div class="ac-linha" key={l.h} data-acertos={l.h}>
            <span class="ac-rotulo">{l.rotulo}</span>
            <span class="ac-n">{fmtNumero(l.count)}</span>
            <span class="ac-parte">{l.parte}</span>
            <span class="ac-trilho">
              <span class={l.garantido ? 'ac-barra ok' : 'ac-barra baixo'} style={{ width: `${l.fracao * 100}%` }} />
            </span>
          </div>
        ))}
      </div>
      {resultado.guarantee_ok ? (
        <CaixaSucesso>{resultado.message}</CaixaSucesso>
      ) : (
        <div class="ac-veredito">
          <CaixaErro>{resultado.message}</CaixaErro>
        </div>
      )}
    </Janela>
  );
}
