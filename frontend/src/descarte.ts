// Steps that throw the tab's wheel and marked wheel away (clearing, swapping the parameters,
// new parameters): asked first with the `limpar` question when the tab says so, and followed
// at once by the status line.
import { api } from './api';
import type { Store } from './store/Store';
import type { PedidoLimpar } from './store/estado';

/** The command that carries out what the question confirms. */
export function comandoDoPedido(pedido: PedidoLimpar): () => Promise<null> {
  switch (pedido.fazer) {
    case 'limpar':
      return () => api.clear();
    case 'trocar':
      return () => api.swap_params();
    case 'parametros':
      return () => api.set_params(pedido.p);
  }
}

/**
 * Carries the step out; a notice about the wheels that are gone (a mark, a restore) no
 * longer holds, so it leaves the status line. Throws the command's error.
 */
export async function descartar(st: Pick<Store, 'd'>, pedido: PedidoLimpar): Promise<void> {
  await comandoDoPedido(pedido)();
  st.d({ tipo: 'aviso', aviso: null });
}

/** Inside `exec`: asks first when `clear_needs_confirm` holds, else carries the step out. */
export async function pedirDescarte(st: Pick<Store, 'd'>, pedido: PedidoLimpar): Promise<void> {
  if (await api.clear_needs_confirm()) st.d({ tipo: 'pedirLimpar', pedido });
  else await descartar(st, pedido);
}
