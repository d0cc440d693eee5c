// Dialog id -> the component that draws it. Each dialog is one file in this folder and
// renders a <Janela>. An id without a component here is drawn as nothing.
import type { ComponentType } from 'preact';
import type { DialogoId } from '../../store/estado';
import { DialogoAcertos } from './DialogoAcertos';
import { DialogoAtualizar } from './DialogoAtualizar';
import { DialogoErroGravar } from './DialogoErroGravar';
import { DialogoExportar } from './DialogoExportar';
import { DialogoFecharAba } from './DialogoFecharAba';
import { DialogoImportar } from './DialogoImportar';
import { DialogoLimpar } from './DialogoLimpar';
import { DialogoNovidades } from './DialogoNovidades';
import { DialogoOpcoes } from './DialogoOpcoes';
import { DialogoParametros } from './DialogoParametros';
import { DialogoParando } from './DialogoParando';
import { DialogoSaindo } from './DialogoSaindo';
import { DialogoSair } from './DialogoSair';
import { DialogoSobre } from './DialogoSobre';
import { DialogoTabela } from './DialogoTabela';
import { DialogoTeclas } from './DialogoTeclas';

export const DIALOGOS: Partial<Record<DialogoId, ComponentType>> = {
  parametros: DialogoParametros,
  opcoes: DialogoOpcoes,
  limpar: DialogoLimpar,
  sair: DialogoSair,
  saindo: DialogoSaindo,
  parando: DialogoParando,
  teclas: DialogoTeclas,
  sobre: DialogoSobre,
  erroGravar: DialogoErroGravar,
  novidades: DialogoNovidades,
  fecharAba: DialogoFecharAba,
  tabela: DialogoTabela,
  exportar: DialogoExportar,
  importar: DialogoImportar,
  acertos: DialogoAcertos,
  atualizar: DialogoAtualizar,
};
