// One launcher per installation, in the real launcher: a second one started in
// the same installation asks the first to come to the front and ends with 0;
// launchers of two installations run side by side.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { eventually, Launcher, withLauncher } from './launcher_harness.mjs';

function startAnother(root) {
  const child = spawn(join(root, 'velmoria-launcher'), ['--debug'], {
    cwd: root,
    env: {...process.env, ASAN_OPTIONS: 'detect_leaks=0'},
    stdio: 'ignore',
  });
  return new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
}

test('single launcher: a second launcher in the installation brings the first to the front and exits 0', async () => {
  await withLauncher({}, async (launcher) => {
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
