// The real launcher on the sample installation, under a display, driven
// through its page.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {statSync} from 'node:fs';
import {Launcher, eventually, withLauncher} from './launcher_harness.mjs';

test('the page starts from the embedded assets and answers over the bridge', async () => {
  await withLauncher({}, async (launcher) => {
    assert.ok(launcher.logLines().includes('[JS] init() completed successfully'));
    assert.ok(launcher.logLines().includes('[NATIVE] === Setup Hook Entered ==='));
    assert.ok(launcher.logLines().includes('[NATIVE] OS Architecture: x86_64'));

    const status = await launcher.invoke('check_game_status');
    assert.deepEqual(Object.keys(status.value), ['hasGameData', 'hasUnpackedImage',
      'hasExecutable', 'isReady', 'gameDataPath', 'executablePath']);
    assert.equal(status.value.isReady, false);
    assert.deepEqual(await launcher.invoke('is_dev_mode'), {ok: true, value: true});

    assert.deepEqual(await launcher.invoke('start_game_build', {isoPath: 'x.iso'}), {
      ok: false,
      error: 'invalid args `compileBinary` for command `start_game_build`: ' +
             'missing required key `compileBinary`',
    });
    assert.deepEqual(await launcher.invoke('no_such_command'),
                     {ok: false, error: 'Command no_such_command not found'});
    assert.deepEqual(await launcher.invoke('shell:window.minimize'),
                     {ok: false, error: 'shell:window.minimize not allowed on window "main"'});
    assert.deepEqual(await launcher.invoke('shell:window.is_maximized'), {ok: true, value: false});

    // Only files of the embedded page are served; everything else is not found.
    const favicon = statSync(new URL('../../ui/favicon.png', import.meta.url)).size;
    assert.equal(await launcher.evaluate(
        "fetch('/favicon.png').then(async (r) => r.status + ' ' + (await r.arrayBuffer()).byteLength)"),
        `200 ${favicon}`);
    assert.equal(await launcher.evaluate("fetch('/secret.txt').then((r) => r.status)"), 404);
  });
});

test('native events reach the page that subscribed to them', async () => {
  await withLauncher({}, async (launcher) => {
    await launcher.evaluate(`new Promise((resolve) => {
      window.__received = [];
      window.__velmoria.listen('e2e-event', (payload) => window.__received.push(payload))
          .then(resolve);
    })`);
    // Whatever the payload holds, it arrives as it was sent, in order.
    const payloads = [{line: '<b>not markup</b>'}, 'a quote " a backslash \\ a separator \u2028 "]);', null];
    for (const payload of payloads) {
      assert.deepEqual(await launcher.invoke('shell:event.emit', {event: 'e2e-event', payload}),
                       {ok: true, value: null});
    }
    const received = await eventually(
        async () => (await launcher.evaluate('window.__received.length')) === payloads.length &&
                    launcher.evaluate('window.__received'),
        'the events to arrive');
    assert.deepEqual(received, payloads);
  });
});

test('a killed web process reloads the page', async () => {
  await withLauncher({}, async (launcher) => {
    const [webProcess] = launcher.webProcessIds();
    assert.ok(webProcess, 'the launcher runs a web process');
    process.kill(webProcess, 'SIGKILL');
    await eventually(() => launcher.logLines().some((line) => line.startsWith(
        '[NATIVE] [PROCESS_FAILED] kind=1 (RENDER_PROCESS_EXITED)')), 'the failure record');
    await eventually(() => launcher.logLines().includes(
        '[NATIVE] [PROCESS_FAILED] Reload() returned: Ok(())'), 'the reload record');
    await launcher.connect();
    await launcher.waitUntilReady();
    assert.equal(launcher.logLines().filter(
        (line) => line === '[JS] init() completed successfully').length, 2);
    assert.equal(launcher.child.exitCode, null, 'the launcher keeps running');
  });
});

test('F5 is reloaded natively and every key-down is recorded', async () => {
  await withLauncher({}, async (launcher) => {
    // No window manager runs here: focus the window directly, then type.
    execFileSync('xdotool', ['search', '--sync', '--name', 'Velmoria Zozizo - Launcher',
                             'windowfocus', '--sync', 'key', 'a', 'F5']);
    await eventually(() => launcher.logLines().includes(
        '[NATIVE] [NATIVE_KEY] F5 key detected! Forcing native CoreWebView2.Reload()...'),
        'the F5 record');
    const lines = launcher.logLines();
    assert.ok(lines.includes('[NATIVE] [NATIVE_KEY] KeyDown vk=0x41 (65)'));
    assert.ok(lines.includes('[NATIVE] [NATIVE_KEY] KeyDown vk=0x74 (116)'));
    assert.ok(lines.includes('[NATIVE] [NATIVE_KEY] Reload() returned: Ok(())'));
  });
});

test('closing the window ends the launcher with exit code 0', async () => {
  const launcher = await Launcher.start();
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    if (process.env.VELMORIA_SCREENSHOT) launcher.screenshot(process.env.VELMORIA_SCREENSHOT);
    launcher.invoke('close_window').catch(() => {});
    assert.deepEqual(await launcher.exited, {code: 0, signal: null});
  } finally {
    await launcher.stop();
  }
});

test('without a debug switch no log file is written', async () => {
  await withLauncher({args: []}, async (launcher) => {
    assert.deepEqual(await launcher.invoke('is_dev_mode'), {ok: true, value: false});
    await launcher.invoke('log_message', {msg: 'dropped'});
    assert.equal(launcher.log(), '');
  });
});
