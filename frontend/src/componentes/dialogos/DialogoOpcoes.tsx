// Options of the tab in front and the theme. Nothing is applied before OK, except a seed drawn
// with "Nova semente", which native code stores at once.
import { useState } from 'preact/hooks';
import { api } from '../../api';
import { parseLimite } from '../../formato';
import type { Inteiro } from '../../json';
import type { Tema } from '../../store/estado';
import { useStore } from '../../store/Store';
import { OPTIONS_PADRAO } from '../../tipos';
import { Icone, type NomeIcone } from '../Icone';
import { Switch } from '../widgets/Switch';
import { Janela } from './Janela';
import { PRESETS_LIMITE, lerSemente, limiteFinal, livreInicial, sementeFinal } from './parametros';

const TEMAS: readonly { valor: Tema; texto: string; icone: NomeIcone }[] = [
  { valor: 'claro', texto: 'Claro', icone: 'sun' },
  { valor: 'escuro', texto: 'Escuro', icone: 'moon' },
  { valor: 'sistema', texto: 'Sistema', icone: 'opt' },
];

export function DialogoOpcoes() {
  const { s, d, exec, agora } = useStore();
  const o = s.snap?.options ?? OPTIONS_PADRAO;
  const [tema, setTema] = useState<Tema>(s.tema);
  const [auto, setAuto] = useState(o.auto_stop);
  const [escolhido, setEscolhido] = useState<Inteiro>(o.time_limit_secs);
  const [livre, setLivre] = useState(() => livreInicial(o.time_limit_secs));
  const [avisar, setAvisar] = useState(o.warn_clear);
  const [semente, setSemente] = useState(String(o.seed));
  const [novaSorteada, setNovaSorteada] = useState(false);
  const [sorteando, setSorteando] = useState(false);

  const livreInvalido = livre.trim() !== '' && parseLimite(livre) === null;

  const fechar = () => d({ tipo: 'remover', dialogo: 'opcoes' });

  const confirmar = async () => {
    const atual = agora().snap?.options ?? o;
    d({ tipo: 'tema', tema });
    await exec(() =>
      api.set_options({
        auto_stop: auto,
        time_limit_secs: limiteFinal(livre, escolhido),
        warn_clear: avisar,
        seed: sementeFinal(semente, atual.seed),
      }),
    );
    fechar();
  };

  const novaSemente = async () => {
    setSorteando(true);
    const n = await exec(() => api.new_seed());
    setSorteando(false);
    if (n !== undefined) {
      setSemente(String(n));
      setNovaSorteada(true);
    }
  };

  return (
    <Janela
      titulo="Opções"
      largura={460}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" onClick={fechar}>
            Cancelar
          </button>
          <button type="button" class="btn btn-primario" data-autofoco onClick={() => void confirmar()}>
            OK
          </button>
        </>
      }
    >
      <div class="opc-linha">
        <div class="opc-rotulo">
          <span>Tema</span>
          <small>Também troca pelo ícone na barra de título</small>
        </div>
        <div class="segmentado opc-tema" role="radiogroup" aria-label="Tema">
          {TEMAS.map((t) => (
            <button
              key={t.valor}
              type="button"
              role="radio"
              aria-checked={tema === t.valor}
              class={tema === t.valor ? 'escolhido' : undefined}
              onClick={() => setTema(t.valor)}
            >
              <Icone nome={t.icone} tamanho={14} /> {t.texto}
            </button>
          ))}
        </div>
      </div>

      <div class="opc-linha">
        <div class="opc-rotulo">
          <span>Parada automática</span>
          <small>Para o cálculo no limite de tempo (a construção e o carregamento do fechamento sempre terminam)</small>
        </div>
        <Switch ligado={auto} aoMudar={setAuto} rotulo="Parada automática" />
      </div>

      <div class={`opc-linha opc-limite${auto ? '' : ' apagada'}`} aria-disabled={!auto}>
        <div class="opc-rotulo">
          <span>Limite de tempo</span>
        </div>
        <div class="opc-limite-controles">
          <div class="segmentado" role="radiogroup" aria-label="Limite de tempo">
            {PRESETS_LIMITE.map((p) => {
              const marcado = livre === '' && BigInt(escolhido) === BigInt(p.valor);
              return (
                <button
                  key={p.valor}
                  type="button"
                  role="radio"
                  aria-checked={marcado}
                  class={marcado ? 'escolhido' : undefined}
                  tabIndex={auto ? 0 : -1}
                  onClick={() => {
                    setEscolhido(p.valor);
                    setLivre('');
                  }}
                >
                  {p.texto}
                </button>
              );
            })}
          </div>
          <input
            class={`input opc-livre${livreInvalido ? ' erro' : ''}`}
            placeholder="Livre: 2:30"
            title="Minutos:segundos, ex. 2:30"
            aria-label="Limite livre"
            aria-invalid={livreInvalido}
            tabIndex={auto ? 0 : -1}
            value={livre}
            onInput={(e) => setLivre((e.currentTarget as HTMLInputElement).value)}
          />
        </div>
      </div>

      <div class="opc-linha">
        <div class="opc-rotulo">
          <span>Avisar antes de limpar</span>
        </div>
        <Switch ligado={avisar} aoMudar={setAvisar} rotulo="Avisar antes de limpar" />
      </div>

      <div class="opc-semente">
        <div class="opc-linha">
          <div class="opc-rotulo">
            <span>Semente</span>
            {novaSorteada && <small class="opc-nova">Nova semente sorteada.</small>}
          </div>
          <div class="opc-semente-controles">
            <input
              class="input opc-semente-campo"
              aria-label="Semente"
              inputMode="numeric"
              value={semente}
              onInput={(e) => {
                const el = e.currentTarget as HTMLInputElement;
                const t = lerSemente(el.value);
                if (t !== el.value) el.value = t;
                setSemente(t);
              }}
            />
            <button type="button" class="btn btn-secundario" disabled={sorteando} onClick={() => void novaSemente()}>
              <Icone nome="rest" tamanho={14} /> Nova semente
            </button>
          </div>
        </div>
        <p class="opc-nota">
          Mesma semente + mesmos parâmetros só reproduzem o mesmo resultado com a parada automática desligada. Com
          limite de tempo, o resultado depende da velocidade da máquina.
        </p>
      </div>

      <p class="opc-rodape">
        <span class="opc-quadrado" aria-hidden="true" />
        Opções e últimos parâmetros são salvos entre sessões.
      </p>
    </Janela>
  );
}
