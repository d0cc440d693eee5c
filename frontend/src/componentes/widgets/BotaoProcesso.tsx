// A button with the states idle, busy and done; a click acts only while idle.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { Icone } from '../Icone';

export type EstadoProcesso = 'parado' | 'ocupado' | 'feito';

export function BotaoProcesso({
  estado,
  rotulo,
  rotuloOcupado,
  rotuloFeito,
  aoClicar,
  primario = true,
  desabilitado = false,
  titulo,
}: {
  estado: EstadoProcesso;
  rotulo: ComponentChildren;
  rotuloOcupado?: ComponentChildren;
  rotuloFeito?: ComponentChildren;
  aoClicar: () => void;
  primario?: boolean;
  desabilitado?: boolean;
  titulo?: string;
}) {
  const [giro, setGiro] = useState(false);
  useEffect(() => {
    if (estado !== 'ocupado') {
      setGiro(false);
      return;
    }
    const t = setTimeout(() => setGiro(true), 300);
    return () => clearTimeout(t);
  }, [estado]);

  const classe =
    estado === 'feito'
      ? 'btn btn-feito botao-processo'
      : `btn ${primario ? 'btn-primario' : 'btn-secundario'} botao-processo${estado === 'ocupado' ? ' ocupado' : ''}`;
  return (
    <button
      type="button"
      class={classe}
      title={titulo}
      disabled={desabilitado}
      aria-busy={estado === 'ocupado'}
      onClick={() => {
        if (estado === 'parado' && !desabilitado) aoClicar();
      }}
    >
      {estado === 'feito' && <Icone nome="check" />}
      {estado === 'ocupado' && giro && <span class="spinner" aria-hidden="true" />}
      <span>{estado === 'ocupado' ? (rotuloOcupado ?? rotulo) : estado === 'feito' ? (rotuloFeito ?? rotulo) : rotulo}</span>
    </button>
  );
}
