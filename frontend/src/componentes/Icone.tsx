// Line icons: one path each in a 24 x 24 box, stroked in the current colour with round caps
// and joins, 1.5 wide, 16 pixels unless a screen says otherwise.
export const CAMINHOS_ICONE = {
  play: 'M7 4.5v15l12-7.5z',
  flame: 'M12 21a6 6 0 0 0 6-6c0-4-3-6-4-10c-2 2-3 4-3 6c-1-1-1.5-2-1.5-3C7 10 6 12.5 6 15a6 6 0 0 0 6 6z',
  stop: 'M6 6h12v12H6z',
  cont: 'M5 4.5v15M9 4.5v15l11-7.5z',
  table: 'M4 5h16v14H4zM4 10h16M4 14.5h16M10 5v14',
  hits: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM12 7.5a4.5 4.5 0 1 0 0 9a4.5 4.5 0 1 0 0-9zM12 11.5v1',
  exp: 'M12 15V3.5M7.5 8L12 3.5L16.5 8M5 13v7h14v-7',
  mark: 'M6 3.5h12v17l-6-4.5l-6 4.5z',
  rest: 'M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4.5 4v4.5H9',
  clear: 'M5 7h14M10 7V4.5h4V7M6.5 7l1 13h9l1-13M10 11v5.5M14 11v5.5',
  par: 'M4 7h9M17 7h3M4 17h3M11 17h9M15 4.5v5M9 14.5v5',
  swap: 'M4 8h14M14.5 4.5L18 8l-3.5 3.5M20 16H6M9.5 12.5L6 16l3.5 3.5',
  opt: 'M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8',
  keys: 'M3 6.5h18v11H3zM6.5 10h1M10 10h1M13.5 10h1M17 10h.5M7.5 14h9',
  info: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM12 11v5.5M12 7.8v.3',
  alert: 'M12 3.5l9.5 16.5h-19zM12 10v4.5M12 17.2v.3',
  check: 'M5 12.5l4.5 4.5L19 7',
  copy: 'M9 9h11v11H9zM15 9V4H4v11h5',
  search: 'M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13zM15.2 15.2L20 20',
  cut: 'M6.5 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM17.5 15a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM8.7 16L18 3.5M15.3 16L6 3.5',
  paste: 'M8 4.5H5v16h14v-16h-3M8.5 3h7v3h-7z',
  undo: 'M9 14L4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11',
  redo: 'M15 14l5-5l-5-5M20 9H9.5a5.5 5.5 0 0 0 0 11H13',
  selAll: 'M4 4h3M10 4h4M17 4h3v3M20 10v4M20 17v3h-3M14 20h-4M7 20H4v-3M4 14v-4M4 7V4M8.5 8.5h7v7h-7z',
  folder: 'M3 6.5V19h18V8.5h-9L10 5.5H3z',
  chevR: 'M9.5 6l6 6l-6 6',
  chevL: 'M14.5 6l-6 6l6 6',
  chevU: 'M6 14.5l6-6l6 6',
  chevD: 'M6 9.5l6 6l6-6',
  x: 'M6 6l12 12M18 6L6 18',
  plus: 'M12 5v14M5 12h14',
  pencil: 'M4 20l1-4.5L16 4.5l3.5 3.5L8.5 19zM13.5 7l3.5 3.5',
  volante: 'M4 3.5h16v17H4zM8 7.5h1M11.5 7.5h1M15 7.5h1M8 11h1M11.5 11h1M15 11h1M8 14.5h1M11.5 14.5h1M15 14.5h1M8 18h8',
  bars: 'M5 20V11M10 20V5M15 20v-7M20 20V8M3 20.5h18',
  sun: 'M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4',
  moon: 'M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z',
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
