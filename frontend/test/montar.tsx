// The page's store rendered into the document around the given children, for the
// component tests; `espia` receives the store at every render.
import { render, type ComponentChildren } from 'preact';
import { act } from 'preact/test-utils';
import { StoreProvider, useStore, type Store } from '../src/store/Store';

export async function montar(filhos: ComponentChildren, espia: (loja: Store) => void): Promise<HTMLDivElement> {
  function Espia() {
    espia(useStore());
    return null;
  }
  localStorage.clear();
  const raiz = document.createElement('div');
  document.body.appendChild(raiz);
  await act(() => {
    render(
      <StoreProvider>
        <Espia />
        {filhos}
      </StoreProvider>,
      raiz,
    );
  });
  return raiz;
}

export function desmontar(raiz: HTMLDivElement): void {
  render(null, raiz);
  raiz.remove();
}
