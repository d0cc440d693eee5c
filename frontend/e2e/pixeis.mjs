// The colours a page paints, read from a screenshot: what a player sees, where the DOM cannot
// tell (sticky columns painted over an outline, a mark covered by a cell).
import { inflateSync } from 'node:zlib';

/** Decodes an 8-bit, non-interlaced RGB or RGBA PNG (what Chromium's screenshots are). */
export function decodificarPng(buf) {
  let pos = 8;
  let largura = 0;
  let altura = 0;
  let canais = 0;
  const dados = [];
  while (pos < buf.length) {
    const n = buf.readUInt32BE(pos);
    const tipo = buf.toString('latin1', pos + 4, pos + 8);
    const corpo = buf.subarray(pos + 8, pos + 8 + n);
    if (tipo === 'IHDR') {
      largura = corpo.readUInt32BE(0);
      altura = corpo.readUInt32BE(4);
      const [bits, cor, , , entrelacado] = corpo.subarray(8, 13);
      if (bits !== 8 || entrelacado !== 0 || (cor !== 2 && cor !== 6)) throw new Error(`PNG fora do esperado: ${bits} bits, cor ${cor}`);
      canais = cor === 6 ? 4 : 3;
    } else if (tipo === 'IDAT') {
      dados.push(corpo);
    }
    pos += 12 + n;
  }
  const bruto = inflateSync(Buffer.concat(dados));
  const passo = largura * canais;
  const px = Buffer.alloc(passo * altura);
  for (let y = 0; y < altura; y++) {
    const filtro = bruto[y * (passo + 1)];
    const linha = bruto.subarray(y * (passo + 1) + 1, (y + 1) * (passo + 1));
    for (let x = 0; x < passo; x++) {
      const a = x >= canais ? px[y * passo + x - canais] : 0;
      const b = y > 0 ? px[(y - 1) * passo + x] : 0;
      const c = x >= canais && y > 0 ? px[(y - 1) * passo + x - canais] : 0;
      let v = linha[x];
      if (filtro === 1) v += a;
      else if (filtro === 2) v += b;
      else if (filtro === 3) v += (a + b) >> 1;
      else if (filtro === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * passo + x] = v & 0xff;
    }
  }
  return { largura, altura, cor: (x, y) => [...px.subarray(y * passo + x * canais, y * passo + x * canais + 3)] };
}

/** The colours of a region of the page, as [r, g, b] by (x, y) within it. */
export async function pixeis(page, clip) {
  return decodificarPng(await page.screenshot({ clip, animations: 'disabled', caret: 'hide' }));
}

/** A CSS colour of the page (a custom property or any colour text) as [r, g, b]. */
export async function corCss(page, cor) {
  return page.evaluate((c) => {
    const el = document.createElement('i');
    el.style.color = c;
    document.body.append(el);
    const m = getComputedStyle(el).color.match(/[\d.]+/g).map(Number);
    el.remove();
    return m.slice(0, 3);
  }, cor);
}

/** Whether two colours are the same within a small difference of rendering. */
export const mesmaCor = (a, b, tolerancia = 12) => a.every((v, i) => Math.abs(v - b[i]) <= tolerancia);
