// Text formatting shared by every screen. Written out by hand (no Intl, no toLocaleString)
// so that WebKitGTK and Chromium show exactly the same text, and exact for BigInt counts.
import type { Inteiro } from './json';
import type { ParamsDto } from './tipos';

function agrupar(digitos: string): string {
  let out = '';
  for (let i = 0; i < digitos.length; i++) {
    if (i > 0 && (digitos.length - i) % 3 === 0) out += '.';
    out += digitos[i];
  }
  return out;
}

/** pt-BR number: "." groups thousands, "," marks decimals (at most 3 places, as typed). */
export function fmtNumero(n: Inteiro | string | null | undefined): string {
  if (n === null || n === undefined) return '-';
  if (typeof n === 'string') {
    if (!/^-?\d+$/.test(n)) return n;
    n = BigInt(n);
  }
  if (typeof n === 'bigint') {
    return n < 0n ? '-' + agrupar((-n).toString()) : agrupar(n.toString());
  }
  if (!Number.isFinite(n)) return '-';
  const neg = n < 0;
  const a = Math.abs(n);
  if (Number.isInteger(a)) {
    const d = a <= Number.MAX_SAFE_INTEGER ? String(a) : BigInt(a).toString();
    return (neg ? '-' : '') + agrupar(d);
  }
  const [int, frac] = a.toFixed(3).split('.');
  const f = frac.replace(/0+$/, '');
  const texto = agrupar(int) + (f ? ',' + f : '');
  return (neg && texto !== '0' ? '-' : '') + texto;
}

/** The noun for a count: `um` for exactly one ("1 jogo"), else `varios` ("0 jogos", "2 jogos"). */
export function plural<T>(n: Inteiro, um: T, varios: T): T {
  return n === 1 || n === 1n ? um : varios;
}

/** A count and its noun: "1 jogo", "1.234 jogos". */
export function fmtContagem(n: Inteiro, um: string, varios: string): string {
  return `${fmtNumero(n)} ${plural(n, um, varios)}`;
}

/** A figure with a fixed number of decimal places and a decimal comma ("12,5"). */
export function fmtDecimal(n: number, casas: number): string {
  if (!Number.isFinite(n)) return '-';
  const [int, frac] = Math.abs(n).toFixed(casas).split('.');
  const zero = /^0*$/.test(int + (frac ?? ''));
  return (n < 0 && !zero ? '-' : '') + agrupar(int) + (frac !== undefined ? ',' + frac : '');
}

/** A lottery number as two digits ("07"). */
export function fmtDezena(n: number): string {
  return String(n).padStart(2, '0');
}

function segundosInteiros(s: Inteiro): bigint {
  if (typeof s === 'bigint') return s < 0n ? 0n : s;
  if (!Number.isFinite(s) || s <= 0) return 0n;
  return BigInt(Math.floor(s));
}

/** Seconds (floored) as H:MM:SS from one hour up, else M:SS. */
export function fmtDuracao(segundos: Inteiro): string {
  const s = segundosInteiros(segundos);
  const h = s / 3600n;
  const m = (s % 3600n) / 60n;
  const ss = (s % 60n).toString().padStart(2, '0');
  if (h > 0n) return `${h}:${m.toString().padStart(2, '0')}:${ss}`;
  return `${m}:${ss}`;
}

/** A duration in milliseconds, as fmtDuracao. */
export function fmtDuracaoMs(ms: Inteiro): string {
  if (typeof ms === 'bigint') return fmtDuracao(ms / 1000n);
  return fmtDuracao(ms / 1000);
}

/** A time limit in seconds: "45 s", "5 min", else as fmtDuracao. */
export function fmtLimite(segundos: Inteiro): string {
  const s = segundosInteiros(segundos);
  if (s < 60n) return `${s} s`;
  if (s % 60n === 0n) return `${s / 60n} min`;
  return fmtDuracao(s);
}

/**
 * A typed time limit in seconds, or null when it is not one: "M:SS", "N", "N s", "N seg",
 * "N min" (trimmed, any case, spaces before the unit). Values past 2^53 count as invalid.
 */
export function parseLimite(texto: string): number | null {
  const t = texto.trim().toLowerCase();
  let r: number | null = null;
  let m: RegExpExecArray | null;
  if ((m = /^(\d+):([0-5]\d)$/.exec(t))) r = Number(m[1]) * 60 + Number(m[2]);
  else if ((m = /^(\d+)(?:\s*(?:s|seg))?$/.exec(t))) r = Number(m[1]);
  else if ((m = /^(\d+)\s*min$/.exec(t))) r = Number(m[1]) * 60;
  return r !== null && Number.isSafeInteger(r) ? r : null;
}

/** Bytes as "≈ {n} B/KB/MB/GB", n rounded to a whole number. */
export function fmtTamanho(bytes: Inteiro): string {
  const b = typeof bytes === 'bigint' ? Number(bytes) : bytes;
  const unidades: [number, string][] = [
    [1024, 'B'],
    [1024 ** 2, 'KB'],
    [1024 ** 3, 'MB'],
  ];
  let div = 1;
  for (const [limite, nome] of unidades) {
    if (b < limite) return `≈ ${Math.round(b / div)} ${nome}`;
    div = limite;
  }
  return `≈ ${Math.round(b / 1024 ** 3)} GB`;
}

/** "C(v,k,t,m)". */
export function fmtC(p: ParamsDto): string {
  return `C(${p.v},${p.k},${p.t},${p.m})`;
}

/** "v/k/t/m". */
export function fmtParams(p: ParamsDto): string {
  return `${p.v}/${p.k}/${p.t}/${p.m}`;
}
