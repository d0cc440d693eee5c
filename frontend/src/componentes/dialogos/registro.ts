// Dialog id -> the component that draws it. Each dialog is one file in this folder and
// renders a <Janela>. An id without a component here is drawn as nothing.
import type { ComponentType } from 'preact';
import type { DialogoId } from '../../store/estado';
import { DialogoAcertos } from './DialogoAcertos';
import { DialogoAtualizar } from './DialogoAtualizar';
import { DialogoExportar } from './DialogoExportar';
import { DialogoImportar } from './DialogoImportar';

export const DIALOGOS: Partial<Record<DialogoId, ComponentType>> = {
  // parametros: DialogoParametros,   (parameter, option and confirmation dialogs)
  // opcoes, limpar, sair, saindo, parando, teclas, sobre, erroGravar, novidades, fecharAba
  // tabela: DialogoTabela,           (results table)
  exportar: DialogoExportar,
  importar: DialogoImportar,
  acertos: DialogoAcertos,
  atualizar: DialogoAtualizar,
};
