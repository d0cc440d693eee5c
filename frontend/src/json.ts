// JSON text <-> values with exact integers. Native answers carry 64- and 128-bit counts
// (game ordinals, full-wheel sizes, seeds) that a double cannot hold: an integer literal
// beyond 2^53 becomes a BigInt, every other number stays a number. The writer turns BigInts
// back into plain digits, so a seed read from an answer goes back to native code unchanged.

/** An integer as the native side sends it: a number when it is safe, else a BigInt. */
export type Inteiro = number | bigint;

export type Json = null | boolean | number | bigint | string | Json[] | { [k: string]: Json };

class Leitor {
  i = 0;
  constructor(readonly t: string) {}

  erro(msg: string): never {
    throw new SyntaxError(`JSON inválido (${msg}) na posição ${this.i}`);
  }

  espacos(): void {
    const t = this.t;
    while (this.i < t.length) {
      const c = t.charCodeAt(this.i);
      if (c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09) this.i++;
      else break;
    }
  }

  valor(profundidade: number): Json {
    if (profundidade > 512) this.erro('aninhamento demais');
    this.espacos();
    const c = this.t[this.i];
    if (c === '{') return this.objeto(profundidade);
    if (c === '[') return this.lista(profundidade);
    if (c === '"') return this.texto();
    if (c === '-' || (c >= '0' && c <= '9')) return this.numero();
    if (this.t.startsWith('true', this.i)) {
      this.i += 4;
      return true;
    }
    if (this.t.startsWith('false', this.i)) {
      this.i += 5;
      return false;
    }
    if (this.t.startsWith('null', this.i)) {
      this.i += 4;
      return null;
    }
    return this.erro('valor esperado');
  }

  objeto(profundidade: number): Json {
    const o: { [k: string]: Json } = {};
    this.i++;
    this.espacos();
    if (this.t[this.i] === '}') {
      this.i++;
      return o;
    }
    for (;;) {
      this.espacos();
      if (this.t[this.i] !== '"') this.erro('chave esperada');
      const k = this.texto();
      this.espacos();
      if (this.t[this.i] !== ':') this.erro('":" esperado');
      this.i++;
      const v = this.valor(profundidade + 1);
      // defineProperty keeps a key named "__proto__" an ordinary member.
      Object.defineProperty(o, k, { value: v, enumerable: true, writable: true, configurable: true });
      this.espacos();
      const c = this.t[this.i++];
      if (c === '}') return o;
      if (c !== ',') this.erro('"," ou "}" esperado');
    }
  }

  lista(profundidade: number): Json {
    const a: Json[] = [];
    this.i++;
    this.espacos();
    if (this.t[this.i] === ']') {
      this.i++;
      return a;
    }
    for (;;) {
      a.push(this.valor(profundidade + 1));
      this.espacos();
      const c = this.t[this.i++];
      if (c === ']') return a;
      if (c !== ',') this.erro('"," ou "]" esperado');
    }
  }

  texto(): string {
    const t = this.t;
    let i = ++this.i;
    let out = '';
    let inicio = i;
    for (;;) {
      if (i >= t.length) {
        this.i = i;
        this.erro('texto sem fim');
      }
      const c = t.charCodeAt(i);
      if (c === 0x22) {
        out += t.slice(inicio, i);
        this.i = i + 1;
        return out;
      }
      if (c < 0x20) {
        this.i = i;
        this.erro('caractere de controle');
      }
      if (c === 0x5c) {
        out += t.slice(inicio, i);
        const e = t[i + 1];
        i += 2;
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            const h = t.slice(i, i + 4);
            if (!/^[0-9a-fA-F]{4}$/.test(h)) {
              this.i = i;
              this.erro('escape \\u inválido');
            }
            out += String.fromCharCode(parseInt(h, 16));
            i += 4;
            break;
          }
          default:
            this.i = i;
            this.erro('escape inválido');
        }
        inicio = i;
        continue;
      }
      i++;
    }
  }

  numero(): Json {
    const m = /^-?(?:0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?/.exec(this.t.slice(this.i, this.i + 400));
    if (!m) return this.erro('número inválido');
    const s = m[0];
    this.i += s.length;
    if (m[1] === undefined && m[2] === undefined) {
      const n = Number(s);
      return Number.isSafeInteger(n) ? n : BigInt(s);
    }
    return Number(s);
  }
}

/** Parses JSON text; integers beyond 2^53 come back as BigInt. Throws SyntaxError. */
export function lerJson(texto: string): Json {
  const l = new Leitor(texto);
  const v = l.valor(0);
  l.espacos();
  if (l.i !== texto.length) l.erro('texto após o valor');
  return v;
}

/** Writes JSON text; BigInts become plain digits, undefined members are left out. */
export function escreverJson(v: unknown): string {
  return JSON.stringify(v, (_k, x) => (typeof x === 'bigint' ? { __korvexBig: x.toString() } : x)).replace(
    /\{"__korvexBig":"(-?\d+)"\}/g,
    '$1',
  );
}

/** A number or BigInt as a BigInt (non-integers are truncated). */
export function paraBigInt(n: Inteiro): bigint {
  return typeof n === 'bigint' ? n : BigInt(Math.trunc(n));
}

/** True for a number or BigInt that is a non-negative integer. */
export function ehInteiroNaoNegativo(x: unknown): x is Inteiro {
  return (typeof x === 'bigint' && x >= 0n) || (typeof x === 'number' && Number.isSafeInteger(x) && x >= 0);
}
