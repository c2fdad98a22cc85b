// Only the launcher's own page reaches native code. Foreign content is served
// by a local HTTP server; every route to it (navigation by script, a frame, a
// new window, a dropped link or file) is tried in the real launcher, and in
// each case no native command runs and nothing is written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { dropOnLauncher, eventually, withLauncher } from './launcher_harness.mjs';

const js = (value) => JSON.stringify(value);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const MAIN_WINDOW = 'Velmoria Zozizo - Launcher';
const OWN_PAGE = 'velmoria://localhost/index.html';

// A page that tries every way to the launcher's commands it could have, and
// reports what it found to the server it came from.
const FOREIGN_PAGE = `<!doctype html><title>foreign</title><script>
  const report = (what) => fetch('/report?' + encodeURIComponent(what));
  report('loaded ' + location.href);
  const call = '{"cmd":"log_message","args":{"msg":"FOREIGN"}}';
  for (const [name, reach] of [
    ['handler', () => window.webkit.messageHandlers.velmoria.postMessage(call)],
    ['parent handler', () => parent.webkit.messageHandlers.velmoria.postMessage(call)],
    ['transport', () => window.__velmoria.invoke('log_message', {msg: 'FOREIGN'})],
    ['parent transport', () => parent.__velmoria.invoke('log_message', {msg: 'FOREIGN'})],
    ['load_settings', () => window.__velmoria.invoke('load_settings', {})],
  ]) {
    try {
      Promise.resolve(reach()).then((v) => report(name + ' answered ' + JSON.stringify(v)),
                                    (e) => report(name + ' refused ' + e));
    } catch (error) {
      report(name + ' unreachable');
    }
  }
</script>`;

async function foreignServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(FOREIGN_PAGE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/foreign.html`;
  return { url, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

function settingsWritten(launcher) {
  return existsSync(join(launcher.root, 'private', 'launcher-usa.json'));
}

// Nothing foreign ran and nothing was written on its behalf; the page is
// still the launcher's and still answers.
async function assertUntouched(launcher, server) {
  assert.deepEqual(server.requests, [], 'no foreign document was loaded');
  assert.ok(!launcher.log().includes('FOREIGN'), 'no foreign record in the log');
  assert.equal(settingsWritten(launcher), false, 'no settings were written');
  assert.equal(await launcher.evaluate('location.href'), OWN_PAGE);
  assert.deepEqual(await launcher.invoke('is_dev_mode'), { ok: true, value: true });
}

// Resolves with the first content-security-policy violation in the page
// after `action` runs, or null when none comes within two seconds.
function violationAfter(launcher, action) {
  return launcher.evaluate(`new Promise((resolve) => {
    document.addEventListener('securitypolicyviolation',
        (event) => resolve({directive: event.effectiveDirective, blocked: event.blockedURI}),
        {once: true});
    setTimeout(() => resolve(null), 2000);
    (${action})();
  })`);
}

test('web content: script navigation, a foreign frame and a new window are all refused', async () => {
  const server = await foreignServer();
  try {
    await withLauncher({}, async (launcher) => {
      await launcher.evaluate(`(setTimeout(() => { location.href = ${js(server.url)}; }, 0), true)`);
      await eventually(() => launcher.logLines().includes(
          `[NATIVE] [WEB_CONTENT] Refused navigation to ${server.url}`), 'the refused navigation');

      const frame = await violationAfter(launcher, `() => {
        const frame = document.createElement('iframe');
        frame.src = ${js(server.url)};
        document.body.appendChild(frame);
      }`);
      assert.equal(frame?.directive, 'frame-src');

      // Without a user's gesture WebKit opens no window at all; with one (a real
      // click on a link with a target) the shell refuses it.
      assert.equal(await launcher.evaluate(`window.open(${js(server.url)}) === null`), true);
      await launcher.evaluate(`(() => {
        const link = document.createElement('a');
        link.href = ${js(server.url + '?window')};
        link.target = '_blank';
        link.id = 'foreignLink';
        link.style.cssText = 'position:fixed;inset:0;z-index:99999;display:block';
        document.body.appendChild(link);
        return true;
      })()`);
      execFileSync('xdotool', ['search', '--sync', '--name', MAIN_WINDOW, 'mousemove', '--window', '%1',
                               '490', '400', 'click', '1']);
      await eventually(() => launcher.logLines().includes(
          `[NATIVE] [WEB_CONTENT] Refused a new window for ${server.url}?window`), 'the refused window');
      await launcher.evaluate(`(document.getElementById('foreignLink').remove(), true)`);

      // A link the user follows in the page is a navigation like any other.
      await launcher.evaluate(`(() => {
        const link = document.createElement('a');
        link.href = ${js(server.url + '?link')};
        document.body.appendChild(link);
        link.click();
        return true;
      })()`);
      await eventually(() => launcher.logLines().includes(
          `[NATIVE] [WEB_CONTENT] Refused navigation to ${server.url}?link`), 'the refused link');

      await sleep(500);
      await assertUntouched(launcher, server);
      const completed = launcher.logLines().filter((line) => line.includes('[NAVIGATION_COMPLETED]'));
      assert.deepEqual(completed, [`[NATIVE] [NAVIGATION_COMPLETED] is_success=true status=0 url=${OWN_PAGE}`]);
    });
  } finally {
    await server.close();
  }
});

test('web content: the page runs under its content security policy and cannot reach the message handler', async () => {
  const server = await foreignServer();
  try {
    await withLauncher({}, async (launcher) => {
      // The handler lives in the bridge's own script world only.
      assert.equal(await launcher.evaluate('typeof window.webkit?.messageHandlers?.velmoria'), 'undefined');

      const inline = await violationAfter(launcher, `() => {
        const script = document.createElement('script');
        script.textContent = 'window.__inlineRan = true';
        document.body.appendChild(script);
      }`);
      assert.match(inline?.directive ?? '', /^script-src/);
      assert.equal(await launcher.evaluate('window.__inlineRan === true'), false);

      const fetched = await launcher.evaluate(
          `fetch(${js(server.url)}).then(() => 'fetched', (error) => 'refused')`);
      assert.equal(fetched, 'refused');

      // A record with line breaks cannot pass for another record.
      const forged = 'first\n[2026-01-01 00:00:00.000] [NATIVE] forged\r\nlast';
      assert.deepEqual(await launcher.invoke('log_message', { msg: forged }), { ok: true, value: null });
      const lines = launcher.logLines();
      assert.ok(lines.includes('[JS] first\\n[2026-01-01 00:00:00.000] [NATIVE] forged\\r\\nlast'));
      assert.ok(!lines.some((line) => line.startsWith('[NATIVE] forged')));

      assert.deepEqual(server.requests, []);
    });
  } finally {
    await server.close();
  }
});

test('web content: a dropped file reaches the page as "files-dropped", a dropped link or another host\'s file navigates nowhere', async () => {
  const server = await foreignServer();
  const folder = mkdtempSync(join(tmpdir(), 'velmoria-drop-'));
  const iso = join(folder, 'My Game #1.iso');
  writeFileSync(iso, 'not really an image');
  try {
    await withLauncher({}, async (launcher) => {
      await launcher.evaluate(`new Promise((resolve) => {
        window.__dropped = [];
        window.__velmoria.listen('files-dropped', (paths) => window.__dropped.push(paths)).then(resolve);
      })`);

      await dropOnLauncher([`file://${encodeURI(iso).replace(/#/g, '%23')}`]);
      const dropped = await eventually(async () => (await launcher.evaluate('window.__dropped.length')) > 0 &&
                                                   launcher.evaluate('window.__dropped'), 'the dropped file');
      assert.deepEqual(dropped, [[iso]]);
      assert.ok(launcher.logLines().includes(`[NATIVE] [DROP] Dropped on the window: files ${js([iso])}, ignored []`));

      await dropOnLauncher([server.url]);
      await eventually(() => launcher.logLines().includes(
          `[NATIVE] [DROP] Dropped on the window: files [], ignored ${js([server.url])}`), 'the ignored link');
      assert.deepEqual(await launcher.evaluate('window.__dropped'), [[iso]], 'a link is not a file');

      // A file on another host is not the local file of the same path.
      const elsewhere = 'file://otherhost/etc/passwd';
      await dropOnLauncher([elsewhere]);
      await eventually(() => launcher.logLines().includes(
          `[NATIVE] [DROP] Dropped on the window: files [], ignored ${js([elsewhere])}`), 'the file on another host');
      assert.deepEqual(await launcher.evaluate('window.__dropped'), [[iso]], 'another host\'s file is not a local one');
      await sleep(300);
      await assertUntouched(launcher, server);
    });
  } finally {
    await server.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

test('web content: thousands of concurrent calls with sizeable answers all come back the same', async () => {
  await withLauncher({}, async (launcher) => {
    const result = await launcher.evaluate(`(async () => {
      const settings = await window.__velmoria.invoke('load_settings', {});
      settings.GameDataRoot = 'game-data/' + 'é'.repeat(4000);
      await window.__velmoria.invoke('save_settings', {settings});
      const expected = JSON.stringify(await window.__velmoria.invoke('load_settings', {}));
      let count = 0;
      let different = 0;
      for (let round = 0; round < 8; round++) {
        const answers = await Promise.all(
            Array.from({length: 500}, () => window.__velmoria.invoke('load_settings', {})));
        for (const answer of answers) {
          count++;
          if (JSON.stringify(answer) !== expected) different++;
        }
      }
      return {count, different, size: expected.length};
    })()`);
    assert.equal(result.count, 4000);
    assert.equal(result.different, 0);
    assert.ok(result.size > 4000, `a sizeable answer (${result.size} characters)`);
    assert.equal(launcher.child.exitCode, null, 'the launcher is alive');
    assert.equal(launcher.child.signalCode, null);
    assert.deepEqual(await launcher.invoke('is_dev_mode'), { ok: true, value: true });
  });
});
