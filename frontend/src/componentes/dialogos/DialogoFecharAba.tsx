// Confirms closing tabs that run or hold a wheel not exported.
import { fmtNumero } from '../../formato';
import { useStore } from '../../store/Store';
import { Janela } from './Janela';
import { textoFecharAbas } from './confirmacoes';

export function DialogoFecharAba() {
  const { s, d, fecharAbas } = useStore();
  const ids = (s.fecharAba ?? []).filter((id) => s.abas.some((a) => a.id === id));
  const t = textoFecharAbas(
    ids.map((id) => ({ nome: s.abas.find((a) => a.id === id)!.nome, resumo: s.resumo.find((r) => r.aba === id) })),
    fmtNumero,
  );
  if (!t) return null;
  return (
    <Janela
      titulo={t.titulo}
      largura={400}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" data-autofoco onClick={() => d({ tipo: 'fechar' })}>
            Cancelar
          </button>
          <button type="button" class="btn btn-primario" onClick={() => void fecharAbas(ids, true)}>
            {t.botao}
          </button>
        </>
      }
    >
      <p class="conf-pergunta">{t.pergunta}</p>
      {t.linhas.map((l) => (
        <p class="conf-detalhe" key={l}>
          {l}
        </p>
      ))}
    </Janela>
  );
}
