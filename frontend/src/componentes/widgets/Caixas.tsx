// Message boxes: error (alert icon), success (check mark) and information. Their text is
// always rendered as text, never as markup.
import type { ComponentChildren } from 'preact';
import { Icone } from '../Icone';

export function CaixaErro({ children }: { children: ComponentChildren }) {
  return (
    <div class="caixa-erro" role="alert">
      <Icone nome="alert" />
      <span>{children}</span>
    </div>
  );
}

export function CaixaSucesso({ children }: { children: ComponentChildren }) {
  return (
    <div class="caixa-ok" role="status">
      <Icone nome="check" />
      <span>{children}</span>
    </div>
  );
}

export function CaixaInfo({ children }: { children: ComponentChildren }) {
  return (
    <div class="caixa-info">
      <span>{children}</span>
    </div>
  );
}
