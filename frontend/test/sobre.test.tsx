// @vitest-environment jsdom
// "Sobre" after update checks: it says the program is up to date only when the last check
// found nothing newer; an automatic check that found an update and failed to download it
// shows no line at all, a manual one shows its error.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

vi.mock('../src/bridge', async () => (await import('./nativo')).bridgeFalso);

import { criarAtualizador, type Atualizador } from '../src/atualizador';
import { definirFonteAtualizador } from '../src/componentes/dialogos/fonteAtualizador';
import { PilhaDialogos } from '../src/componentes/dialogos/PilhaDialogos';
import type { Store } from '../src/store/Store';
import type { UpdateSummary } from '../src/tipos';
import { desmontar, montar } from './montar';
import { nativo } from './nativo';

const ACHADA: UpdateSummary = { version: '1.4.0', current: '1.3.1', notes: '', date: null };

let raiz: HTMLDivElement;
let loja: Store;

/** The update server as the updater below sees it. */
const servidor = { achada: null as UpdateSummary | null, baixa: true };

/** The dialogs read this updater: its check answers `servidor.achada`, its download fails unless `servidor.baixa`. */
function atualizadorDeTeste(): Atualizador {
  const a = criarAtualizador({
    emShell: true,
    versoes: async () => ({ anterior: null, atual: '1.3.1' }),
    check: async () => servidor.achada,
    download: async () => {
      if (!servidor.baixa) throw new Error('falha no download');
    },
    install: async () => null,
    sairAposInstalar: async () => true,
    paginaVersoes: async () => ({ items: [], has_more: false }),
    assinarProgresso: () => () => {},
    depois: () => {},
    aCada: () => {},
  });
  definirFonteAtualizador({
    ler: a.estado,
    assinar: (f) => a.assinar(() => f()),
    procurar: () => void a.procurarAtualizacao(true),
    notasDaVersao: async () => null,
    limparNovidades: () => a.limparNovidades(),
  });
  return a;
}

beforeEach(async () => {
  nativo.reiniciar();
  raiz = await montar(<PilhaDialogos />, (l) => (loja = l));
});

afterEach(() => desmontar(raiz));

const status = () => document.querySelector('[data-dialogo="sobre"] .sobre-status');

test.each([
  { caso: 'automática, nada novo', achada: null, baixa: true, manual: false, linha: 'Você está com a versão mais recente.' },
  { caso: 'automática, achada e baixada', achada: ACHADA, baixa: true, manual: false, linha: 'A versão 1.4.0 está pronta para instalar.' },
  { caso: 'automática, achada e o download falhou', achada: ACHADA, baixa: false, manual: false, linha: null },
  { caso: 'manual, achada e o download falhou', achada: ACHADA, baixa: false, manual: true, linha: 'Não foi possível procurar: falha no download' },
])('busca $caso: a linha de status é $linha', async (c) => {
  Object.assign(servidor, { achada: c.achada, baixa: c.baixa });
  const a = atualizadorDeTeste();
  await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
  await act(() => a.procurarAtualizacao(c.manual));
  expect(a.estado().verificado).toBe(true);
  expect(status()?.textContent ?? null).toBe(c.linha);
});

test('uma busca automática que falha depois de outra sem novidade também não diz "mais recente"', async () => {
  Object.assign(servidor, { achada: null, baixa: true });
  const a = atualizadorDeTeste();
  await act(() => loja.d({ tipo: 'abrir', dialogo: 'sobre' }));
  await act(() => a.procurarAtualizacao(false));
  expect(status()?.textContent).toBe('Você está com a versão mais recente.');
  Object.assign(servidor, { achada: ACHADA, baixa: false });
  await act(() => a.procurarAtualizacao(false));
  expect(status()).toBeNull();
});
