// Line icons: one path each in a 24 x 24 box, stroked in the current colour with round caps
// and joins. Drawn here for this program; each name keeps its role across the page.
export const CAMINHOS_ICONE = {
  // Runs
  play: 'M7 4.5v15l12-7.5z',
  flame: 'M12 21a6 6 0 0 0 6-6c0-4-3-6-4-10c-1.5 2-2 3.5-2 5c-1-1-2-1.5-2.5-3C7.5 9 6 11.5 6 15a6 6 0 0 0 6 6zM12 21a2.5 2.5 0 0 1-2.5-2.5c0-2 2.5-3.5 2.5-5c0 1.5 2.5 3 2.5 5A2.5 2.5 0 0 1 12 21z',
  stop: 'M6 6h12v12H6z',
  cont: 'M5 5v14M9 5v14l10-7z',
  // Wheel
  table: 'M4 5h16v14H4zM4 9.5h16M4 14.3h16M9.5 9.5V19',
  hits: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM12 11.7v.6',
  exp: 'M12 15V3.5M7.5 8L12 3.5L16.5 8M5 13v7h14v-7',
  mark: 'M6.5 3.5h11v17L12 16l-5.5 4.5z',
  rest: 'M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4.5 3.5v4h4M12 8v4.5l3 2',
  clear: 'M4 7h16M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13M10.3 11v5.5M13.7 11v5.5',
  // Setup
  par: 'M4 7h9M17 7h3M4 17h3M11 17h9M15 5v4M9 15v4M4 12h16',
  swap: 'M4 8h14M14.5 4.5L18 8l-3.5 3.5M20 16H6M9.5 12.5L6 16l3.5 3.5',
  opt: 'M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8',
  keys: 'M3 6.5h18v11H3zM6.5 10h1M10 10h1M13.5 10h1M17 10h.5M6.5 13.8h.5M9 13.8h6M17 13.8h.5',
  info: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM12 11v5.5M12 7.8v.3',
  // States
  alert: 'M12 3.5l9.5 16.5h-19zM12 10v4.5M12 17.2v.3',
  check: 'M5 12.5l4.5 4.5L19 7',
  // Editing
  copy: 'M9 9h11v11H9zM15 9V4H4v11h5',
  search: 'M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13zM15.3 15.3L20 20',
  cut: 'M6.5 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM17.5 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM8.5 16L18 3.5M15.5 16L6 3.5',
  paste: 'M9 4.5H5.5v16h13v-16H15M9 3h6v3H9zM9 11h6M9 15h4',
  undo: 'M9 5L4.5 9.5L9 14M4.5 9.5H15a5 5 0 0 1 0 10h-3',
  redo: 'M15 5l4.5 4.5L15 14M19.5 9.5H9a5 5 0 0 0 0 10h3',
  selAll: 'M4 4h3M10.5 4h3M17 4h3v3M20 10.5v3M20 17v3h-3M13.5 20h-3M7 20H4v-3M4 13.5v-3M4 7V4M8.5 8.5h7v7h-7z',
  folder: 'M3.5 6V19h17V8.5h-8.5L10 6z',
  // Chevrons and small marks
  chevR: 'M9.5 6l6 6l-6 6',
  chevL: 'M14.5 6l-6 6l6 6',
  chevU: 'M6 14.5l6-6l6 6',
  chevD: 'M6 9.5l6 6l6-6',
  x: 'M6 6l12 12M18 6L6 18',
  plus: 'M12 5v14M5 12h14',
  pencil: 'M4.5 19.5l1-4.5L15.5 5l3.5 3.5l-10 10zM13 7.5l3.5 3.5',
  volante: 'M4 3.5h16v17H4zM7.5 7.5h1M11.5 7.5h1M15.5 7.5h1M7.5 11.5h1M11.5 11.5h1M15.5 11.5h1M7.5 15.5h1M11.5 15.5h1M15.5 15.5h1',
  bars: 'M5 20V12M10 20V5M15 20V9M20 20V14M3 20.5h18',
  sun: 'M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4',
  moon: 'M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z',
  // Window buttons (drawn thinner by their own rule)
  minimizar: 'M6 12h12',
  maximizar: 'M6 6h12v12H6z',
  restaurar: 'M6 9h9v9H6zM9 9V6h9v9h-3',
} as const;

export type NomeIcone = keyof typeof CAMINHOS_ICONE;

export function Icone({ nome, tamanho = 16, class: classe }: { nome: NomeIcone; tamanho?: number; class?: string }) {
  return (
    <svg
      class={classe ? `icone ${classe}` : 'icone'}
      width={tamanho}
      height={tamanho}
      viewBox="0 0 24 24"
      aria-hidden="true"
    >
      <path d={CAMINHOS_ICONE[nome]} />
    </svg>
  );
}
