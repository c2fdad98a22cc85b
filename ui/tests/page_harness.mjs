// Serves the built page (dist/) and opens it in Debian's Chromium with a fake
// launcher transport installed before the page's own script runs. The fake
// records every call and answers from a per-test table.
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
const CHROMIUM = process.env.VELMORIA_CHROMIUM || '/usr/bin/chromium';

// The catalogs as the launcher embeds them: /locales/<kind>/<language>.json.
const CATALOG_PATH = /^\/locales\/(page|native)\/([A-Za-z-]+)\.json$/;

const FILES = {
  '/index.html': ['index.html', 'text/html; charset=utf-8'],
  '/assets/index-BLo46hFx.js': ['index-BLo46hFx.js', 'text/javascript; charset=utf-8'],
  '/assets/index-Ca6ic6nl.css': ['index-Ca6ic6nl.css', 'text/css; charset=utf-8'],
  '/logo.png': ['logo.png', 'image/png'],
  '/favicon.png': ['favicon.png', 'image/png'],
};

export const NOT_READY = {
  hasGameData: false,
  hasUnpackedImage: false,
  hasExecutable: false,
  isReady: false,
  gameDataPath: 'game-data',
  executablePath: 'prototype-usa/out/build/win-amd64-release/grendo.exe',
};
export const READY = { ...NOT_READY, hasGameData: true, hasUnpackedImage: true, hasExecutable: true, isReady: true };

// The native side's default settings, as the settings file holds them (the
// fixture the native tests check the store against).
export const DEFAULTS = JSON.parse(
  readFileSync(fileURLToPath(new URL('../../tests/fixtures/default-settings.json', import.meta.url)), 'utf8'),
);

function serve() {
  if (!existsSync(join(dist, 'index.html'))) {
    throw new Error('ui/dist is missing: run `npm run build` in ui/ first');
  }
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const catalog = CATALOG_PATH.exec(path);
    const entry = catalog
      ? [`locales/${catalog[1]}/${catalog[2]}.json`, 'application/json']
      : FILES[path === '/' ? '/index.html' : path];
    if (!entry || (catalog && !existsSync(join(dist, entry[0])))) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': entry[1], 'cache-control': 'no-store' });
    const body = await readFile(join(dist, entry[0]));
    // ?split=MS holds the document's body back that long, so the page's
    // script can arrive while the document is still being parsed.
    const split = Number(new URL(request.url, 'http://localhost').searchParams.get('split'));
    const at = body.indexOf('<body>');
    if (split > 0 && at >= 0) {
      response.write(body.subarray(0, at));
      await new Promise((r) => setTimeout(r, split));
    }
    response.end(split > 0 && at >= 0 ? body.subarray(at) : body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs inside the page before any of its scripts. `answers` maps a command to
// {value}, {error}, {hold: true} (answered later by the test) or a list of
// those used one per call (the last one repeats).
//
// `lang` serves the document with that language in its root element, as the
// launcher does for the user's language; `catalogs` maps a catalog's path
// (/locales/page/de.json) to what is served in its place: an object (as JSON),
// a string (as it is, e.g. broken JSON) or null (404).
function installFakeTransport({ answers }) {
  const calls = [];
  const listeners = new Map();
  const held = [];
  let nextId = 1;
  const callTimes = [];
  const record = (entry) => {
    calls.push(entry);
    callTimes.push(performance.now());
    if (typeof window.__recordCall === 'function') window.__recordCall(entry).catch(() => {});
  };
  const take = (cmd) => {
    const answer = answers[cmd];
    if (Array.isArray(answer)) return answer.length > 1 ? answer.shift() : answer[0];
    return answer ?? { value: null };
  };
  const settle = (answer) =>
    'error' in answer ? Promise.reject(new Error(answer.error)) : Promise.resolve(structuredClone(answer.value ?? null));
  const transport = {
    invoke(cmd, args) {
      record({ cmd, args: structuredClone(args) });
      const answer = take(cmd);
      if (answer.hold) return new Promise((resolve, reject) => held.push({ cmd, args, resolve, reject }));
      return settle(answer);
    },
    listen(event, handler) {
      const id = nextId++;
      record({ cmd: 'listen', args: { event, id } });
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(id) {
      record({ cmd: 'unlisten', args: { id } });
      listeners.delete(id);
      return Promise.resolve();
    },
    _dispatch(event, payload) {
      for (const { event: name, handler } of Array.from(listeners.values())) {
        if (name !== event) continue;
        try {
          handler(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
  };
  Object.defineProperty(window, '__velmoria', { value: transport, configurable: false, writable: false });
  window.__fake = {
    calls,
    callTimes,
    answers,
    emit: (event, payload) => transport._dispatch(event, payload),
    listening: () => Array.from(listeners.values(), (entry) => entry.event),
    // Answers the oldest held call of `cmd`.
    release(cmd, answer) {
      const index = held.findIndex((entry) => entry.cmd === cmd);
      if (index < 0) throw new Error(`no held call of ${cmd}`);
      const [entry] = held.splice(index, 1);
      settle(answer).then(entry.resolve, entry.reject);
    },
    heldCount: (cmd) => held.filter((entry) => entry.cmd === cmd).length,
  };
}

export class PageSession {
  static async open(browser, baseUrl, options = {}) {
    const { answers = {}, viewport = { width: 980, height: 710 }, clock = false, ready = true, reducedMotion = 'no-preference', splitMs = 0, lang = null, catalogs = {} } = options;
    const context = await browser.newContext({ viewport, reducedMotion });
    context.setDefaultTimeout(5000);
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: baseUrl });
    const page = await context.newPage();
    const session = new PageSession(context, page);
    await page.exposeBinding('__recordCall', (_source, entry) => {
      session.recorded.push(entry);
    });
    page.on('dialog', async (dialog) => {
      session.dialogs.push({ type: dialog.type(), message: dialog.message() });
      if (dialog.type() === 'confirm' && !session.confirmAnswer) await dialog.dismiss();
      else await dialog.accept();
    });
    page.on('pageerror', (error) => session.pageErrors.push(String(error)));
    if (clock) await page.clock.install();
    const table = {
      is_dev_mode: { value: false },
      load_settings: { value: null },
      check_game_status: { value: NOT_READY },
      is_window_maximized: { value: false },
      ...answers,
    };
    await page.addInitScript(installFakeTransport, { answers: table });
    if (lang) {
      await page.route('**/index.html*', async (route) => {
        const response = await route.fetch();
        const body = (await response.text()).replace('<html lang="en">', `<html lang="${lang}">`);
        await route.fulfill({ response, body });
      });
    }
    session.catalogRequests = [];
    await page.route('**/locales/**', async (route) => {
      const path = new URL(route.request().url()).pathname;
      session.catalogRequests.push(path);
      if (!Object.hasOwn(catalogs, path)) return route.continue();
      const served = catalogs[path];
      if (served === null) return route.fulfill({ status: 404, body: '' });
      const body = typeof served === 'string' ? served : JSON.stringify(served);
      return route.fulfill({ status: 200, contentType: 'application/json', body });
    });
    await page.goto(`${baseUrl}/index.html${splitMs ? `?split=${splitMs}` : ''}`);
    // Colours are read right after a change; a running transition would show a blend.
    await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
    if (ready) await session.waitReady();
    return session;
  }

  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.dialogs = [];
    this.pageErrors = [];
    this.recorded = [];
    this.confirmAnswer = false;
  }

  // Waits for `count` dialogs (alert, confirm) to have been shown and answered.
  async waitForDialogs(count) {
    for (let i = 0; i < 200 && this.dialogs.length < count; i += 1) await new Promise((r) => setTimeout(r, 10));
    return this.dialogs;
  }

  async waitReady() {
    await this.page.waitForFunction(() => document.body.dataset.ready === 'true');
  }

  // Calls made in the current document (a reload starts a new list).
  calls(cmd) {
    return this.page.evaluate((name) => window.__fake.calls.filter((c) => !name || c.cmd === name), cmd ?? null);
  }

  async logLines() {
    return (await this.calls('log_message')).map((call) => call.args.msg);
  }

  // Every log line of the session, across reloads.
  recordedLogLines() {
    return this.recorded.filter((call) => call.cmd === 'log_message').map((call) => call.args.msg);
  }

  emit(event, payload) {
    return this.page.evaluate(([name, value]) => window.__fake.emit(name, value), [event, payload]);
  }

  setAnswer(cmd, answer) {
    return this.page.evaluate(([name, value]) => {
      window.__fake.answers[name] = value;
    }, [cmd, answer]);
  }

  release(cmd, answer) {
    return this.page.evaluate(([name, value]) => window.__fake.release(name, value), [cmd, answer]);
  }

  text(selector) {
    return this.page.locator(selector).textContent();
  }

  visible(selector) {
    return this.page.locator(selector).isVisible();
  }

  // Waits until `fn` run in the page returns a truthy value; returns it.
  async until(fn, arg) {
    const handle = await this.page.waitForFunction(fn, arg, { timeout: 5000 });
    return handle.jsonValue();
  }

  close() {
    return this.context.close();
  }
}

// One browser and one server per test file.
export async function startPageEnvironment() {
  const server = await serve();
  const { port } = server.address();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  const baseUrl = `http://127.0.0.1:${port}`;
  return {
    baseUrl,
    open: (options) => PageSession.open(browser, baseUrl, options),
    // Runs `body` on a fresh page (after `prepare`, when given) and checks
    // that the page threw nothing meanwhile.
    async withPage(options, body, prepare) {
      const session = await PageSession.open(browser, baseUrl, options);
      try {
        if (prepare) await prepare(session);
        await body(session);
        assert.deepEqual(session.pageErrors, []);
      } finally {
        await session.close();
      }
    },
    async stop() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
