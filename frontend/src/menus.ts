// Whether a drawn menu is open: while one is, Escape belongs to the menu and the dialog
// beneath it stays. A menu registers itself while it is shown.
let abertos = 0;

export function menuAberto(): boolean {
  return abertos > 0;
}

/** Marks a drawn menu as open; call the returned function when it closes. */
export function registrarMenu(): () => void {
  abertos++;
  let feito = false;
  return () => {
    if (!feito) {
      feito = true;
      abertos--;
    }
  };
}
