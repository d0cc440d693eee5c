// The window's edges: resizing handles (the window has no system frame) and, off Windows,
// the 1-pixel frame line. Both are hidden while the window is maximized.
import { shell, type Borda } from '../bridge';

const BORDAS: Borda[] = ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'];

export function BordasJanela() {
  return (
    <>
      <div class="moldura-janela" aria-hidden="true" />
      {BORDAS.map((b) => (
        <div
          key={b}
          class={`borda-janela borda-${b}`}
          aria-hidden="true"
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            e.preventDefault();
            void shell.redimensionar(b).catch(() => {});
          }}
        />
      ))}
    </>
  );
}
