// A fake native side for the store's methods and loops: the bridge is replaced (vi.mock in
// each test file) by `invocar` below, which answers from a small table of tabs.
import { vi } from 'vitest';
import type { TabSnapshot, TabSummary } from '../src/tipos';
import { snap } from './fixtures';

export interface AbaFalsa {
  running: boolean;
  wheel_len: number;
  exported: boolean;
  /** Left out of the summaries, as when its lock is busy. */
  ocupada?: boolean;
  v: number;
  marked_len?: number;
  warn_clear?: boolean;
}

export const nativo = {
  abas: new Map<number, AbaFalsa>(),
  proximo: 1,
  chamadas: [] as { cmd: string; args: Record<string, unknown> }[],
  /** Commands that fail with this text. */
  falhas: new Map<string, string>(),
  /** Commands whose next call only fails with this text. */
  falhasUmaVez: new Map<string, string>(),
  /** Commands whose answer waits until the test releases it. */
  segurar: new Set<string>(),
  segurados: [] as { cmd: string; soltar: () => void }[],
  /** Readings of the machine answered so far: the n-th says the program used n % of a processor. */
  leituras: 0,
  reiniciar() {
    this.leituras = 0;
    this.abas.clear();
    this.proximo = 1;
    this.chamadas = [];
    this.falhas.clear();
    this.falhasUmaVez.clear();
    this.segurar.clear();
    this.segurados = [];
  },
  abrir(n: number, over: Partial<AbaFalsa> = {}): number[] {
    const ids: number[] = [];
    for (let i = 0; i < n; i++) {
      const id = this.proximo++;
      this.abas.set(id, { running: false, wheel_len: 0, exported: false, v: 15, ...over });
      ids.push(id);
    }
    return ids;
  },
  snapshot(id: number): TabSnapshot {
    const a = this.abas.get(id)!;
    return snap({
      running: a.running,
      wheel_len: a.wheel_len,
      marked_len: a.marked_len ?? 0,
      exported: a.exported,
      params: { v: a.v, k: 6, t: 4, m: 5 },
    });
  },
  contar(cmd: string): number {
    return this.chamadas.filter((c) => c.cmd === cmd).length;
  },
};

function responder(cmd: string, args: Record<string, unknown>): unknown {
  const falha = nativo.falhas.get(cmd) ?? nativo.falhasUmaVez.get(cmd);
  nativo.falhasUmaVez.delete(cmd);
  if (falha !== undefined) throw new Error(falha);
  const aba = args.aba as number;
  switch (cmd) {
    case 'abrir_abas': {
      const lista = args.abas as { p: { v: number } }[];
      if (lista.length === 0) return nativo.abrir(1);
      return lista.map((s) => nativo.abrir(1, { v: s.p.v })[0]);
    }
    case 'nova_aba':
      return nativo.abrir(1)[0];
    case 'fechar_aba':
      nativo.abas.delete(aba);
      return null;
    case 'snapshot':
      if (!nativo.abas.has(aba)) throw new Error('Esta aba já foi fechada.');
      return nativo.snapshot(aba);
    case 'samples':
      return [];
    case 'start':
      nativo.abas.get(aba)!.running = true;
      return null;
    case 'maquina':
      return { cpu: 'Teste', nucleos: 2, threads: 2, ghz: 2, ram_total: 8 * 1024 ** 3 };
    case 'resumo_abas':
      return [...nativo.abas].filter(([, a]) => !a.ocupada).map(
        ([id, a]): TabSummary => ({ aba: id, running: a.running, phase: 'Início', total: 0, wheel_len: a.wheel_len, exported: a.exported, memory_bytes: 1 }),
      );
    case 'mark':
      return 12;
    case 'clear_needs_confirm': {
      const a = nativo.abas.get(aba)!;
      return (a.warn_clear ?? true) && (a.wheel_len > 0 || (a.marked_len ?? 0) > 0);
    }
    case 'clear':
    case 'swap_params':
    case 'set_params': {
      const a = nativo.abas.get(aba)!;
      a.wheel_len = 0;
      a.marked_len = 0;
      if (cmd === 'set_params') a.v = (args.p as { v: number }).v;
      return null;
    }
    case 'preview_params':
      return snap().preview;
    case 'matriz_conferir':
    case 'matriz_cancelar':
      return null;
    case 'matriz_progresso':
      return 0.5;
    case 'matriz_adotar':
      nativo.abas.get(aba)!.wheel_len = 3;
      return 3;
    case 'hits':
      return { dist: [0, 0, 0, 0, 3003], formations: 3003, games: 3, guarantee_ok: true, message: 'garantia conferida' };
    case 'hits_progress':
      return [1500, 3003];
    case 'hits_cancel':
      return null;
    case 'default_export_name':
      return 'C15-6-4-5.DAT';
    case 'pasta_export':
      return '/tmp/saida';
    case 'leitura_sistema':
      nativo.leituras++;
      return { cpu_proc: nativo.leituras, cpu_total: 50, mem_proc: 100 * 1024 ** 2, mem_total: 8 * 1024 ** 3 };
    case 'export_preview':
      return '; C(15,6,4,5) 3 jogos\n01 02 03 04 05 06';
    default:
      throw new Error(`Command ${cmd} not found`);
  }
}

export const invocar = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
  nativo.chamadas.push({ cmd, args });
  if (nativo.segurar.has(cmd)) {
    await new Promise<void>((r) => nativo.segurados.push({ cmd, soltar: r }));
  }
  return responder(cmd, args);
});

export const eventos = new Map<string, (p: unknown) => void>();

/** The module that replaces ../src/bridge. */
export const bridgeFalso = {
  emShell: true,
  transporte: 'teste',
  invocar,
  assinar: (nome: string, f: (p: unknown) => void) => {
    eventos.set(nome, f);
    return () => eventos.delete(nome);
  },
  shell: {},
  juntarCaminho: (...p: string[]) => p.join('/'),
};
