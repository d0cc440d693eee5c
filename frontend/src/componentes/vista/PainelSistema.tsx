// "Sistema": the processor and the machine, and the last minute of the program's processor
// and memory use, read once a second while the panel is shown. A reading that arrives while a
// dialog's frame hides the whole panel is kept without drawing it: drawing costs the web view
// a frame of the whole window, and nobody sees it. The panel draws the readings kept so far
// at its next render, which closing the dialog brings (the store's dialog stack changes).
import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../../api';
import { emShell } from '../../bridge';
import { elementoCoberto } from '../../cobertura';
import { fmtContagem, fmtDecimal, fmtNumero } from '../../formato';
import { MAX_LEITURAS, num, textoMotores, topoMemoria } from '../../graficos';
import { lerMaquina } from '../../recursos';
import { useStore } from '../../store/Store';
import type { LeituraSistema, Maquina } from '../../tipos';
import { GraficoCarga } from './GraficoCarga';

const GB = 1024 ** 3;

export function linhaMaquina(m: Maquina): string {
  const partes: string[] = [];
  if (m.nucleos) partes.push(fmtContagem(m.nucleos, 'núcleo', 'núcleos'));
  partes.push(fmtContagem(m.threads, 'thread', 'threads'));
  if (m.ghz > 0) partes.push(`${fmtDecimal(m.ghz, 1)} GHz`);
  partes.push(`${Math.round(num(m.ram_total) / GB)} GB RAM`);
  return partes.join(' · ');
}

export function PainelSistema() {
  const { s } = useStore();
  const [maquina, setMaquina] = useState<Maquina | null>(null);
  const lidas = useRef<LeituraSistema[]>([]);
  const [, setDesenhadas] = useState(0);
  const ref = useRef<HTMLElement>(null);

  useEffect(() => {
    if (!emShell) return;
    lerMaquina().then(setMaquina, () => {});
    let fim = false;
    const ler = () =>
      api.leitura_sistema().then(
        (l) => {
          if (fim) return;
          lidas.current = [...lidas.current, l].slice(-MAX_LEITURAS);
          if (!ref.current || !elementoCoberto(ref.current)) setDesenhadas((n) => n + 1);
        },
        () => {},
      );
    void ler();
    const t = setInterval(ler, 1000);
    return () => {
      fim = true;
      clearInterval(t);
    };
  }, []);

  const leituras = lidas.current;
  const ult = leituras[leituras.length - 1];
  const mem = leituras.map((l) => num(l.mem_proc));
  const rodando = s.resumo.filter((r) => r.running).length;
  return (
    <section class="painel painel-sistema" aria-label="Sistema" ref={ref}>
      <div class="painel-cabeca">
        <h2 class="painel-titulo">Sistema</h2>
      </div>
      <div class="sistema-cpu" title={maquina?.cpu}>
        {maquina?.cpu ?? 'Processador'}
      </div>
      {maquina && <div class="sistema-maquina">{linhaMaquina(maquina)}</div>}
      <GraficoCarga
        rotulo="Uso de CPU"
        valor={ult ? `${Math.round(ult.cpu_proc)}%` : '-'}
        nota={ult ? `total ${Math.round(ult.cpu_total)}%` : ''}
        valores={leituras.map((l) => l.cpu_proc)}
        topo={100}
      />
      <GraficoCarga
        rotulo="Uso de memória"
        valor={ult ? `${fmtNumero(Math.round(num(ult.mem_proc) / 1024 ** 2))} MB` : '-'}
        nota={ult ? `de ${Math.round(num(ult.mem_total) / GB)} GB` : ''}
        valores={mem}
        topo={topoMemoria(mem)}
      />
      <div class="sistema-rodape">
        <span>últimos 60 s · Korvex</span>
        <span>{textoMotores(rodando, s.snap?.running ?? false)}</span>
      </div>
    </section>
  );
}
