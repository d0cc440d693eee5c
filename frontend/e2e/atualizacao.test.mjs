// Journeys of the update flow in the page against a loopback HTTPS update server with a test
// signing key (build/tests/update/korvex-test-update-server), and with no server at all.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, test } from 'node:test';

import {
  answeredAndSettled,
  holdCommands,
  journey,
  launchBrowser,
  loadPage,
  repoRoot,
  screenshotBothThemes,
  waitUntil,
  watchCommands,
} from './harness.mjs';

const serverBinary = join(repoRoot, 'build', 'tests', 'update', 'korvex-test-update-server');

const tela = screenshotBothThemes;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** Starts an update server; its settings line and a stop. */
async function servidor(args = []) {
  const child = spawn(serverBinary, ['--current', '1.3.1', '--offer', '1.4.0', ...args], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const linha = await new Promise((ok, falha) => {
    const t = setTimeout(() => falha(new Error('update server did not start')), 15_000);
    createInterface({ input: child.stdout }).once('line', (l) => {
      clearTimeout(t);
      ok(l);
    });
    child.once('exit', (c) => falha(new Error(`update server ended (${c})`)));
  });
  return { ...JSON.parse(linha), stop: () => child.stdin.end() };
}

function argsDoHost(s, alvo) {
  return [
    '--update-endpoint', s.endpoint,
    '--update-key', s.public_key,
    '--update-ca', s.ca_file,
    '--update-version', '1.3.1',
    '--update-install-target', alvo,
  ];
}

/** A fake clock that runs on its own; the 30-second wait before the first check is skipped. */
async function carregarComRelogio(page, host) {
  await page.clock.install();
  await loadPage(page, host);
  await waitUntil(() => page.locator('.barra-status .led').count(), 'the status line');
}

async function pularParaABusca(page) {
  await page.clock.fastForward('00:31');
}

/** Collects the host's "update-progress" events in the page. */
async function ouvirProgresso(page, host) {
  await page.evaluate((token) => {
    window.__progresso = [];
    const es = new EventSource(`/events?token=${token}`);
    es.addEventListener('update-progress', (e) => window.__progresso.push(JSON.parse(e.data)));
  }, host.token);
}

test('update found, notes, download progress, install warned about a run in another tab, then installed', async () => {
  const s = await servidor();
  const alvo = join(tmpdir(), `korvex-instalado-${process.pid}`);
  writeFileSync(alvo, '#!/bin/sh\nexit 0\n');
  chmodSync(alvo, 0o755);
  try {
    await journey(
      browser,
      'atualizacao',
      { hostArgs: argsDoHost(s, alvo), storage: { 'korvex.ultimaVersao': '1.2.9' } },
      async ({ host, page, errors }) => {
        await carregarComRelogio(page, host);
        await ouvirProgresso(page, host);
        // Updated from 1.2.9: the notes of the running version come up, once.
        const novidades = page.locator('[data-dialogo="novidades"]');
        await novidades.waitFor({ timeout: 20_000 });
        assert.equal(await novidades.locator('.janela-titulo h2').textContent(), 'Novidades da versão 1.3.1');
        assert.deepEqual(await novidades.locator('li').allTextContents(), ['Notas da 1.3.1']);
        await tela(page, 'novidades');
        await novidades.getByRole('button', { name: 'OK' }).click();
        await novidades.waitFor({ state: 'detached' });
        await pularParaABusca(page);
        const pilula = page.getByRole('button', { name: 'Atualização pronta' });
        await pilula.waitFor({ timeout: 20_000 });
        assert.equal(await pilula.getAttribute('title'), 'Korvex 1.4.0 baixado');
        const progresso = await page.evaluate(() => window.__progresso);
        assert.ok(progresso.length > 1, JSON.stringify(progresso));
        const ultimo = progresso[progresso.length - 1];
        assert.equal(ultimo.done, ultimo.total);
        assert.equal(ultimo.total, s.package_size);

        // Another tab computing: the install says so first, and "Depois" cancels it.
        const outra = await host.command('nova_aba', { base: null });
        await host.command('set_params', { aba: outra, p: { v: 30, k: 6, t: 4, m: 5 } });
        await host.command('set_options', { aba: outra, o: { auto_stop: false, time_limit_secs: 600, warn_clear: true, seed: 1 } });
        await host.command('start', { aba: outra, mode: 'Full' });
        await pilula.click();
        const at = page.locator('[data-dialogo="atualizar"]');
        await at.waitFor();
        assert.equal(await at.locator('.janela-titulo h2').textContent(), 'Korvex 1.4.0');
        assert.deepEqual(await at.locator('.at-notas li').allTextContents(), [
          'Conferência mais rápida',
          'Exportação com minhas dezenas',
        ]);
        await tela(page, 'atualizar');
        await at.getByRole('button', { name: 'Reiniciar e atualizar' }).click();
        await at.locator('.caixa-erro', { hasText: '1 outra aba ainda está calculando' }).waitFor();
        await tela(page, 'atualizar-aviso');
        await at.getByRole('button', { name: 'Depois' }).click();
        await at.waitFor({ state: 'detached' });
        assert.equal(readFileSync(alvo, 'utf8'), '#!/bin/sh\nexit 0\n');

        // Run stopped: the install goes through, replaces the file and ends the program. A
        // close asked for while it is on its way waits for it, and the dialog says so.
        await host.command('stop', { aba: outra });
        await waitUntil(async () => !(await host.command('snapshot', { aba: outra })).running, 'the stop', 20_000);
        const instalacao = await holdCommands(page, ['update_install']);
        await pilula.click();
        await at.waitFor();
        await at.getByRole('button', { name: 'Reiniciar e atualizar' }).click();
        await waitUntil(() => instalacao.held(), 'the install on its way');
        await host.requestClose();
        await at.locator('.caixa-info', { hasText: 'O Korvex fecha assim que a instalação terminar.' }).waitFor();
        await tela(page, 'atualizar-saindo');
        assert.equal((await host.state()).window_ops.filter((o) => o.op === 'shell.window.destroy').length, 0);
        instalacao.release();
        assert.equal(await host.waitExit(20_000), 0);
        assert.ok(readFileSync(alvo).equals(readFileSync(s.package_file)), 'the installed file is the package');
        assert.deepEqual(errors.filter((e) => e.startsWith('pageerror')), []);
      },
    );
  } finally {
    s.stop();
  }
});

test('a package with a bad signature is refused and no install is offered', async () => {
  const s = await servidor(['--bad-signature']);
  try {
    await journey(browser, 'atualizacao-assinatura', { hostArgs: argsDoHost(s, '') }, async ({ host, page }) => {
      const commands = watchCommands(page);
      await carregarComRelogio(page, host);
      await pularParaABusca(page);
      // The download is where the signature fails: once its answer is in, nothing is offered.
      await answeredAndSettled(page, commands, 'update_download');
      assert.equal(await page.getByRole('button', { name: 'Atualização pronta' }).count(), 0);
      await assert.rejects(host.command('update_install'), /ainda não foi baixada/);
    });
  } finally {
    s.stop();
  }
});

test('with no update server at all, the automatic check fails quietly', async () => {
  const args = ['--update-endpoint', 'https://127.0.0.1:1/v1/update/{{target}}/{{arch}}/{{current_version}}'];
  await journey(browser, 'atualizacao-sem-servidor', { hostArgs: args, storage: { 'korvex.ultimaVersao': '1.0.0' } }, async ({ host, page }) => {
    const commands = watchCommands(page);
    await carregarComRelogio(page, host);
    await pularParaABusca(page);
    await answeredAndSettled(page, commands, 'update_check');
    assert.equal(await page.getByRole('button', { name: 'Atualização pronta' }).count(), 0);
    assert.equal(await page.locator('.caixa-erro').count(), 0);
    assert.equal(await page.locator('[data-dialogo]').count(), 0);
  });
});
