// One launcher per installation, in the real launcher: a second one started in
// the same installation asks the first to come to the front and ends with 0;
// launchers of two installations run side by side; a launcher that follows
// another waits for its claim. With it, the window's own requests to the window
// system: a build that ends while another window has the focus asks for the
// user's attention.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { eventually, Launcher, stageDir, withLauncher, withPowerShell } from './launcher_harness.mjs';

// The top-level windows' titles, top to bottom as xwininfo lists them.
function stacking() {
  const tree = execFileSync('xwininfo', ['-root', '-children']).toString();
  return Array.from(tree.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm), (match) => match[1]);
}
const isAbove = (titles, upper, lower) =>
  titles.includes(upper) && titles.includes(lower) && titles.indexOf(upper) < titles.indexOf(lower);

// Another program's window, opened on top of the launcher's.
async function coveringWindow() {
  const cover = spawn(join(stageDir, '..', 'tests', 'drag_source'), ['20', '20', 'file:///dev/null'],
                      {stdio: ['ignore', 'pipe', 'inherit'], env: {...process.env, ASAN_OPTIONS: 'detect_leaks=0'}});
  await new Promise((resolve, reject) => {
    cover.stdout.on('data', (data) => String(data).includes('ready') && resolve());
    cover.on('exit', () => reject(new Error('the covering window ended before it was shown')));
  });
  return cover;
}
const LAUNCHER = 'Velmoria Zozizo - Launcher';
const COVER = 'velmoria drag source';

function startAnother(root) {
  const child = spawn(join(root, 'velmoria-launcher'), ['--debug'], {
    cwd: root,
    env: {...process.env, ASAN_OPTIONS: 'detect_leaks=0'},
    stdio: 'ignore',
  });
  return new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
}

// The second launcher ends with 0 and the first hears of it; both log it.
async function secondLauncherRaisesTheFirst(launcher) {
  const ended = await Promise.race([startAnother(launcher.root),
                                    new Promise((resolve) => setTimeout(() => resolve('still running'), 30000))]);
  assert.deepEqual(ended, {code: 0, signal: null});
  await eventually(() => launcher.logLines().includes(
      '[NATIVE] A second launcher of this installation started: bringing the window to the front.'), 'the first to hear of it');
  assert.ok(launcher.logLines().includes(
      '[MAIN] Another launcher runs in this installation: asked it to come to the front; exiting.'));
  assert.ok(!launcher.logLines().some((line) => line.includes('could not come to the front')), launcher.log());
  // The first runs on and answers.
  assert.equal(await launcher.evaluate('document.body.dataset.ready'), 'true');
  assert.equal(launcher.child.exitCode, null);
}

test('single launcher: a second launcher in the installation brings the first to the front and exits 0', async () => {
  await withLauncher({}, async (launcher) => {
    const cover = await coveringWindow();
    try {
      await eventually(() => isAbove(stacking(), COVER, LAUNCHER), 'the other window on top');
      await secondLauncherRaisesTheFirst(launcher);
      await eventually(() => isAbove(stacking(), LAUNCHER, COVER), 'the launcher on top again', 10000);
    } finally {
      cover.kill();
    }
  });
});

test('single launcher: launchers of two installations both run', async () => {
  await withLauncher({}, async (first) => {
    const second = await Launcher.start({});
    try {
      await second.connect();
      await second.waitUntilReady();
      assert.equal(await first.evaluate('document.body.dataset.ready'), 'true');
      assert.equal(first.child.exitCode, null);
      assert.equal(second.child.exitCode, null);
    } finally {
      await second.stop();
    }
  });
});

// The launcher processes of the installation at `root`.
function launcherProcesses(root) {
  const program = join(root, 'velmoria-launcher');
  return readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((entry) => {
    try {
      return readlinkSync(`/proc/${entry}/exe`) === program;
    } catch {
      return false;
    }
  }).map(Number);
}

// A launcher that follows another (a relaunch after a web view failure, the
// launcher an update hands over to) waits for the old one's claim; the old one
// here ends by a crash, which leaves nothing behind that blocks.
for (const [what, mark] of [['a relaunch', {VELMORIA_RELAUNCH: '1'}], ['a hand-over', {VELMORIA_HAND_OVER: '1'}]]) {
  test(`single launcher: ${what} waits for the old launcher's claim and takes over`, async () => {
    await withLauncher({}, async (launcher) => {
      const follower = spawn(join(launcher.root, 'velmoria-launcher'), ['--debug'], {
        cwd: launcher.root,
        env: {...process.env, ASAN_OPTIONS: 'detect_leaks=0', WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${launcher.port}`, ...mark},
        stdio: 'ignore',
      });
      const followerEnded = new Promise((resolve) => follower.on('exit', (code, signal) => resolve({code, signal})));
      try {
        await eventually(() => launcher.logLines().includes('[MAIN] Waiting for the launcher before this one to end...'),
                         'the follower to wait');
        await new Promise((resolve) => setTimeout(resolve, 1000));
        assert.equal(follower.exitCode, null, 'still waiting, not given up');
        launcher.child.kill('SIGKILL');
        await launcher.exited;
        await launcher.connect();
        await launcher.waitUntilReady();
        assert.equal(follower.exitCode, null, 'the follower runs the installation now');
        assert.deepEqual(launcherProcesses(launcher.root), [follower.pid]);
        assert.ok(!launcher.logLines().some((line) => line.includes('Another launcher runs in this installation')),
                  launcher.log());
      } finally {
        follower.kill('SIGKILL');
        await followerEnded;
      }
    });
  });
}

// The window manager's view of the launcher's window hints.
const urgent = () => /urgency hint bit is set/.test(
  execFileSync('xprop', ['-name', LAUNCHER, 'WM_HINTS']).toString());

test('single launcher: a build that ends while another window has the focus makes the window ask for attention', async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    const cover = await coveringWindow();
    try {
      execFileSync('xdotool', ['search', '--sync', '--name', COVER, 'windowfocus', '--sync']);
      await eventually(async () => (await launcher.evaluate('document.hasFocus()')) === false, 'the launcher without the focus');
      assert.equal(urgent(), false);
      // The sample installation's own build.
      writeFileSync(join(launcher.root, 'disc.iso'), 'x');
      await launcher.evaluate(`(() => {
        document.getElementById('txtIsoPath').value = ${JSON.stringify(join(launcher.root, 'disc.iso'))};
        document.getElementById('btnStartBuild').click();
        return true;
      })()`);
      await eventually(async () => (await launcher.evaluate("document.getElementById('btnStartBuild').disabled")) === false,
                       'the build to end', 60000);
      await eventually(urgent, 'the urgency hint', 10000);
      // Coming to the window clears it.
      execFileSync('xdotool', ['search', '--sync', '--name', LAUNCHER, 'windowfocus', '--sync']);
      await eventually(() => !urgent(), 'the hint cleared', 10000);
    } finally {
      cover.kill();
    }
  });
});
