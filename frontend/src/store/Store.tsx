// The single store: state, actions, methods, loops, the notice timer, the effective theme
// and the persistence of the saved record.
import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { emShell } from '../bridge';
import { corFundoJanela, marcarTema, observarPreferencia, sistemaPrefereEscuro, temaEscuro } from '../tema';
import { reduzir, type Acao, type Despachar } from './acoes';
import { estadoInicial, type Estado } from './estado';
import { gravar, lerGravado, type Gravado } from './gravado';
import { iniciarLacoSnapshot, iniciarResumoEEventos, TEMPOS } from './lacos';
import { abrirAbasSalvas, criarMetodos, type Metodos } from './metodos';

export { TEMPOS };

export interface Store extends Metodos {
  /** The state of this render. */
  s: Estado;
  /** The action dispatcher. */
  d: Despachar;
  /** The effective theme is dark: `tema`, or the desktop's preference under "sistema". */
  escuro: boolean;
}

const Contexto = createContext<Store | null>(null);

export function useStore(): Store {
  const st = useContext(Contexto);
  if (!st) throw new Error('useStore fora do StoreProvider');
  return st;
}

export function StoreProvider({ children, gravado }: { children: ComponentChildren; gravado?: Gravado }) {
  const g = useMemo(() => gravado ?? lerGravado(), []);
  const ref = useRef<Estado>(null as unknown as Estado);
  if (ref.current === null) ref.current = estadoInicial(g);
  const [s, setS] = useState<Estado>(ref.current);
  const [iniciado, setIniciado] = useState(false);

  const d = useMemo<Despachar>(
    () => (a: Acao) => {
      const novo = reduzir(ref.current, a);
      if (novo !== ref.current) {
        ref.current = novo;
        setS(novo);
      }
    },
    [],
  );
  const m = useMemo(() => criarMetodos(ref, d), [d]);

  // Inside the shell: open the saved tabs, then poll the tab in front; summaries and events
  // from the start.
  useEffect(() => {
    if (!emShell) return;
    let fim = false;
    let fimSnapshot = () => {};
    abrirAbasSalvas(g, d, m)
      .catch(() => {})
      .finally(() => {
        if (fim) return;
        setIniciado(true);
        fimSnapshot = iniciarLacoSnapshot(m);
      });
    const fimResumo = iniciarResumoEEventos(m, d);
    return () => {
      fim = true;
      fimSnapshot();
      fimResumo();
    };
  }, []);

  // A notice goes away 8 seconds after the last one was set.
  useEffect(() => {
    if (!s.aviso) return;
    const t = setTimeout(() => d({ tipo: 'aviso', aviso: null }), TEMPOS.aviso);
    return () => clearTimeout(t);
  }, [s.aviso]);

  // Effective theme: the root attribute and the window background follow it.
  const [sistemaEscuro, setSistemaEscuro] = useState(sistemaPrefereEscuro);
  useEffect(() => observarPreferencia(setSistemaEscuro), []);
  const escuro = temaEscuro(s.tema, sistemaEscuro);
  const primeiroTema = useRef(true);
  useEffect(() => {
    marcarTema(escuro);
    // The start chain paints the window the first time.
    if (primeiroTema.current) primeiroTema.current = false;
    else void corFundoJanela();
  }, [escuro]);

  // Persistence: the whole record, once the saved tabs are open and a tab exists.
  useEffect(() => {
    if (!iniciado || s.abas.length === 0) return;
    gravar(s);
  }, [
    iniciado,
    s.abas,
    s.ativa,
    s.sessoes,
    s.tema,
    s.recentes,
    s.pastaExport,
    s.abrirExportado,
    s.dezenasExport,
    s.painel,
    s.historico,
  ]);

  const valor = useMemo<Store>(() => ({ s, d, escuro, ...m }), [s, d, escuro, m]);
  return <Contexto.Provider value={valor}>{children}</Contexto.Provider>;
}
