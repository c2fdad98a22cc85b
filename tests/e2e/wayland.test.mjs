// The launcher as a Wayland client. The compositor (weston) runs inside the
// virtual X display with its X11 backend, so xdotool's mouse and keyboard
// reach it as a real seat and pass on to the launcher's window. Wayland gives a
// client no global positions: the window is found through the page, from where
// a pointer at a known place lands in it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually, withLauncher } from './launcher_harness.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) => execFileSync('xdotool', args.map(String)).toString();
const count = (lines, wanted) => lines.filter((line) => line === wanted).length;

async function withCompositor(body) {
  const runtime = mkdtempSync(join(tmpdir(), 'velmoria-wayland-'));
  const socket = 'velmoria-e2e';
  const compositor = spawn('weston', ['--backend=x11-backend.so', '--use-pixman', `--socket=${socket}`,
                                      '--width=1200', '--height=760', '--idle-time=0'],
                           { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: 'ignore' });
  try {
    await eventually(() => existsSync(join(runtime, socket)), 'the compositor socket');
    await sleep(1000);  // its shell client starts after the socket
    return await body({ GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: socket, XDG_RUNTIME_DIR: runtime, DISPLAY: '' });
  } finally {
    compositor.kill();
    await new Promise((resolve) => (compositor.exitCode === null ? compositor.on('exit', resolve) : resolve()));
    rmSync(runtime, { recursive: true, force: true });
  }
}

// Where the page's top-left corner is on the compositor's output: the pointer
// is put at two known places inside the window, and the page tells where they
// landed. (WebKit also sends moves of its own at the last known place when the
// window moves, so only the pair that steps like the pointer did counts.) The
// compositor's output leaves a strip of the X screen free: the compositor
// follows the pointer only after it has entered its X window.
async function windowOrigin(launcher, inside = { x: 640, y: 420 }) {
  await launcher.evaluate(`(window.__pointer = [], window.__onPointer ||
      (window.__onPointer = addEventListener('mousemove',
          (event) => window.__pointer.push([event.clientX, event.clientY]))), true)`);
  xdotool('mousemove', 1250, 790);
  await sleep(100);
  xdotool('mousemove', inside.x - 3, inside.y - 3);
  await sleep(100);
  xdotool('mousemove', inside.x, inside.y);
  const [x, y] = await eventually(async () => {
    const seen = await launcher.evaluate('window.__pointer');
    for (let i = seen.length - 1; i > 0; i--) {
      if (seen[i][0] - seen[i - 1][0] === 3 && seen[i][1] - seen[i - 1][1] === 3) return seen[i];
    }
    return null;
  }, 'the pointer in the page');
  return { x: inside.x - x, y: inside.y - y };
}

async function pressMoveRelease(from, by) {
  xdotool('mousemove', from.x, from.y);
  await sleep(150);
  xdotool('mousedown', 1);
  await sleep(300);
  const steps = 6;
  for (let i = 1; i <= steps; i++) {
    xdotool('mousemove', Math.round(from.x + (by.x * i) / steps), Math.round(from.y + (by.y * i) / steps));
    await sleep(60);
  }
  await sleep(200);
  xdotool('mouseup', 1);
  await sleep(400);
}

const HEADER_SPOT = { x: 600, y: 20 };

test('wayland: the page starts, the title bar drags through the compositor, clicks and keys reach the page once', async () => {
  await withCompositor((env) => withLauncher({ env }, async (launcher) => {
    assert.deepEqual(await launcher.invoke('is_dev_mode'), { ok: true, value: true });
    const origin = await windowOrigin(launcher);

    await pressMoveRelease({ x: origin.x + HEADER_SPOT.x, y: origin.y + HEADER_SPOT.y }, { x: -120, y: 60 });
    const dragged = await windowOrigin(launcher);
    assert.deepEqual([dragged.x - origin.x, dragged.y - origin.y], [-120, 60], 'moved with the pointer');

    // A quick click leaves nothing on the pointer.
    xdotool('mousemove', dragged.x + HEADER_SPOT.x, dragged.y + HEADER_SPOT.y);
    await sleep(150);
    xdotool('click', 1);
    await sleep(300);
    xdotool('mousemove', dragged.x + HEADER_SPOT.x + 100, dragged.y + HEADER_SPOT.y + 80);
    await sleep(400);
    assert.deepEqual(await windowOrigin(launcher), dragged, 'a click does not move the window');
    await eventually(() => launcher.logLines().some((line) =>
        line.startsWith(`[JS] User Click at (${HEADER_SPOT.x}, ${HEADER_SPOT.y}) on `)), 'the click record');

    xdotool('mousemove', dragged.x + HEADER_SPOT.x, dragged.y + HEADER_SPOT.y);
    await sleep(150);
    xdotool('click', '--repeat', 2, '--delay', 80, 1);
    await eventually(() => launcher.logLines().includes('[JS] Header double-click emergency recovery: reload()'),
                     'the double-click reload');
    await eventually(() => count(launcher.logLines(), '[JS] init() completed successfully') === 2, 'the page again');

    xdotool('key', '--delay', 100, 'a', 'F5');
    await eventually(() => count(launcher.logLines(), '[JS] init() completed successfully') === 3, 'the F5 reload');
    const lines = launcher.logLines();
    assert.equal(count(lines, '[NATIVE] [NATIVE_KEY] KeyDown vk=0x41 (65)'), 1);
    assert.equal(count(lines, '[NATIVE] [NATIVE_KEY] KeyDown vk=0x74 (116)'), 1);
    assert.doesNotMatch(launcher.output, /CRITICAL|WARNING/, 'GTK had nothing to complain about');
  }));
});

test('wayland: an edge and a corner resize the window through the compositor', async () => {
  await withCompositor((env) => withLauncher({ env }, async (launcher) => {
    const origin = await windowOrigin(launcher);
    const size = () => launcher.evaluate('[window.innerWidth, window.innerHeight]');
    const [width, height] = await size();

    await pressMoveRelease({ x: origin.x + width - 2, y: origin.y + 300 }, { x: -100, y: 0 });
    await eventually(async () => (await size())[0] === width - 100, 'the narrower page');

    await pressMoveRelease({ x: origin.x + width - 100 - 3, y: origin.y + height - 3 }, { x: 40, y: -30 });
    await eventually(async () => JSON.stringify(await size()) === JSON.stringify([width - 60, height - 30]),
                     'the corner resize');
    assert.doesNotMatch(launcher.output, /CRITICAL|WARNING/);
  }));
});
