// Takes screenshots of the page in the real launcher under a virtual display:
// every tab at the window's opening size and at its minimum size, a running
// and a failed build, and the update button after a check.
//
//   VELMORIA_STAGE_DIR=$PWD/build/asan/stage xvfb-run -a -s "-screen 0 1280x800x24" \
//     node --experimental-websocket ui/scripts/screenshots.mjs OUT_DIR
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Launcher, eventually } from '../../tests/e2e/launcher_harness.mjs';

const out = resolve(process.argv[2] || 'screenshots');
mkdirSync(out, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TITLE = 'Velmoria Zozizo - Launcher';

// A pwsh that plays a build: a few lines per script; PAUSE_SCRIPT pauses in
// that script so a running build can be photographed, FAIL_SCRIPT fails it.
const slowPwsh = mkdtempSync(join(tmpdir(), 'velmoria-slow-pwsh-'));
writeFileSync(join(slowPwsh, 'pwsh'), `#!/bin/sh
script=$(basename "$6")
echo "=== Running $script (slow sample) ==="
for i in 1 2 3 4 5 6; do echo "Working on part $i of 6 for $script"; done
echo "WARNING: a sample warning line" >&2
if [ "$script" = "\${FAIL_SCRIPT:-none}" ]; then echo "ERROR: sample failure in $script" >&2; exit 3; fi
if [ "$script" = "\${PAUSE_SCRIPT:-none}" ]; then sleep 30; fi
exit 0
`);
chmodSync(join(slowPwsh, 'pwsh'), 0o755);

async function shot(launcher, name) {
  await sleep(400);
  launcher.screenshot(join(out, `${name}.png`));
  console.log(join(out, `${name}.png`));
}

async function session(env, body) {
  const launcher = await Launcher.start({ env: { PATH: `${slowPwsh}:${process.env.PATH}`, ...env } });
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    await body(launcher);
  } finally {
    await launcher.stop();
  }
}

const click = (launcher, id) => launcher.evaluate(`(document.getElementById('${id}').click(), true)`);

function resize(width, height) {
  execFileSync('xdotool', ['search', '--sync', '--name', TITLE, 'windowsize', '--sync', String(width), String(height)]);
}

await session({}, async (launcher) => {
  for (const [size, width, height] of [['opening', 980, 710], ['minimum', 840, 540]]) {
    if (size === 'minimum') resize(width, height);
    for (const tab of ['Settings', 'Fixes', 'Build']) {
      await click(launcher, `tabBtn${tab}`);
      await shot(launcher, `tab-${tab.toLowerCase()}-${size}`);
    }
  }
  await click(launcher, 'tabBtnSettings');
  await launcher.evaluate("(document.getElementById('language').parentElement.querySelector('.custom-select-trigger').click(), true)");
  await shot(launcher, 'dropdown-open-minimum');
  await click(launcher, 'btnCheckUpdates');
  await eventually(async () => (await launcher.evaluate("document.getElementById('btnCheckUpdates').dataset.state")) !== 'checking', 'the check');
  await shot(launcher, 'update-check-result');
});

for (const [name, env, waitFor] of [
  ['build-running', { PAUSE_SCRIPT: 'unpack-xex-usa.ps1' }, "document.getElementById('buildStageText').textContent.startsWith('[2/2]')"],
  ['build-failed', { FAIL_SCRIPT: 'unpack-xex-usa.ps1' }, "document.getElementById('buildStageText').textContent.startsWith('Error:')"],
  ['build-completed', {}, "document.getElementById('buildStageText').textContent.startsWith('Build Pipeline')"],
]) {
  await session(env, async (launcher) => {
    writeFileSync(join(launcher.root, 'disc.iso'), 'x');
    await launcher.evaluate(`(document.getElementById('txtIsoPath').value = ${JSON.stringify(join(launcher.root, 'disc.iso'))}, true)`);
    await click(launcher, 'tabBtnBuild');
    await click(launcher, 'btnStartBuild');
    await eventually(() => launcher.evaluate(waitFor), name, 60000);
    await shot(launcher, name);
  });
}
