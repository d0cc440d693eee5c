// Status bar (32 px): LED, message (help of the hovered action, else the notice, else the
// snapshot's status), run-limit text and seed. Empty without a snapshot.
import { useEffect, useRef, useState } from 'preact/hooks';
import { acao, type IdAcao } from '../acoes';
import { api } from '../api';
import { escreverJson } from '../json';
import { AJUDA_FIXA, fonteAjuda, mensagemStatus, textoLimite } from '../status';
import { useStore } from '../store/Store';
import { Icone } from './Icone';

export function BarraStatus({ pairada }: { pairada: IdAcao | null }) {
  const { s } = useStore();
  const snap = s.snap;
  const [ajuda, setAjuda] = useState<{ id: IdAcao; texto: string | null } | null>(null);
  const atual = useRef<IdAcao | null>(null);
  atual.current = pairada;

  const chave = snap ? escreverJson([snap.enabled as never, snap.marked_len, snap.prev_params as never]) : '';
  useEffect(() => {
    if (pairada === null) {
      setAjuda(null);
      return;
    }
    const fonte = fonteAjuda(pairada);
    if (fonte === 'nenhuma') {
      setAjuda(null);
      return;
    }
    if (fonte === 'fixa') {
      setAjuda({ id: pairada, texto: AJUDA_FIXA[pairada]! });
      return;
    }
    // A failed request leaves the previous text of this action.
    setAjuda((a) => (a && a.id === pairada ? a : { id: pairada, texto: null }));
    api.tooltip_for(pairada).then(
      (texto) => {
        if (atual.current === pairada) setAjuda({ id: pairada, texto });
      },
      () => {},
    );
  }, [pairada, chave]);

  if (!snap) return <footer class="barra-status" />;
  // The help shown is always that of the action hovered now: the kept text of another one
  // (or of none) is never drawn while the effect above catches up.
  const msg = mensagemStatus(ajuda && ajuda.id === pairada ? ajuda : null, s.aviso, snap);
  return (
    <footer class="barra-status">
      <span class={snap.running ? 'led aceso' : 'led'} />
      {msg?.tipo === 'ajuda' && (
        <span class="status-msg ajuda">
          <Icone nome={acao(msg.id).icon} tamanho={12} />
          <span>{msg.texto}</span>
        </span>
      )}
      {msg?.tipo === 'aviso' && (
        <span class={msg.aviso.icone === 'erro' ? 'status-msg erro' : 'status-msg'} role="status">
          {msg.aviso.icone === 'ok' && <Icone nome="check" tamanho={12} class="icone-ok" />}
          {msg.aviso.icone === 'marca' && <Icone nome="mark" tamanho={12} />}
          {msg.aviso.icone === 'erro' && <Icone nome="alert" tamanho={12} class="icone-erro" />}
          <span>{msg.aviso.texto}</span>
        </span>
      )}
      {msg?.tipo === 'status' && (
        <span class="status-msg">
          <span>{msg.texto}</span>
        </span>
      )}
      <span class="status-limite">{textoLimite(snap)}</span>
      <span class="status-semente">Semente {String(snap.options.seed)}</span>
    </footer>
  );
}
