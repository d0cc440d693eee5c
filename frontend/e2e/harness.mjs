// The journeys' harness: a fresh test host per journey (its own temporary HOME), Debian's
// Chromium driven by playwright-core, every request outside the host refused, and the
// host's test endpoints (what the page asked of the desktop shell).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const screenshotDir = join(repoRoot, 'build', 'screenshots');
const hostBinary =
  process.env.KORVEX_TESTHOST ?? join(repoRoot, 'build', 'tests', 'host', 'korvex-testhost');
const chromiumBinary = process.env.KORVEX_CHROMIUM ?? '/usr/bin/chromium';

const STARTUP_LIMIT_MS = 15_000;

/** The saved record's web-storage key, and the version key beside it. */
export const RECORD_KEY = 'korvex.v2';
export const VERSION_KEY = 'korvex.ultimaVersao';

/**
 * Starts a test host with a HOME of its own and waits for its address.
 * @returns {Promise<Host>}
 */
export async function startHost(extraArgs = []) {
  const home = mkdtempSync(join(tmpdir(), 'korvex-journey-'));
  const documents = join(home, 'Documentos');
  mkdirSync(documents);
  const child = spawn(hostBinary, ['--documents', documents, '--log', ...extraArgs], {
    env: {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      LANG: 'C.UTF-8',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolveExit) => {
    child.on('exit', (code, signal) => resolveExit(code ?? (signal ? `signal ${signal}` : null)));
  });

  const firstLine = await new Promise((resolveLine, rejectLine) => {
    const timer = setTimeout(
      () => rejectLine(new Error(`korvex-testhost did not start in time\n${stderr}`)),
      STARTUP_LIMIT_MS,
    );
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolveLine(line);
    });
    child.once('error', (error) => {
      clearTimeout(timer);
      rejectLine(error);
    });
    exited.then((code) => {
      clearTimeout(timer);
      rejectLine(new Error(`korvex-testhost ended at start (${code})\n${stderr}`));
    });
  });
  const match = /listening on (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/.exec(firstLine);
  if (!match) throw new Error(`unexpected first line from korvex-testhost: ${firstLine}`);
  const [, url, port, token] = match;
  const origin = `http://127.0.0.1:${port}`;

  async function call(method, path, body) {
    const response = await fetch(origin + path, {
      method,
      headers: { 'X-Korvex-Token': token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text;
  }

  /** @typedef {ReturnType<typeof makeHost>} Host */
  function makeHost() {
    return {
      url,
      origin,
      port: Number(port),
      token,
      home,
      documents,
      exited,
      stderr: () => stderr,
      /** What the page asked of the shell so far. */
      state: async () => JSON.parse(await call('GET', '/test/state')),
      /** Answers for the next file dialogs: paths, or null for a cancel. */
      queueDialogs: (answers) => call('POST', '/test/dialog', answers),
      setClipboard: (text) => call('POST', '/test/clipboard', { text }),
      /** The window's close button. */
      requestClose: () => call('POST', '/test/close', {}),
      /** Runs one command as the page would; its JSON answer, or throws its error text. */
      command: async (cmd, args = {}) => {
        const response = await fetch(origin + '/cmd', {
          method: 'POST',
          headers: { 'X-Korvex-Token': token, 'Content-Type': 'application/json' },
          body: JSON.stringify({ cmd, args: JSON.stringify(args) }),
        });
        const text = await response.text();
        if (response.status === 200) return JSON.parse(text);
        throw new Error(text);
      },
      /** The exit code, waiting at most `limitMs`. */
      waitExit: (limitMs = 10_000) =>
        Promise.race([
          exited,
          new Promise((_, rejectWait) =>
            setTimeout(() => rejectWait(new Error('korvex-testhost did not exit')), limitMs),
          ),
        ]),
      stop: async () => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGTERM');
          const timer = setTimeout(() => child.kill('SIGKILL'), 25_000);
          await exited;
          clearTimeout(timer);
        }
        rmSync(home, { recursive: true, force: true });
      },
    };
  }
  return makeHost();
}

/** Debian's Chromium, headless, with a fresh temporary profile (Playwright makes one). */
export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumBinary,
    headless: true,
    timeout: 60_000,
    args: [
      '--no-sandbox',
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * A new browser context (empty storage) whose requests may reach the host only, and
 * one page in it. `storage` is written into the host origin's local storage before the
 * page's first script runs (once: a reload keeps what the page wrote).
 */
export async function openContext(browser, host, { storage, colorScheme = 'light' } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    colorScheme,
    locale: 'pt-BR',
    serviceWorkers: 'block',
  });
  const blocked = [];
  await context.route(
    (url) => url.origin !== host.origin,
    (route) => {
      blocked.push(route.request().url());
      return route.abort('blockedbyclient');
    },
  );
  if (storage) {
    await context.addInitScript(
      ({ origin, entries }) => {
        if (location.origin !== origin || sessionStorage.getItem('korvex-journey-seeded')) return;
        sessionStorage.setItem('korvex-journey-seeded', '1');
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      },
      { origin: host.origin, entries: storage },
    );
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    const text = message.text();
    // A command's own failure travels as status 409 and a request outside the host is
    // counted in `blocked`: the browser's log of either is not a page error.
    if (/status of 409|ERR_BLOCKED_BY_CLIENT/.test(text)) return;
    errors.push(`console: ${text}`);
  });
  return { context, page, blocked, errors };
}

/** Loads the page with the host's token and waits for its scripts to have run. */
export async function loadPage(page, host) {
  await page.goto(host.url, { waitUntil: 'load', timeout: 30_000 });
}

/** The saved record as the page last wrote it (parsed), or null. */
export async function readRecord(page) {
  const text = await page.evaluate((key) => localStorage.getItem(key), RECORD_KEY);
  return text === null ? null : JSON.parse(text);
}

export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  await page.screenshot({ path, fullPage: false });
  return path;
}

/** The same screen in both themes (the page follows the system's preference). */
export async function screenshotBothThemes(page, name) {
  await screenshot(page, `${name}-claro`);
  await page.emulateMedia({ colorScheme: 'dark' });
  await themeShown(page, 'dark');
  await screenshot(page, `${name}-escuro`);
  await page.emulateMedia({ colorScheme: 'light' });
  await themeShown(page, 'light');
}

/** Waits until the page shows the palette `theme` ("light" or "dark"). */
async function themeShown(page, theme) {
  await waitUntil(
    () => page.evaluate(() => document.documentElement.getAttribute('data-theme')).then((t) => (t === theme ? t : null)),
    `the ${theme} palette`,
  );
  await pageSettled(page);
}

/**
 * Resolves once the page has run every task queued before this call: what it does with an
 * answer it already had is then in the document (the page renders in microtasks). A message
 * channel, not a timer, so that a page under a fake clock settles as well.
 */
export async function pageSettled(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      }),
  );
}

/**
 * Follows the page's commands from now on: `sent(cmd)` counts the requests the page has made
 * for `cmd`, `answered(cmd)` those whose answer (or failure) has reached the page, and
 * `responded(cmd)` those whose answer has begun to arrive (a sender that never reads the
 * answer's body, as erro-inicial.js, gets no more than that).
 */
export function watchCommands(page) {
  const sent = [];
  const answered = [];
  const responded = [];
  const nameOf = (request) => {
    try {
      if (new URL(request.url()).pathname !== '/cmd') return null;
      return JSON.parse(request.postData() ?? '{}').cmd ?? null;
    } catch {
      return null;
    }
  };
  const note = (list) => (request) => {
    const name = nameOf(request);
    if (name) list.push(name);
  };
  page.on('request', note(sent));
  page.on('requestfinished', note(answered));
  page.on('requestfailed', note(answered));
  page.on('response', (response) => note(responded)(response.request()));
  const count = (list, cmd) => list.filter((c) => c === cmd).length;
  return {
    sent: (cmd) => count(sent, cmd),
    answered: (cmd) => count(answered, cmd),
    responded: (cmd) => count(responded, cmd),
  };
}

/**
 * Waits until `commands` (from watchCommands) has seen `n` answers to `cmd` and the page has
 * settled after them: the moment to check that the answer changed nothing it should not.
 */
export async function answeredAndSettled(page, commands, cmd, n = 1, limitMs = 30_000) {
  await waitUntil(() => commands.answered(cmd) >= n, `${n} answer(s) to ${cmd} (last: ${commands.answered(cmd)})`, limitMs);
  await pageSettled(page);
}

/**
 * Counts, in the page, the native events its own listeners have handled, by name
 * (`window.__eventosTratados`). Call before the page loads.
 */
export async function countHandledEvents(page) {
  await page.addInitScript(() => {
    window.__eventosTratados = {};
    const add = EventSource.prototype.addEventListener;
    EventSource.prototype.addEventListener = function (type, listener, options) {
      const counted = (event) => {
        try {
          if (typeof listener === 'function') listener.call(this, event);
          else listener.handleEvent(event);
        } finally {
          window.__eventosTratados[type] = (window.__eventosTratados[type] ?? 0) + 1;
        }
      };
      return add.call(this, type, counted, options);
    };
  });
}

/** Waits until the page's listeners have handled `n` events `name`, and the page has settled. */
export async function eventHandled(page, name, n = 1, limitMs = 10_000) {
  await waitUntil(
    () => page.evaluate((nome) => window.__eventosTratados?.[nome] ?? 0, name).then((c) => (c >= n ? c : 0)),
    `${n} event(s) ${name} handled by the page`,
    limitMs,
  );
  await pageSettled(page);
}

/** Waits until the file at `path` holds `text` (the program writes it on its own time). */
export async function fileHolds(path, text, limitMs = 10_000) {
  let last = '(missing)';
  await waitUntil(
    () => {
      try {
        last = readFileSync(path, 'utf8');
      } catch {
        last = '(missing)';
      }
      return last === text;
    },
    `${path} to hold the expected text`,
    limitMs,
  ).catch((error) => {
    throw new Error(`${error.message}; last content: ${JSON.stringify(last.slice(0, 300))}`);
  });
}

/**
 * Routes the page's requests for the named commands to `hold(route, released, count)` until
 * `release()`; every other request goes on to the host. `held()` says how often `count()`
 * was called.
 */
async function holdNamed(page, names, hold) {
  let release;
  const released = new Promise((resolveRelease) => (release = resolveRelease));
  let holding = true;
  let held = 0;
  await page.route(
    (url) => url.pathname === '/cmd',
    async (route) => {
      let cmd = null;
      try {
        cmd = JSON.parse(route.request().postData() ?? '{}').cmd;
      } catch {
        /* not a command: let it through */
      }
      if (holding && names.includes(cmd)) {
        await hold(route, released, () => held++);
        return;
      }
      await route.continue().catch(() => {});
    },
  );
  return {
    held: () => held,
    release: () => {
      holding = false;
      release();
    },
  };
}

/**
 * Holds the page's requests for the named commands until `release()`, then lets them go on
 * to the host: what the page shows while such a command is still on its way (a stop whose
 * run takes long to answer, an exit that waits for its threads). `held()` counts them.
 */
export function holdCommands(page, names) {
  return holdNamed(page, names, async (route, released, count) => {
    count();
    await released;
    // The journey may have ended (and its page closed) meanwhile.
    await route.continue().catch(() => {});
  });
}

/**
 * Lets the named commands run on the host but keeps their answers from the page until
 * `release()`: what the page shows while a long job is still running, on a machine fast
 * enough to end the job before the journey has looked at it. `held()` counts the answers
 * kept back.
 */
export function holdAnswers(page, names) {
  return holdNamed(page, names, async (route, released, count) => {
    try {
      const response = await route.fetch({ timeout: 0 });
      count();
      await released;
      await route.fulfill({ response });
    } catch {
      // The journey ended (and its page closed) while the answer was held.
    }
  });
}

/**
 * The back end's open tabs by their summaries, in id order, once there are `count` of them.
 * A summary leaves out a tab whose lock another request holds at that instant, and the page
 * asks for its tab's snapshot all the time: one reply may be a row short.
 */
export async function openTabs(host, count, limitMs = 10_000) {
  let last = [];
  const rows = await waitUntil(
    async () => {
      last = await host.command('resumo_abas');
      return last.length === count ? last : null;
    },
    `${count} open tab(s)`,
    limitMs,
  ).catch((error) => {
    throw new Error(`${error.message}; last summary: ${JSON.stringify(last)}`);
  });
  return rows.sort((a, b) => a.aba - b.aba);
}

/**
 * Waits for the tab's run to end with `ended(snapshot)` true (by default: with a wheel), and
 * reports the last snapshot seen when it does not.
 */
export async function runEnded(host, aba, ended = (s) => Number(s.wheel_len) > 0, limitMs = 30_000) {
  let last;
  return waitUntil(
    async () => {
      last = await host.command('snapshot', { aba });
      return !last.running && ended(last) ? last : null;
    },
    'the run',
    limitMs,
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(last)}`);
  });
}

/** Polls `probe` until it returns a truthy value; that value, or a failure after `limitMs`. */
export async function waitUntil(probe, what, limitMs = 10_000, stepMs = 50) {
  const end = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${String(last)})`);
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

/**
 * Runs in the page (its source goes there as text): keeps, from now on, every value that
 * `read(arg)` gives after a change to the document, each with the page's Date.now(), leaving
 * out a value equal to the one before. Its place in `window.__vistos`.
 */
function instalarRegistro(read, arg) {
  const registros = (window.__vistos ??= []);
  const valores = [];
  let ultimo;
  const anotar = () => {
    let v;
    try {
      v = read(arg);
    } catch (error) {
      v = `(read failed: ${error?.message ?? error})`;
    }
    const texto = JSON.stringify(v) ?? 'undefined';
    if (texto === ultimo) return;
    ultimo = texto;
    valores.push({ v, t: Date.now() });
  };
  const observador = new MutationObserver(anotar);
  observador.observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
  registros.push({ valores, parar: () => observador.disconnect() });
  anotar();
  return registros.length - 1;
}

/** Whether the recorded value `v` (the `i`th of `values`) matches a text, a RegExp or a predicate. */
const casa = (match, v, i, values) =>
  typeof match === 'function'
    ? match(v, i, values)
    : match instanceof RegExp
      ? typeof v === 'string' && match.test(v)
      : typeof v === 'string' && v.includes(match);

/**
 * Records, from this call on, every value `read(arg)` gives in the page as the document
 * changes: what the page shows only for a while (a notice that goes after a few seconds, a
 * phase of a run, a busy frame) is seen however long the steps after the action take, where
 * a look after them would find it gone. Start it before the action. `read` runs in the page
 * (an arrow or function expression using nothing but `arg`, which must be JSON). The page
 * keeps the record until `stop()` or a reload.
 * - `seen(match, what, limitMs)`: waits until a recorded value matches (`match` a text the
 *   value contains, a RegExp, or a predicate given the value, its index and every value so
 *   far) and gives the first that does; a failure lists the last values seen.
 * - `entries()`: every `{ v, t }` so far (t: the page's Date.now() when it was seen).
 */
export async function recordShown(page, read, arg = null) {
  const id = await page.evaluate(`(${instalarRegistro})(${read}, ${JSON.stringify(arg)})`);
  const vistos = [];
  const buscar = async () => {
    const novos = await page.evaluate(([i, n]) => window.__vistos[i].valores.slice(n), [id, vistos.length]);
    vistos.push(...novos);
    return vistos;
  };
  return {
    entries: buscar,
    async seen(match, what, limitMs = 30_000) {
      let achado;
      await waitUntil(
        async () => {
          const valores = (await buscar()).map((e) => e.v);
          const i = valores.findIndex((v, j) => casa(match, v, j, valores));
          achado = i < 0 ? undefined : vistos[i];
          return achado !== undefined;
        },
        what,
        limitMs,
      ).catch((error) => {
        const ultimos = vistos.slice(-8).map((e) => JSON.stringify(e.v).slice(0, 200));
        throw new Error(`${error.message}; ${vistos.length} value(s) shown, the last: ${ultimos.join(' | ')}`);
      });
      return achado.v;
    },
    stop: () => page.evaluate((i) => window.__vistos[i].parar(), id).catch(() => {}),
  };
}

/** recordShown of the text in the region `selector` (spaces collapsed), null while it is absent. */
export function recordText(page, selector) {
  return recordShown(
    page,
    (s) => {
      const e = document.querySelector(s);
      return e ? e.textContent.replace(/\s+/g, ' ').trim() : null;
    },
    selector,
  );
}

/**
 * Waits until the page itself shows the action `id` (its data-acao) as enabled: the page
 * learns of a change on the back end at its next poll, and a key pressed before then does
 * nothing.
 */
export async function actionEnabled(page, id, limitMs = 30_000) {
  await page
    .locator(`.lateral-item[data-acao="${id}"]:not(.desabilitado)`)
    .first()
    .waitFor({ state: 'attached', timeout: limitMs });
}

/**
 * One journey: a fresh host and context, always torn down; on a failure the host's
 * stderr and the page's errors are added to the message, and a screenshot is kept.
 */
export async function journey(browser, name, options, body) {
  const host = await startHost(options?.hostArgs ?? []);
  const { context, page, blocked, errors } = await openContext(browser, host, options);
  try {
    await body({ host, context, page, blocked, errors });
    // A transport failure (any status but an answer or a command's error) means the page
    // and the host disagree on the bridge.
    const refused = host
      .stderr()
      .split('\n')
      .filter((line) => /^korvex-testhost: .* \d{3}$/.test(line) && !/ (200|409)$/.test(line));
    if (refused.length) throw new Error(`requests the host refused:\n${refused.join('\n')}`);
  } catch (error) {
    await screenshot(page, `${name}-falha`).catch(() => {});
    error.message += `\npage errors: ${JSON.stringify(errors)}\nblocked: ${JSON.stringify(blocked)}\nhost log (last lines):\n${host.stderr().split('\n').slice(-40).join('\n')}`;
    throw error;
  } finally {
    await context.close().catch(() => {});
    await host.stop();
  }
}
