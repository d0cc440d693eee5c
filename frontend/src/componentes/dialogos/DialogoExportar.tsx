// Export: the wheel of the tab in front, or the rows chosen in the results table, written to
// a text file in one of the three formats, with a live preview and, for a whole wheel, the
// player's own numbers in place of 1..v.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api';
import { emShell, juntarCaminho, shell } from '../../bridge';
import {
  FORMATOS,
  avisoIncompleto,
  caminhoEscolhido,
  filtrarMinhasDezenas,
  filtrosSalvar,
  formatoDoCaminho,
  formatoDoFiltro,
  lerMinhasDezenas,
  perguntaSubstituir,
  podeGravar,
  previaSelecao,
  textoMinhasDezenas,
  trocarExtensao,
} from '../../exportacao';
import { fmtContagem, fmtDezena, fmtNumero, plural } from '../../formato';
import { useStore } from '../../store/Store';
import { nomeTecla } from '../../teclas';
import type { ExportFormat } from '../../tipos';
import { Icone } from '../Icone';
import { BarraIndeterminada } from '../widgets/Barras';
import { BotaoProcesso } from '../widgets/BotaoProcesso';
import { Segmentado } from '../widgets/Segmentado';
import { Switch } from '../widgets/Switch';
import { ContextoDialogo, useDialogo } from './contexto';
import { Janela } from './Janela';
import { SeletorDezenas } from './seletorDezenas';
import { SubJanela } from './SubJanela';

/** A busy frame stays at least this long, also when the write fails at once. */
export const ESPERA_GRAVAR_MS = 600;

function textoErro(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The folder the dialog starts in: the last one used, the command's, then Documents. */
async function pastaInicial(pastaExport: string): Promise<string> {
  if (pastaExport !== '') return pastaExport;
  const pasta = await api.pasta_export().catch(() => '');
  if (pasta !== '') return pasta;
  return shell.documentos().catch(() => '');
}

async function caminhoGravado(caminho: string): Promise<string> {
  if (!emShell) return caminho;
  const absoluto = await shell.caminhoAbsoluto(caminho).catch(() => '');
  return absoluto !== '' ? absoluto : caminho;
}

export function DialogoExportar() {
  const { s, d, agora } = useStore();
  const { id, topo } = useDialogo();
  const sel = s.exportSel;
  const snap = s.snap;
  const v = snap?.params.v ?? 0;
  const n = sel ? sel.length : Number(snap?.wheel_len ?? 0);
  const salvo = sel ? undefined : s.dezenasExport[v];

  const [formato, setFormato] = useState<ExportFormat>('Dat');
  const [caminho, setCaminho] = useState('');
  const [previa, setPrevia] = useState<string[]>([]);
  const [ocupado, setOcupado] = useState(false);
  const [usar, setUsar] = useState(!!salvo?.usar);
  const [texto, setTexto] = useState(salvo ? textoMinhasDezenas(salvo.dezenas) : '');
  const [seletor, setSeletor] = useState(false);
  const montado = useRef(true);
  useEffect(() => () => void (montado.current = false), []);
  // A path the user typed or chose before the default arrived is kept.
  const editado = useRef(false);
  // The path the player already agreed to replace: in the system's save dialog (which asks
  // about the name it answers) or in our own question.
  const confirmado = useRef<string | null>(null);
  // The existing file the question is about, while it is up.
  const [existente, setExistente] = useState<string | null>(null);

  const minhas = lerMinhasDezenas(texto, v);
  const relabel = !sel && usar && minhas.valida ? minhas.lista : null;
  const chaveRelabel = relabel ? relabel.join(',') : '';

  // Default name and folder, once.
  useEffect(() => {
    if (!emShell) return;
    void (async () => {
      const nome = await api.default_export_name('Dat').catch(() => '');
      const pasta = await pastaInicial(agora().pastaExport);
      if (!montado.current || editado.current) return;
      setCaminho(pasta !== '' ? juntarCaminho(pasta, nome) : nome);
    })();
  }, []);

  // Preview: asked again on every change; a reply to an older question is dropped.
  const pedido = useRef(0);
  useEffect(() => {
    if (!emShell) return;
    const este = ++pedido.current;
    void (async () => {
      try {
        let linhas: string[];
        if (!sel) {
          linhas = (await api.export_preview(formato, 5, relabel)).split('\n');
        } else {
          const texto = await api.rows_text(sel.slice(0, 4));
          const cab = formato === 'Txt' ? '' : (await api.export_preview(formato, 1, null)).split('\n')[0];
          linhas = previaSelecao(formato, texto, cab, sel.length);
        }
        if (este === pedido.current && montado.current) setPrevia(linhas);
      } catch {
        if (este === pedido.current && montado.current) setPrevia([]);
      }
    })();
  }, [formato, sel, n, chaveRelabel]);

  const escolherFormato = (f: ExportFormat) => {
    setFormato(f);
    setCaminho((c) => trocarExtensao(c, f));
  };

  const procurar = async () => {
    let r: { path: string; filter: number | null } | null;
    try {
      r = await shell.salvarArquivoComFiltro({ title: 'Exportar', default_path: caminho, filters: filtrosSalvar(formato) });
    } catch {
      return;
    }
    if (!r || !montado.current) return;
    const e = caminhoEscolhido(r.path, formato, formatoDoFiltro(formato, r.filter));
    // An appended extension names a file the system dialog did not ask about.
    confirmado.current = e.caminho === r.path ? r.path : null;
    editado.current = true;
    setFormato(e.formato);
    setCaminho(e.caminho);
  };

  const gravar = async (substituir = false) => {
    if (ocupado || !podeGravar(caminho, n, usar && !sel, minhas.valida)) return;
    setExistente(null);
    setOcupado(true);
    const espera = new Promise((r) => setTimeout(r, ESPERA_GRAVAR_MS));
    // The file as the system names it ("~/" and a relative path resolved): the one written,
    // shown, opened afterwards, and whose folder later exports start in.
    const alvo = await caminhoGravado(caminho);
    // The ending typed is the format written, whatever the switch showed a moment before.
    const fmt = formatoDoCaminho(alvo, formato);
    if (substituir) confirmado.current = alvo;
    const repor = confirmado.current === alvo;
    try {
      const escritos = sel
        ? await api.export_rows(alvo, fmt, sel, repor)
        : await api.export(alvo, fmt, relabel, repor);
      if (escritos === null) {
        // The file is there and nobody agreed to replace it: nothing was written; ask.
        if (montado.current) {
          setOcupado(false);
          setExistente(alvo);
        }
        return;
      }
      if (!sel) d({ tipo: 'dezenasExport', v, troca: { usar, dezenas: minhas.lista } });
      await espera;
      d({ tipo: 'exportado', caminho: alvo, n: escritos });
      if (agora().abrirExportado) {
        try {
          await shell.abrirCaminho(alvo);
        } catch (e) {
          d({ tipo: 'aviso', aviso: { texto: `Gravado, mas não deu para abrir o arquivo: ${textoErro(e)}`, icone: 'erro' } });
        }
      }
    } catch (e) {
      await espera;
      if (montado.current) setOcupado(false);
      d({ tipo: 'erroGravar', msg: textoErro(e), caminho: alvo });
    }
  };

  if (ocupado) {
    return (
      <Janela titulo="Exportar" largura={380} semTitulo fechavel={false}>
        <div class="exp-ocupado">
          <h3>Exportando…</h3>
          <p class="quebra-tudo">
            {fmtContagem(n, 'jogo', 'jogos')} em {caminho}
          </p>
          <BarraIndeterminada />
        </div>
      </Janela>
    );
  }

  const habilitado = podeGravar(caminho, n, usar && !sel, minhas.valida);
  // The file formats carry no verdict: the dialog says it while the wheel falls short.
  const incompleto = avisoIncompleto(snap);
  const dd = fmtDezena(v);
  const mais = n > 4;
  // The frame steps back while the number picker is up, so that only the picker takes the keys.
  return (
    <>
    <ContextoDialogo.Provider value={{ id, topo: topo && !seletor && existente === null }}>
    <Janela
      titulo="Exportar"
      largura={520}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" onClick={() => d({ tipo: 'fechar' })}>
            Cancelar
          </button>
          <BotaoProcesso estado="parado" rotulo="Gravar" desabilitado={!habilitado} aoClicar={() => void gravar()} />
        </>
      }
    >
      <p class="exp-contagem">
        <span class="exp-n">{fmtNumero(n)}</span> {sel ? plural(n, 'jogo selecionado na tabela', 'jogos selecionados na tabela') : plural(n, 'jogo no fechamento atual', 'jogos no fechamento atual')}
      </p>
      {incompleto !== null && (
        <p class="exp-aviso exp-incompleto" role="note">
          <Icone nome="alert" tamanho={12} />
          <span>{incompleto}</span>
        </p>
      )}

      <label class="exp-campo">
        <span class="exp-rotulo">Arquivo</span>
        <div class="exp-linha">
          <input
            class="input exp-caminho"
            data-autofoco
            value={caminho}
            spellcheck={false}
            onInput={(e) => {
              editado.current = true;
              const c = e.currentTarget.value;
              setCaminho(c);
              setFormato((f) => formatoDoCaminho(c, f));
            }}
            onKeyDown={(e) => {
              if (nomeTecla(e) === 'Enter') {
                e.preventDefault();
                void gravar();
              }
            }}
          />
          <button type="button" class="btn btn-secundario" onClick={() => void procurar()}>
            <Icone nome="folder" />
            <span>Procurar…</span>
          </button>
        </div>
      </label>

      <div class="exp-campo">
        <span class="exp-rotulo">Formato</span>
        <div class="exp-formatos">
          <Segmentado
            rotulo="Formato"
            opcoes={FORMATOS.map((f) => ({ valor: f.formato, texto: f.rotulo }))}
            valor={formato}
            aoEscolher={escolherFormato}
          />
        </div>
      </div>

      {!sel && (
        <div class="exp-campo">
          <Switch ligado={usar} aoMudar={setUsar} rotulo="Usar minhas dezenas" texto={`Usar minhas dezenas no lugar de 01 a ${dd}`} />
          {usar && (
            <>
              <div class="exp-linha">
                <input
                  class={`input exp-minhas${minhas.fora.length > 0 ? ' erro' : ''}`}
                  value={texto}
                  spellcheck={false}
                  placeholder={`digite ou escolha ${v} dezenas de 00 a 99`}
                  onInput={(e) => {
                    const limpo = filtrarMinhasDezenas(e.currentTarget.value);
                    if (limpo !== e.currentTarget.value) e.currentTarget.value = limpo;
                    setTexto(limpo);
                  }}
                />
                {SeletorDezenas.componente && (
                  <button
                    type="button"
                    class="btn btn-secundario"
                    title="Marcar as dezenas numa cartela de 00 a 99"
                    onClick={() => setSeletor(true)}
                  >
                    <Icone nome="volante" />
                    <span>Escolher</span>
                  </button>
                )}
              </div>
              {minhas.mensagem !== '' && <p class="exp-aviso">{minhas.mensagem}</p>}
            </>
          )}
        </div>
      )}

      <div class="exp-campo">
        <span class="exp-rotulo">Prévia</span>
        <div class={`exp-previa mono${formato === 'Txt' ? '' : ' com-cabecalho'}`}>
          {previa.slice(0, mais ? 5 : 6).map((l, i) => (
            <div key={i}>{l === '' ? '\u00a0' : l}</div>
          ))}
          {mais && <div class="exp-mais">…</div>}
        </div>
      </div>

      <Switch
        ligado={s.abrirExportado}
        aoMudar={(abrir) => d({ tipo: 'abrirExportado', abrir })}
        texto="Abrir o arquivo depois de exportar"
      />
    </Janela>
    </ContextoDialogo.Provider>

      {existente !== null && (
        <SubJanela
          titulo="Exportar"
          largura={400}
          aoFechar={() => setExistente(null)}
          rodape={
            <>
              <button type="button" class="btn btn-secundario" data-autofoco onClick={() => setExistente(null)}>
                Cancelar
              </button>
              <button type="button" class="btn btn-primario" onClick={() => void gravar(true)}>
                Substituir
              </button>
            </>
          }
        >
          <p class="conf-pergunta quebra-tudo">{perguntaSubstituir(existente)}</p>
        </SubJanela>
      )}

      {seletor && SeletorDezenas.componente && (
        <SeletorDezenas.componente
          v={v}
          iniciais={minhas.lista}
          aoFechar={() => setSeletor(false)}
          aoConfirmar={(picks) => {
            setTexto(textoMinhasDezenas(picks));
            setSeletor(false);
          }}
        />
      )}
    </>
  );
}
