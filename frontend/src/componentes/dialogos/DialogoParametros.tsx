// Parameters of the tab in front: four two-digit fields with a live preview from native code.
// OK is enabled only by a preview of the text now in the fields (a late reply for older text
// is dropped), and Enter obeys the same rule.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api';
import { emShell } from '../../bridge';
import { pedirDescarte } from '../../descarte';
import { fmtNumero, fmtTamanho } from '../../formato';
import { useStore } from '../../store/Store';
import { nomeTecla } from '../../teclas';
import type { ParamsDto, Preview } from '../../tipos';
import { Icone } from '../Icone';
import { MenuContexto } from '../MenuContexto';
import { CaixaErro } from '../widgets/Caixas';
import { useDialogo } from './contexto';
import { Janela } from './Janela';
import {
  CAMPOS_PARAMETROS,
  lerCampo,
  notaParametros,
  paramsDeCampos,
  textoCampos,
  textoPreview,
} from './parametros';

export function DialogoParametros() {
  const st = useStore();
  const { s, d, exec } = st;
  const { topo } = useDialogo();
  const atual = s.snap?.params;
  const [campos, setCampos] = useState<string[]>(() =>
    atual ? [atual.v, atual.k, atual.t, atual.m].map(String) : ['', '', '', ''],
  );
  const [preview, setPreview] = useState<{ texto: string; p: Preview } | null>(null);
  const [menu, setMenu] = useState<DOMRect | null>(null);
  const refs = [useRef<HTMLInputElement>(null), useRef<HTMLInputElement>(null), useRef<HTMLInputElement>(null), useRef<HTMLInputElement>(null)];
  const ultimoTexto = useRef('');
  const vivo = useRef(true);
  useEffect(() => () => void (vivo.current = false), []);

  const texto = textoCampos(campos);
  const params = paramsDeCampos(campos);

  // Ask the preview whenever the filled text changes; only the reply for the newest text counts.
  useEffect(() => {
    ultimoTexto.current = texto ?? '';
    if (!texto || !params || !emShell) return;
    const pedido = texto;
    api.preview_params(params).then(
      (p) => {
        if (vivo.current && ultimoTexto.current === pedido) setPreview({ texto: pedido, p });
      },
      () => {
        /* a failed request leaves the previous preview */
      },
    );
  }, [texto]);

  const previewAtual = preview && preview.texto === texto ? preview.p : null;
  const okHabilitado = !!params && !!previewAtual?.valid;
  const mostrado = preview?.p ?? null;
  const limiteFormacoes = !!params && !!mostrado && !mostrado.valid && (mostrado.error ?? '').startsWith('C(');
  const diferente = !!params && !!atual && (['v', 'k', 't', 'm'] as const).some((c) => params[c] !== atual[c]);

  const confirmar = async () => {
    if (!okHabilitado || !params) return;
    const p: ParamsDto = params;
    if (!diferente) {
      await exec(() => api.set_params(p));
      d({ tipo: 'remover', dialogo: 'parametros' });
      return;
    }
    // New parameters throw the wheels away: asked first, like clearing, when the tab says so;
    // the question then closes this dialog when it applies them.
    let perguntou = false;
    await exec(async () => {
      await pedirDescarte(st, { fazer: 'parametros', p });
      perguntou = st.agora().dialogos.includes('limpar');
    });
    if (!perguntou) d({ tipo: 'remover', dialogo: 'parametros' });
  };

  const mudar = (i: number, valor: string, el: HTMLInputElement) => {
    const limpo = lerCampo(valor);
    if (limpo !== valor) el.value = limpo;
    setCampos((c) => c.map((x, j) => (j === i ? limpo : x)));
  };

  const focar = (i: number) => {
    const el = refs[(i + 4) % 4].current;
    el?.focus();
    el?.select();
  };

  // Arrows pressed outside the four fields bring the focus to the first (right) or last (left).
  useEffect(() => {
    if (!topo) return;
    const tecla = (e: KeyboardEvent) => {
      const nome = nomeTecla(e);
      if (nome !== 'ArrowRight' && nome !== 'ArrowLeft') return;
      if (refs.some((r) => r.current === document.activeElement)) return;
      if ((document.activeElement as HTMLElement | null)?.closest('[data-menu-desenhado]')) return;
      e.preventDefault();
      focar(nome === 'ArrowRight' ? 0 : 3);
    };
    window.addEventListener('keydown', tecla);
    return () => window.removeEventListener('keydown', tecla);
  }, [topo]);

  const linha = textoPreview(campos, mostrado);

  return (
    <Janela
      titulo="Parâmetros"
      largura={440}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" onClick={() => d({ tipo: 'remover', dialogo: 'parametros' })}>
            Cancelar
          </button>
          <button type="button" class="btn btn-primario" disabled={!okHabilitado} onClick={() => void confirmar()}>
            OK
          </button>
        </>
      }
    >
      <div class="param-campos" data-ciclo-tab>
        {CAMPOS_PARAMETROS.map((rotulo, i) => (
          <label class="param-campo" key={rotulo}>
            <span>{rotulo}</span>
            <input
              ref={refs[i]}
              class={`input param-input${limiteFormacoes && (i === 0 || i === 3) ? ' erro' : ''}`}
              value={campos[i]}
              maxLength={2}
              inputMode="numeric"
              data-autofoco={i === 0 ? true : undefined}
              aria-label={rotulo}
              onFocus={(e) => (e.currentTarget as HTMLInputElement).select()}
              onInput={(e) => mudar(i, (e.currentTarget as HTMLInputElement).value, e.currentTarget as HTMLInputElement)}
              onKeyDown={(e) => {
                const el = e.currentTarget as HTMLInputElement;
                const nome = nomeTecla(e);
                if (nome === 'Enter') {
                  e.preventDefault();
                  void confirmar();
                } else if (nome === 'ArrowRight' && el.selectionStart === el.value.length && el.selectionEnd === el.value.length) {
                  e.preventDefault();
                  focar(i + 1);
                } else if (nome === 'ArrowLeft' && el.selectionStart === 0 && el.selectionEnd === 0) {
                  e.preventDefault();
                  focar(i - 1);
                }
              }}
            />
          </label>
        ))}
      </div>

      <div class="param-linha">
        <div class="param-frase">
          {linha.tipo === 'erro' ? <CaixaErro>{linha.texto}</CaixaErro> : <span>{linha.texto}</span>}
        </div>
        <div class="param-recentes">
          <button
            type="button"
            class="btn btn-secundario"
            title="Últimos parâmetros usados: escolher preenche, OK aplica"
            disabled={s.recentes.length === 0}
            aria-haspopup="menu"
            aria-expanded={menu !== null}
            onClick={(e) => setMenu((m) => (m ? null : (e.currentTarget as HTMLElement).getBoundingClientRect()))}
          >
            Recentes <Icone nome="chevD" tamanho={14} />
          </button>
          {menu && (
            <MenuRecentes
              ancora={menu}
              recentes={s.recentes}
              atual={texto}
              aoEscolher={(r) => {
                setCampos(r.split('/'));
              }}
              aoFechar={() => setMenu(null)}
            />
          )}
        </div>
      </div>

      <div class={`param-figuras${limiteFormacoes ? ' erro' : ''}`}>
        <div>
          <span class="param-fig-rotulo">
            Formações · C({campos[0] || '?'},{campos[3] || '?'})
          </span>
          <strong>{params && mostrado ? fmtNumero(mostrado.formations) : '-'}</strong>
        </div>
        <div>
          <span class="param-fig-rotulo">Memória estimada</span>
          <strong>{params && mostrado ? fmtTamanho(mostrado.memory_bytes) : '-'}</strong>
        </div>
      </div>

      {diferente && <p class="param-nota">{notaParametros(s.snap?.wheel_len ?? 0, s.snap?.marked_len ?? 0)}</p>}
    </Janela>
  );
}

function MenuRecentes({
  ancora,
  recentes,
  atual,
  aoEscolher,
  aoFechar,
}: {
  ancora: DOMRect;
  recentes: string[];
  atual: string | null;
  aoEscolher: (r: string) => void;
  aoFechar: () => void;
}) {
  // 200 px wide, its right edge at the button's, 4 px below it.
  return (
    <MenuContexto
      x={ancora.right - 200}
      y={ancora.bottom + 4}
      largura={200}
      cabeca="Últimos parâmetros · OK aplica"
      entradas={recentes.map((r) => ({ rotulo: r, icone: r === atual ? 'check' : undefined, acao: () => aoEscolher(r) }))}
      aoFechar={aoFechar}
    />
  );
}
