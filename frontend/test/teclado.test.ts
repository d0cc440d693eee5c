import { describe, expect, test } from 'vitest';
import { abaVizinha, acaoDoCombo, acoes, comboDe, decidirTecla, habilitada, sugerida, type IdAcao } from '../src/acoes';
import { teclaBloqueada } from '../src/dom';
import { nomeTecla } from '../src/teclas';
import { snap } from './fixtures';

const tecla = (key: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean; repeat?: boolean } = {}) => ({
  key,
  ctrlKey: !!mods.ctrl,
  altKey: !!mods.alt,
  shiftKey: !!mods.shift,
  repeat: !!mods.repeat,
});

describe('comboDe e o mapa de teclas', () => {
  test.each([
    [tecla('t', { ctrl: true }), 'Ctrl+t', 'new_tab'],
    [tecla('O', { ctrl: true }), 'Ctrl+o', 'import_matrix'],
    [tecla('F9'), 'F9', 'run_rule'],
    [tecla('F8'), 'F8', 'run_full'],
    [tecla('F5'), 'F5', 'stop'],
    [tecla('F6'), 'F6', 'continue_run'],
    [tecla('Tab'), 'Tab', 'table'],
    [tecla('Tab', { shift: true }), 'Shift+Tab', 'hits'],
    [tecla('F2'), 'F2', 'export'],
    [tecla('m', { alt: true }), 'Alt+m', 'mark'],
    [tecla('t', { alt: true }), 'Alt+t', 'restore'],
    [tecla('l', { alt: true }), 'Alt+l', 'clear'],
    [tecla('Insert'), 'Insert', 'params'],
    [tecla('Insert', { shift: true }), 'Shift+Insert', 'swap_params'],
    [tecla('F1'), 'F1', 'keys'],
    [tecla('w', { ctrl: true }), 'Ctrl+w', 'close_tab'],
    [tecla('Tab', { ctrl: true }), 'Ctrl+Tab', 'next_tab'],
    [tecla('Tab', { ctrl: true, shift: true }), 'Ctrl+Shift+Tab', 'prev_tab'],
    [tecla('X', { alt: true }), 'Alt+x', 'exit'],
    [tecla('t', { ctrl: true, alt: true }), 'Ctrl+Alt+t', null],
    [tecla('F7'), 'F7', null],
    [tecla('a'), 'a', null],
  ])('%o -> %s', (e, combo, id) => {
    expect(comboDe(e)).toBe(combo);
    expect(acaoDoCombo(combo)?.id ?? null).toBe(id);
  });

  test('a tabela tem as 21 ações na ordem, e cada combinação é de uma só', () => {
    expect(acoes.map((a) => a.id).join(' ')).toBe(
      'new_tab import_matrix run_rule run_full stop continue_run table hits export mark restore clear params swap_params options keys about close_tab next_tab prev_tab exit',
    );
    const combos = acoes.filter((a) => a.combo).map((a) => a.combo);
    expect(new Set(combos).size).toBe(combos.length);
    expect(acoes.filter((a) => !a.combo).map((a) => a.id)).toEqual(['options', 'about']);
  });
});

// The same press as each engine reports it: Chromium names the key, WebKitGTK may leave it
// "Unidentified" with the physical key in `code` (Shift+Tab arrives as ISO_Left_Tab).
describe('as duas formas de uma tecla dão a mesma ação', () => {
  const forma = (key: string, code: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean } = {}) => ({
    ...tecla(key, mods),
    code,
  });
  const tudo = snap().enabled;
  const pronto = snap({ wheel_len: 21, enabled: Object.fromEntries(Object.keys(tudo).map((k) => [k, true])) as typeof tudo });
  test.each<[string, ReturnType<typeof forma>, ReturnType<typeof forma>, IdAcao]>([
    ['Shift+Tab', forma('Tab', 'Tab', { shift: true }), forma('Unidentified', 'Tab', { shift: true }), 'hits'],
    ['Ctrl+Shift+Tab', forma('Tab', 'Tab', { ctrl: true, shift: true }), forma('Unidentified', 'Tab', { ctrl: true, shift: true }), 'prev_tab'],
    ['Ctrl+Tab', forma('Tab', 'Tab', { ctrl: true }), forma('Unidentified', 'Tab', { ctrl: true }), 'next_tab'],
    ['Tab', forma('Tab', 'Tab'), forma('Unidentified', 'Tab'), 'table'],
    ['Shift+Insert', forma('Insert', 'Insert', { shift: true }), forma('Unidentified', 'Insert', { shift: true }), 'swap_params'],
    ['Alt+M', forma('m', 'KeyM', { alt: true }), forma('Unidentified', 'KeyM', { alt: true }), 'mark'],
    ['Ctrl+W', forma('w', 'KeyW', { ctrl: true }), forma('Unidentified', 'KeyW', { ctrl: true }), 'close_tab'],
    ['F8', forma('F8', 'F8'), forma('Unidentified', 'F8'), 'run_full'],
  ])('%s', (_n, chromium, webkit, id) => {
    expect(comboDe(webkit)).toBe(comboDe(chromium));
    for (const e of [chromium, webkit]) expect(decidirTecla({ ...e, repeat: false }, false, pronto)).toMatchObject({ prevenir: true, executar: { id } });
  });

  test('com um diálogo aberto, F5 nas duas formas para o cálculo', () => {
    const rodando = snap({ running: true, enabled: { ...snap().enabled, stop: true } });
    for (const key of ['F5', 'Unidentified']) expect(decidirTecla({ ...tecla(key), code: 'F5' }, true, rodando).executar?.id).toBe('stop');
  });

  test.each([
    ['Unidentified', 'Tab', 'Tab'],
    ['Unidentified', 'KeyG', 'g'],
    ['Unidentified', 'Digit7', '7'],
    ['Unidentified', 'Space', ' '],
    ['Unidentified', 'NumpadEnter', 'Enter'],
    ['Unidentified', 'F12', 'F12'],
    ['Unidentified', 'ArrowLeft', 'ArrowLeft'],
    ['Unidentified', 'IntlRo', 'Unidentified'],
    ['Unidentified', '', 'Unidentified'],
    // A named key keeps its name: on another layout the physical key says nothing.
    ['a', 'KeyQ', 'a'],
    ['Tab', 'Tab', 'Tab'],
  ])('nomeTecla key %s code %s -> %s', (key, code, nome) => {
    expect(nomeTecla({ key, code })).toBe(nome);
  });

  test('os atalhos do navegador ficam bloqueados nas duas formas', () => {
    expect(teclaBloqueada({ key: 'r', code: 'KeyR', ctrlKey: true, altKey: false })).toBe(true);
    expect(teclaBloqueada({ key: 'Unidentified', code: 'KeyR', ctrlKey: true, altKey: false })).toBe(true);
    expect(teclaBloqueada({ key: 'Unidentified', code: 'KeyR', ctrlKey: true, altKey: true })).toBe(false);
  });
});

describe('habilitada contra estados do snapshot', () => {
  const nunca = snap();
  const rodando = snap({
    running: true,
    phase: 'Reduzindo',
    enabled: { ...nunca.enabled, run_rule: false, run_full: false, stop: true, params: false, options: false, table: false },
  });
  const pronto = snap({
    wheel_len: 21,
    enabled: { ...nunca.enabled, continue_run: true, hits: true, export: true, mark: true, clear: true, swap_params: false },
  });
  const semChave = { ...snap(), enabled: {} as never };
  test.each<[string, IdAcao, ReturnType<typeof snap> | null, boolean]>([
    ['sem snapshot nada está habilitado', 'new_tab', null, false],
    ['sem snapshot nem sair', 'exit', null, false],
    ['nunca rodou: F9', 'run_rule', nunca, true],
    ['nunca rodou: parar não', 'stop', nunca, false],
    ['nunca rodou: continuar não', 'continue_run', nunca, false],
    ['rodando: parar', 'stop', rodando, true],
    ['rodando: F9 não', 'run_rule', rodando, false],
    ['rodando: parâmetros não', 'params', rodando, false],
    ['rodando: novo jogo sim (fora de enabled)', 'new_tab', rodando, true],
    ['rodando: teclas e sobre sim', 'about', rodando, true],
    ['com fechamento: exportar', 'export', pronto, true],
    ['com fechamento: marcar', 'mark', pronto, true],
    ['com fechamento: restaurar não', 'restore', pronto, false],
    ['id ausente de enabled conta como habilitado', 'run_rule', semChave, true],
  ])('%s', (_n, id, sn, esperado) => {
    expect(habilitada(id, sn)).toBe(esperado);
  });

  test.each([
    ['Stop', 'stop'],
    ['RunFull', 'run_full'],
    ['None', null],
  ] as const)('sugestão %s -> %s', (s, id) => {
    expect(sugerida(snap({ suggested: s }))).toBe(id);
  });
});

describe('decidirTecla', () => {
  const parado = snap();
  const rodando = snap({ running: true, enabled: { ...parado.enabled, run_rule: false, stop: true } });
  test.each<[string, ReturnType<typeof tecla>, boolean, ReturnType<typeof snap>, boolean, IdAcao | null]>([
    ['F9 sem diálogo roda', tecla('F9'), false, parado, true, 'run_rule'],
    ['F9 com diálogo: só previne', tecla('F9'), true, parado, true, null],
    ['Tab com diálogo: nem previne (o diálogo move o foco)', tecla('Tab'), true, parado, false, null],
    ['Ctrl+T com diálogo: nada', tecla('t', { ctrl: true }), true, parado, false, null],
    ['Alt+X com diálogo: nada', tecla('x', { alt: true }), true, parado, false, null],
    ['F5 com diálogo e rodando: para', tecla('F5'), true, rodando, true, 'stop'],
    ['F5 com diálogo e parado: só previne', tecla('F5'), true, parado, true, null],
    ['F5 parado sem diálogo: previne e não roda', tecla('F5'), false, parado, true, null],
    ['F7 e F10 sempre prevenidos', tecla('F10'), false, parado, true, null],
    ['F3 sempre prevenido, com diálogo também', tecla('F3'), true, parado, true, null],
    ['F12 não é nosso', tecla('F12'), false, parado, false, null],
    ['F9 repetido (segurado) não roda de novo', tecla('F9', { repeat: true }), false, parado, true, null],
    ['F8 repetido não roda de novo', tecla('F8', { repeat: true }), false, parado, true, null],
    ['Ctrl+Tab repetido continua trocando de aba', tecla('Tab', { ctrl: true, repeat: true }), false, parado, true, 'next_tab'],
    ['Tab sem diálogo abre a tabela', tecla('Tab'), false, parado, true, 'table'],
    ['Shift+Tab sem diálogo abre acertos se habilitado (não está)', tecla('Tab', { shift: true }), false, parado, true, null],
    ['letra solta passa', tecla('a'), false, parado, false, null],
  ])('%s', (_n, e, dialogo, sn, prevenir, id) => {
    const r = decidirTecla(e, dialogo, sn);
    expect(r.prevenir).toBe(prevenir);
    expect(r.executar?.id ?? null).toBe(id);
  });
});

describe('abaVizinha', () => {
  test.each<[number[], number, 1 | -1, number | null]>([
    [[1], 1, 1, null],
    [[1], 1, -1, null],
    [[4, 7, 9], 4, 1, 7],
    [[4, 7, 9], 9, 1, 4],
    [[4, 7, 9], 4, -1, 9],
    [[4, 7, 9], 7, -1, 4],
    [[], 0, 1, null],
  ])('%o na %i passo %i -> %s', (ids, ativa, passo, esperado) => {
    expect(abaVizinha(ids, ativa, passo)).toBe(esperado);
  });
});
