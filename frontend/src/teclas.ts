// The name of a pressed key, the same in every engine. WebKitGTK names some presses
// "Unidentified" although it knows the physical key: Shift+Tab arrives as key "Unidentified"
// with code "Tab" (GTK turns it into ISO_Left_Tab), where Chromium says "Tab". Every key
// handler of the page reads the name through `nomeTecla`, so both engines act alike.

/** What `nomeTecla` reads of a press; `code` may be missing in events made by hand. */
export interface PressaoTecla {
  key: string;
  code?: string;
}

/** Physical keys whose code is also the key's name. */
const CODIGOS_NOMEADOS = new Set([
  'Tab',
  'Enter',
  'Escape',
  'Backspace',
  'Insert',
  'Delete',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
]);

/** The key name a physical key stands for, or null when it has no fixed one. */
function nomeDoCodigo(code: string): string | null {
  if (CODIGOS_NOMEADOS.has(code) || /^F([1-9]|1[0-2])$/.test(code)) return code;
  if (code === 'Space') return ' ';
  if (code === 'NumpadEnter') return 'Enter';
  const letra = /^Key([A-Z])$/.exec(code);
  if (letra) return letra[1].toLowerCase();
  const digito = /^Digit([0-9])$/.exec(code);
  return digito ? digito[1] : null;
}

/** The key's name; where the engine could not name it, the name of its physical key. */
export function nomeTecla(e: PressaoTecla): string {
  if (e.key !== 'Unidentified' && e.key !== '') return e.key;
  return nomeDoCodigo(e.code ?? '') ?? e.key;
}
