// The file choosers belong to the launcher's window: transient for it (so
// modal to it and over it), centred on it, and no larger than the screen's
// work area, without a window manager, under openbox and under weston. Read
// from the X window tree (xprop, xdotool), and on Wayland from the protocol
// the launcher speaks and what the screen shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually, stageDir, withLauncher, withWindowManager } from './launcher_harness.mjs';

const MAIN_WINDOW = 'Velmoria Zozizo - Launcher';
const PICKERS = [
  { button: 'btnBrowseIso', title: 'Select Grendo ISO' },
  { button: 'btnBrowseGameData', title: 'Select Game Data Folder' },
];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) => execFileSync('xdotool', args.map(String)).toString();

function geometryOf(window) {
  const out = xdotool('getwindowgeometry', '--shell', window);
  const value = (name) => Number(out.match(new RegExp(`^${name}=(-?\\d+)$`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

function screenSize() {
  const [width, height] = execFileSync('xdpyinfo').toString().match(/dimensions:\s+(\d+)x(\d+)/).slice(1).map(Number);
  return { width, height };
}

function visibleWindows(name) {
  try {
    return xdotool('search', '--onlyvisible', '--name', `^${name}$`).trim().split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool fails when nothing matches
  }
}

// Presses a picker's button without waiting: the command answers when the dialog closes.
function openPicker(launcher, button) {
  return launcher.send('Runtime.evaluate', {
    expression: `(document.getElementById('tabBtnBuild').click(), setTimeout(() => document.getElementById('${button}').click(), 20), true)`,
    returnByValue: true,
  });
}

for (const manager of ['no window manager', 'openbox']) {
  test(`dialogs (${manager}): the file choosers and the page's alert are the window's own, centred on it, and fit the screen`, async () => {
    await withWindowManager(manager, () => withLauncher({}, async (launcher) => {
      const [mainId] = xdotool('search', '--sync', '--onlyvisible', '--name', MAIN_WINDOW).trim().split('\n');
      const screen = screenSize();
      for (const { button, title } of PICKERS) {
        const main = geometryOf(mainId);
        await openPicker(launcher, button);
        const [dialog] = await eventually(() => visibleWindows(title).length === 1 && visibleWindows(title), `the ${title} dialog`);
        await sleep(500);  // its size settles once its contents are laid out
        const box = geometryOf(dialog);
        assert.ok(box.width <= screen.width && box.height <= screen.height, `${title} fits: ${JSON.stringify(box)}`);
        assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= screen.width && box.y + box.height <= screen.height,
                  `${title} lies on the screen: ${JSON.stringify(box)} on ${JSON.stringify(screen)}`);
        // Centred on the main window: by the toolkit itself without a window
        // manager; openbox centres the dialog's frame and moves it down by its
        // title bar.
        const centre = (r) => [r.x + r.width / 2, r.y + r.height / 2];
        const [dx, dy] = centre(box).map((value, axis) => Math.abs(value - centre(main)[axis]));
        assert.ok(dx <= 2 && dy <= (manager === 'openbox' ? 50 : 2), `${title} centred on the launcher: ${JSON.stringify({ box, main })}`);

        const transientFor = execFileSync('xprop', ['-id', dialog, 'WM_TRANSIENT_FOR']).toString();
        assert.equal(Number(transientFor.match(/window id # (0x[0-9a-f]+)/)[1]), Number(mainId), `${title} is transient for the launcher`);
        assert.match(execFileSync('xprop', ['-id', dialog, '_NET_WM_STATE']).toString(), /_NET_WM_STATE_MODAL/, `${title} is modal`);

        xdotool('windowfocus', '--sync', dialog, 'key', 'Escape');
        await eventually(() => visibleWindows(title).length === 0, `the ${title} dialog to close`);
      }
      // Cancelled both: nothing was chosen.
      assert.equal(await launcher.evaluate("document.getElementById('txtIsoPath').value"), '');

      // The page's alert, with more lines than the screen is high.
      await launcher.send('Runtime.evaluate', {
        expression: "setTimeout(() => alert(Array.from({length: 120}, (_, i) => `line ${i}`).join('\\n')), 20), true",
        returnByValue: true,
      });
      const [alertBox] = await eventually(() => visibleWindows('Velmoria Launcher').length === 1 && visibleWindows('Velmoria Launcher'),
                                          'the alert');
      await sleep(500);
      const box = geometryOf(alertBox);
      assert.ok(box.y >= 0 && box.y + box.height <= screen.height, `the alert fits the screen: ${JSON.stringify(box)}`);
      const transientFor = execFileSync('xprop', ['-id', alertBox, 'WM_TRANSIENT_FOR']).toString();
      assert.equal(Number(transientFor.match(/window id # (0x[0-9a-f]+)/)[1]), Number(mainId), 'the alert is transient for the launcher');
      xdotool('windowfocus', '--sync', alertBox, 'key', 'Return');
      await eventually(() => visibleWindows('Velmoria Launcher').length === 0, 'the alert to close');

      // A one-line alert keeps its sentence on a line or two, not a word a line.
      await launcher.send('Runtime.evaluate', {
        expression: "setTimeout(() => alert('Please select your game disc image (.iso) first.'), 20), true",
        returnByValue: true,
      });
      const [shortBox] = await eventually(() => visibleWindows('Velmoria Launcher').length === 1 && visibleWindows('Velmoria Launcher'),
                                          'the short alert');
      await sleep(500);
      const short = geometryOf(shortBox);
      assert.ok(short.width >= 300, `the short alert is wide enough for its text: ${JSON.stringify(short)}`);
      xdotool('windowfocus', '--sync', shortBox, 'key', 'Return');
      await eventually(() => visibleWindows('Velmoria Launcher').length === 0, 'the short alert to close');
    }));
  });
}

// A message box with no launcher window to belong to (a panic before the
// window, or in the update self-copy): centred on the screen, and it fits.
test('dialogs (no window manager): a message box without the window is centred on the screen and fits it', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'velmoria-box-'));
  const probe = spawn(join(stageDir, '..', 'tests', 'panic_probe'), ['main'],
                      { cwd: folder, stdio: 'ignore', env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  try {
    const title = 'Velmoria Launcher Error';
    const [box] = await eventually(() => visibleWindows(title).length === 1 && visibleWindows(title), 'the error box');
    await sleep(300);
    const screen = screenSize();
    const at = geometryOf(box);
    assert.ok(at.width <= screen.width && at.height <= screen.height, JSON.stringify(at));
    assert.ok(Math.abs(at.x + at.width / 2 - screen.width / 2) <= 1 && Math.abs(at.y + at.height / 2 - screen.height / 2) <= 1,
              `centred on the screen: ${JSON.stringify(at)}`);
    // Enter answers it, and the probe goes on to its end.
    xdotool('windowfocus', '--sync', box, 'key', 'Return');
    await eventually(() => probe.exitCode !== null || probe.signalCode !== null, 'the box answered', 10000);
  } finally {
    probe.kill();
    rmSync(folder, { recursive: true, force: true });
  }
});

// The compositor runs inside the virtual X display (its X11 backend); its
// output is smaller than the chooser's own default height.
async function withCompositor(body) {
  const runtime = mkdtempSync(join(tmpdir(), 'velmoria-wayland-'));
  const socket = 'velmoria-e2e-dialogs';
  const compositor = spawn('weston', ['--backend=x11-backend.so', '--use-pixman', `--socket=${socket}`,
                                      '--width=1200', '--height=700', '--idle-time=0'],
                           { env: { ...process.env, XDG_RUNTIME_DIR: runtime }, stdio: 'ignore' });
  try {
    await eventually(() => existsSync(join(runtime, socket)), 'the compositor socket');
    await sleep(1000);
    return await body({ GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: socket, XDG_RUNTIME_DIR: runtime, DISPLAY: '',
                        WAYLAND_DEBUG: 'client' });
  } finally {
    compositor.kill();
    await new Promise((resolve) => (compositor.exitCode === null ? compositor.on('exit', resolve) : resolve()));
    rmSync(runtime, { recursive: true, force: true });
  }
}

// The protocol log's xdg toplevels: which object has which title and parent,
// and the last window geometry of each surface's xdg_surface.
function toplevels(output) {
  const found = new Map();
  const surfaceOf = new Map();
  for (const [, xdgSurface, toplevel] of output.matchAll(/xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)/g)) {
    surfaceOf.set(toplevel, xdgSurface);
    found.set(toplevel, { title: null, parent: null, geometry: null });
  }
  for (const [, toplevel, title] of output.matchAll(/xdg_toplevel@(\d+)\.set_title\("([^"]*)"\)/g)) {
    if (found.has(toplevel)) found.get(toplevel).title = title;
  }
  for (const [, toplevel, parent] of output.matchAll(/xdg_toplevel@(\d+)\.set_parent\(xdg_toplevel@(\d+)\)/g)) {
    if (found.has(toplevel)) found.get(toplevel).parent = parent;
  }
  for (const [toplevel, entry] of found) {
    const pattern = new RegExp(`xdg_surface@${surfaceOf.get(toplevel)}\\.set_window_geometry\\((-?\\d+), (-?\\d+), (\\d+), (\\d+)\\)`, 'g');
    for (const [, , , width, height] of output.matchAll(pattern)) entry.geometry = { width: Number(width), height: Number(height) };
  }
  return [...found.entries()].map(([id, entry]) => ({ id, ...entry }));
}

test('dialogs (weston): the file chooser is a child of the launcher\'s window, fits the output and shows over the window', async () => {
  await withCompositor((env) => withLauncher({ env }, async (launcher) => {
    await openPicker(launcher, 'btnBrowseIso');
    const dialog = await eventually(() => toplevels(launcher.output).find((entry) => entry.title === 'Select Grendo ISO' && entry.geometry),
                                    'the chooser on the protocol');
    await sleep(800);
    const entries = toplevels(launcher.output);
    const main = entries.find((entry) => entry.title === MAIN_WINDOW);
    const chooser = entries.find((entry) => entry.id === dialog.id);
    assert.ok(main, 'the launcher window on the protocol');
    assert.equal(chooser.parent, main.id, 'the chooser is the launcher window\'s child');
    assert.ok(chooser.geometry.width <= 1200 && chooser.geometry.height <= 700, `it fits the output: ${JSON.stringify(chooser.geometry)}`);
    // Over the launcher's window: the middle of the page no longer shows the
    // page's dark background but the chooser's light one.
    const shot = join(launcher.root, 'chooser.png');
    execFileSync('import', ['-window', 'root', shot]);
    const middle = execFileSync('convert', [shot, '-crop', '1x1+600+350', '-format', '%[fx:mean]', 'info:']).toString();
    assert.ok(Number(middle) > 0.5, `the chooser covers the middle of the output (brightness ${middle})`);
    xdotool('key', 'Escape');
  }));
});
