// About: the product, the running version, the updater's state and the notes of the running
// version. The update flow fills the updater state (fonteAtualizador); this dialog only reads it.
import { useEffect, useState } from 'preact/hooks';
import { emShell, shell } from '../../bridge';
import fabricante from '../../fabricante.svg';
import logo from '../../logo.svg';
import { useStore } from '../../store/Store';
import { BotaoProcesso } from '../widgets/BotaoProcesso';
import { Spinner } from '../widgets/Barras';
import { Janela } from './Janela';
import { fonteAtualizador, useAtualizador, type EstadoAtualizador, type NotasVersao } from './fonteAtualizador';

export const SITE_FABRICANTE = 'https://korvex.com.br/';

export function linhaStatusAtualizador(a: EstadoAtualizador): { texto: string; erro: boolean } | null {
  switch (a.fase) {
    case 'procurando':
      return { texto: 'Procurando atualizações…', erro: false };
    case 'baixando':
      return { texto: `Baixando a versão ${a.versao}… ${Math.round(a.pct)}%`, erro: false };
    case 'pronta':
    case 'instalando':
      return { texto: `A versão ${a.versao} está pronta para instalar.`, erro: false };
    case 'erro':
      return { texto: `Não foi possível procurar: ${a.erro}`, erro: true };
    default:
      // An automatic check fails without a word, also when it had found an update and only
      // its download failed: the program is then not known to be up to date.
      return a.verificado && !a.erro ? { texto: 'Você está com a versão mais recente.', erro: false } : null;
  }
}

/** A date in seconds since 1970 as dd/mm/aaaa (UTC). */
export function dataPtBr(segundos: number): string {
  const d = new Date(segundos * 1000);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${p(d.getUTCDate())}/${p(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
}

type Historico = { tipo: 'carregando' } | { tipo: 'erro' } | { tipo: 'ok'; notas: NotasVersao | null };

export function DialogoSobre() {
  const { d } = useStore();
  const at = useAtualizador();
  const [hist, setHist] = useState<Historico>({ tipo: 'carregando' });

  // The notes of the running version, asked once the version is known; a late reply is dropped.
  useEffect(() => {
    if (!at.atual) return;
    let vivo = true;
    setHist({ tipo: 'carregando' });
    fonteAtualizador()
      .notasDaVersao(at.atual)
      .then(
        (n) => vivo && setHist({ tipo: 'ok', notas: n }),
        () => vivo && setHist({ tipo: 'erro' }),
      );
    return () => {
      vivo = false;
    };
  }, [at.atual]);

  const status = linhaStatusAtualizador(at);
  const ocupado = at.fase === 'procurando' || at.fase === 'baixando';

  return (
    <Janela
      titulo="Sobre"
      largura={520}
      altura="min(640px, calc(100vh - 56px))"
      rodape={
        <button type="button" class="btn btn-primario" data-autofoco onClick={() => d({ tipo: 'fechar' })}>
          OK
        </button>
      }
    >
      <div class="sobre-cabeca">
        <img src={logo} width={64} height={64} alt="" />
        <div class="sobre-nome">
          <div>
            <span class="sobre-logotipo">Korvex</span>
            {at.atual && <span class="sobre-versao">{at.atual}</span>}
          </div>
          <div class="sobre-sub">fechamentos de loteria</div>
        </div>
        {emShell && (
          <div class="sobre-acao">
            {at.fase === 'pronta' ? (
              <button type="button" class="btn btn-primario" onClick={() => d({ tipo: 'empilhar', dialogo: 'atualizar' })}>
                Reiniciar e atualizar
              </button>
            ) : (
              <BotaoProcesso
                estado={ocupado ? 'ocupado' : 'parado'}
                rotulo="Procurar atualizações"
                rotuloOcupado="Procurando…"
                primario={false}
                desabilitado={at.fase === 'instalando'}
                aoClicar={() => fonteAtualizador().procurar()}
              />
            )}
          </div>
        )}
      </div>
      {status && <p class={`sobre-status${status.erro ? ' erro' : ''}`}>{status.texto}</p>}
      <div class="sobre-fabricante">
        <img src={fabricante} height={22} alt="Korvex Software" />
        <small>
          Korvex é uma marca da Korvex Software ·{' '}
          <a
            href={SITE_FABRICANTE}
            onClick={(e) => {
              e.preventDefault();
              void shell.abrirUrl(SITE_FABRICANTE).catch(() => {});
            }}
          >
            korvex.com.br
          </a>
        </small>
      </div>
      {emShell && (
        <section class="sobre-historico">
          <h3>Histórico de versões</h3>
          {hist.tipo === 'carregando' && (
            <p class="sobre-carregando">
              <Spinner /> Carregando…
            </p>
          )}
          {hist.tipo === 'erro' && <p>Não foi possível carregar o histórico agora.</p>}
          {hist.tipo === 'ok' && !hist.notas && <p>Sem notas publicadas para a versão {at.atual}.</p>}
          {hist.tipo === 'ok' && hist.notas && (
            <div class="sobre-entrada">
              <div class="sobre-entrada-cabeca">
                <strong>{hist.notas.versao}</strong>
                <span class="tag tag-acento">instalada</span>
                {hist.notas.pubDate > 0 && <span class="sobre-data">{dataPtBr(hist.notas.pubDate)}</span>}
              </div>
              <ul class="lista-notas">
                {hist.notas.notas.map((n, i) => (
                  <li key={i}>{n}</li>
                ))}
              </ul>
            </div>
          )}
        </section>
      )}
    </Janela>
  );
}
