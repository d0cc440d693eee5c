// Connects dialogs that know nothing of each other's files: the update flow feeds "sobre"
// and "novidades", and the results table's number picker serves the export dialog's
// "my numbers".
import { fonteParaDialogos } from '../../atualizador';
import { definirFonteAtualizador } from './fonteAtualizador';
import { registrarSeletorDezenas } from './seletorDezenas';
import { Volante } from './Volante';

export function ligarDialogos(): void {
  definirFonteAtualizador(fonteParaDialogos());
  registrarSeletorDezenas(({ v, iniciais, aoFechar, aoConfirmar }) => (
    <Volante
      v={v}
      m={v}
      de={0}
      ate={99}
      iniciais={iniciais}
      titulo="Minhas dezenas"
      instrucao={`Marque ${v} dezenas.`}
      textoLimite=""
      equivalentes
      aoConfirmar={aoConfirmar}
      aoCancelar={aoFechar}
    />
  ));
}
