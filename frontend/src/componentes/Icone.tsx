// Line icons: one path each in a 24 x 24 box, stroked in the current colour.
export const CAMINHOS_ICONE = {
  x: 'M6 6l12 12M18 6L6 18',
  check: 'M5 12.5l4.5 4.5L19 7',
  alert: 'M12 3.5l9.5 16.5h-19zM12 10v4.5M12 17.2v.3',
  plus: 'M12 5v14M5 12h14',
  sun: 'M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4',
  moon: 'M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z',
  info: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18zM12 11v5.5M12 7.8v.3',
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
