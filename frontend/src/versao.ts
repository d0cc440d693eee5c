// The program's version, asked once per page life. The first ask also notes the version of
// the previous start ("korvex.ultimaVersao") and stores the current one, so the release-notes
// check can tell an update happened.
import { api } from './api';
import { gravarUltimaVersao, lerUltimaVersao } from './store/gravado';

export interface Versoes {
  /** Version seen at the previous start, or null on a first start. */
  anterior: string | null;
  atual: string;
}

let pedido: Promise<Versoes> | null = null;

export function versoes(): Promise<Versoes> {
  if (!pedido) {
    pedido = (async () => {
      const atual = await api.app_version();
      const anterior = lerUltimaVersao();
      gravarUltimaVersao(atual);
      return { anterior, atual };
    })();
    pedido.catch(() => {
      pedido = null;
    });
  }
  return pedido;
}
