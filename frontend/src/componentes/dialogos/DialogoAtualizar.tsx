// Installing a downloaded update: its notes, what the install ends, and the restart.
import { useState } from 'preact/hooks';
import { atualizador, avisoOutrasAbas, useAtualizador } from '../../atualizador';
import { fmtContagem } from '../../formato';
import { useStore } from '../../store/Store';
import { BotaoProcesso } from '../widgets/BotaoProcesso';
import { CaixaErro, CaixaInfo } from '../widgets/Caixas';
import { Janela } from './Janela';

export function DialogoAtualizar() {
  const { s, d, atualizarResumo } = useStore();
  const a = useAtualizador();
  // The warning about runs in other tabs, once the user asked to install and before it goes.
  const [aviso, setAviso] = useState<string | null>(null);
  const instalando = a.fase === 'instalando';
  const rodando = s.snap?.running ?? false;
  const jogos = s.snap?.wheel_len ?? 0;
  const pode = !rodando && (a.fase === 'pronta' || a.fase === 'erro');

  const instalar = async () => {
    if (!pode) return;
    if (aviso === null) {
      const resumo = await atualizarResumo().catch(() => s.resumo);
      const texto = avisoOutrasAbas(resumo, s.ativa);
      if (texto !== null) {
        setAviso(texto);
        return;
      }
    }
    setAviso(null);
    await atualizador.instalarAtualizacao();
  };

  return (
    <Janela
      titulo={`Korvex ${a.versao}`}
      largura={460}
      fechavel={!instalando}
      rodape={
        <>
          <button type="button" class="btn btn-secundario" disabled={instalando} onClick={() => d({ tipo: 'fechar' })}>
            Depois
          </button>
          <BotaoProcesso
            estado={instalando ? 'ocupado' : 'parado'}
            rotulo={aviso !== null ? 'Atualizar mesmo assim' : 'Reiniciar e atualizar'}
            rotuloOcupado="Atualizando…"
            desabilitado={!pode && !instalando}
            aoClicar={() => void instalar()}
          />
        </>
      }
    >
      <h3 class="at-titulo">Atualização pronta para instalar</h3>
      {a.notas.length > 0 && (
        <div>
          <p class="at-rotulo">O que há de novo</p>
          <ul class="at-notas">
            {a.notas.map((n, i) => (
              <li key={i}>{n}</li>
            ))}
          </ul>
        </div>
      )}
      {rodando ? (
        <CaixaInfo>Pare o cálculo primeiro (F5).</CaixaInfo>
      ) : (
        Number(jogos) > 0 && (
          <p class="at-dica">
            O fechamento atual ({fmtContagem(jogos, 'jogo', 'jogos')}) será descartado. Exporte antes se quiser guardá-lo.
          </p>
        )
      )}
      <p class="at-dica">O Korvex fecha, instala a versão nova e abre de novo sozinho.</p>
      {instalando && a.saidaAguardando && (
        <CaixaInfo>O Korvex fecha assim que a instalação terminar.</CaixaInfo>
      )}
      {aviso !== null && <CaixaErro>{aviso}</CaixaErro>}
      {a.fase === 'erro' && <CaixaErro>Não foi possível atualizar: {a.erro}</CaixaErro>}
    </Janela>
  );
}
