// Import: a wheel file already read, the parameters it is meant to guarantee, the check of
// that guarantee with progress and cancel, and its adoption into the tab in front or a new
// tab named after the file.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api';
import { emShell } from '../../bridge';
import { fmtContagem, fmtDezena, fmtNumero, fmtTamanho, plural } from '../../formato';
import {
  entraNestaAba,
  filtrarCampo,
  mensagemImportar,
  nomeDaMatriz,
  paramsDosCampos,
  paramsIniciaisMatriz,
  podeImportar,
  type CamposImportar,
} from '../../importacao';
import { useStore } from '../../store/Store';
import { nomeTecla } from '../../teclas';
import type { Preview } from '../../tipos';
import { BarraIndeterminada, BarraProgresso } from '../widgets/Barras';
import { CaixaErro } from '../widgets/Caixas';
import { Janela } from './Janela';

export const INTERVALO_PROGRESSO_MS = 150;

function textoErro(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function DialogoImportar() {
  const { s, d, exec, novaAba, agora } = useStore();
  const matriz = s.matriz;
  const [campos, setCampos] = useState<CamposImportar>(() => {
    const p = matriz ? paramsIniciaisMatriz(matriz.info, s.snap?.params) : { v: 0, t: 0, m: 0 };
    return { v: String(p.v), t: String(p.t), m: String(p.m) };
  });
  // The last preview with the parameter text it answers: it counts only while the fields
  // still hold that text, so a reply for older values never enables "Importar".
  const [resposta, setResposta] = useState<{ chave: string; p: Preview } | null>(null);
  const [erroConferir, setErroConferir] = useState('');
  const [conferindo, setConferindo] = useState(false);
  const [progresso, setProgresso] = useState(0);
  const [adotando, setAdotando] = useState(false);
  const cancelado = useRef(false);
  const montado = useRef(true);
  useEffect(() => () => void (montado.current = false), []);

  const info = matriz?.info;
  const k = info?.k ?? 0;
  const params = paramsDosCampos(campos, k);
  const chave = params ? `${params.v}/${params.k}/${params.t}/${params.m}` : '';
  const previa = resposta && resposta.chave === chave ? resposta.p : null;

  // The preview of the typed parameters; a reply to an older question is dropped.
  const pedido = useRef(0);
  useEffect(() => {
    if (!params || !emShell) return;
    setErroConferir('');
    const este = ++pedido.current;
    const pedida = chave;
    api
      .preview_params(params)
      .then((p) => {
        if (este === pedido.current && montado.current) setResposta({ chave: pedida, p });
      })
      .catch(() => {});
  }, [chave]);

  // The check's progress while it runs (failures ignored).
  useEffect(() => {
    if (!conferindo) return;
    const t = setInterval(() => {
      api
        .matriz_progresso()
        .then((p) => {
          if (montado.current && typeof p === 'number') setProgresso(p);
        })
        .catch(() => {});
    }, INTERVALO_PROGRESSO_MS);
    return () => clearInterval(t);
  }, [conferindo]);

  if (!matriz || !info) return null;

  const importar = async () => {
    if (!params || !podeImportar(campos, info, previa, conferindo)) return;
    cancelado.current = false;
    setProgresso(0);
    setConferindo(true);
    setErroConferir('');
    const passou = await api.matriz_conferir(matriz.caminho, params).then(
      () => true,
      (e) => {
        if (!cancelado.current && montado.current) setErroConferir(textoErro(e));
        return false;
      },
    );
    // A check may also pass just before its cancel arrives: the user said no, so nothing is
    // adopted either way.
    if (!passou || cancelado.current) {
      if (montado.current) setConferindo(false);
      return;
    }
    setAdotando(true);
    let feito = false;
    await exec(async () => {
      let alvo = agora().ativa;
      if (!entraNestaAba(agora().snap)) alvo = await novaAba(nomeDaMatriz(matriz.caminho));
      const n = await api.matriz_adotar(alvo, matriz.caminho, params);
      d({ tipo: 'remover', dialogo: 'importar' });
      d({
        tipo: 'aviso',
        aviso: { texto: `Matriz importada: ${fmtContagem(n, 'jogo', 'jogos')}, garantia conferida. F9 reduz pela regra do Olvadra.`, icone: 'ok' },
      });
      feito = true;
    });
    if (!feito && montado.current) {
      setAdotando(false);
      setConferindo(false);
    }
  };

  const cancelar = () => {
    if (adotando) return;
    cancelado.current = true;
    void api.matriz_cancelar().catch(() => {});
  };

  if (conferindo) {
    const p = Math.round(progresso * 100);
    return (
      <Janela titulo="Importar matriz" largura={400} semTitulo fechavel={false}>
        <div class="imp-ocupado">
          <h3>Conferindo a garantia…</h3>
          <p>
            {fmtContagem(info.jogos, 'jogo', 'jogos')} contra {previa ? fmtNumero(previa.formations) : 'as'} formações
          </p>
          {progresso > 0 ? <BarraProgresso fracao={p / 100} /> : <BarraIndeterminada />}
          <p class="imp-pct">{progresso > 0 ? `${p}%` : 'Lendo o arquivo…'}</p>
          <div class="imp-acoes">
            <button type="button" class="btn btn-secundario" data-autofoco disabled={adotando} onClick={cancelar}>
              Cancelar
            </button>
          </div>
        </div>
      </Janela>
    );
  }

  const msg = mensagemImportar(campos, info, previa, erroConferir);
  const pode = podeImportar(campos, info, previa, conferindo);
  const nesta = entraNestaAba(s.snap);
  const dezenasBaixo = campos.v !== '' && Number(campos.v) < info.maior;
  const repetidos = Number(info.repetidos);

  const campo = (rotulo: string, nome: keyof CamposImportar | null, valor: string, extra: { erro?: boolean; foco?: boolean } = {}) => (
    <label class="imp-campo">
      <span>{rotulo}</span>
      <input
        class={`input imp-num${extra.erro ? ' erro' : ''}`}
        value={valor}
        disabled={nome === null}
        inputMode="numeric"
        data-autofoco={extra.foco ? true : undefined}
        onFocus={(e) => e.currentTarget.select()}
        onKeyDown={(e) => {
          if (nomeTecla(e) === 'Enter') {
            e.preventDefault();
            void importar();
          }
        }}
        onInput={(e) => {
          if (!nome) return;
          const limpo = filtrarCampo(e.currentTarget.value);
          if (limpo !== e.currentTarget.value) e.currentTarget.value = limpo;
          setCampos((c) => ({ ...c, [nome]: limpo }));
        }}
      />
    </label>
  );

  return (
    <Janela
      titulo="Importar matriz"
      largura={460}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" onClick={() => d({ tipo: 'fechar' })}>
            Cancelar
          </button>
          <button type="button" class="btn btn-primario" disabled={!pode} onClick={() => void importar()}>
            Importar
          </button>
        </>
      }
    >
      <p class="imp-caminho quebra-tudo">{matriz.caminho}</p>
      <div>
        <p class="imp-resumo">
          <span class="exp-n">{fmtNumero(info.jogos)}</span> {plural(info.jogos, 'jogo', 'jogos')} de {fmtContagem(info.k, 'dezena', 'dezenas')} · maior dezena {fmtDezena(info.maior)}
        </p>
        {repetidos > 0 && (
          <p class="imp-repetidos">
            {repetidos === 1 ? '1 jogo repetido ficou de fora.' : `${fmtNumero(info.repetidos)} jogos repetidos ficaram de fora.`}
          </p>
        )}
      </div>
      <div class="imp-campos">
        {campo('Dezenas', 'v', campos.v, { erro: dezenasBaixo, foco: true })}
        {campo('Por jogo', null, String(info.k))}
        {campo('Garantia', 't', campos.t)}
        {campo('Condição', 'm', campos.m)}
      </div>
      {msg.erro ? <CaixaErro>{msg.texto}</CaixaErro> : <p class="imp-mensagem">{msg.texto || '\u00a0'}</p>}
      <div class="imp-figuras">
        <div>
          <span class="imp-rotulo">Formações a conferir</span>
          <strong>{previa ? fmtNumero(previa.formations) : '-'}</strong>
        </div>
        <div>
          <span class="imp-rotulo">Memória estimada</span>
          <strong>{previa ? fmtTamanho(previa.memory_bytes) : '-'}</strong>
        </div>
      </div>
      <p class="imp-nota">
        {nesta ? 'A matriz entra nesta aba.' : 'Esta aba já tem um fechamento: a matriz abre numa aba nova.'} Depois, F9 tira os
        jogos que sobram pela regra do Olvadra e F8 segue com annealing, sem perder a garantia.
      </p>
    </Janela>
  );
}
