// Each web view mode in the real launcher: what it sets is in force in the
// web view (its settings read back, the variables its web process inherited,
// what the page and the accessibility bus see), and the page still paints.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, readFileSync, readdirSync, readlinkSync} from 'node:fs';
import {join} from 'node:path';
import {eventually, startSessionBus, withLauncher} from './launcher_harness.mjs';

const TUNING_VARIABLES = ['WEBKIT_DISABLE_DMABUF_RENDERER', 'WEBKIT_A11Y_BUS_ADDRESS', 'NO_AT_BRIDGE'];

function dbusCall(bus, ...call) {
  return execFileSync('dbus-send', [`--bus=${bus}`, '--print-reply', ...call],
                      {stdio: ['ignore', 'pipe', 'ignore']}).toString();
}

// The processes connected to the accessibility bus of `sessionBus`.
function accessibilityBusProcesses(sessionBus) {
  const reply = dbusCall(sessionBus, '--dest=org.a11y.Bus', '/org/a11y/bus',
                         'org.a11y.Bus.GetAddress');
  const bus = reply.match(/string "(.*)"/)[1];
  const names = [...dbusCall(bus, '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
                             'org.freedesktop.DBus.ListNames').matchAll(/string "(:[^"]+)"/g)];
  const processes = new Set();
  for (const [, name] of names) {
    try {
      const pid = dbusCall(bus, '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
                           'org.freedesktop.DBus.GetConnectionUnixProcessID', `string:${name}`);
      processes.add(Number(pid.match(/uint32 (\d+)/)[1]));
    } catch {
      // A connection that has gone meanwhile (dbus-send's own among them).
    }
  }
  return processes;
}

function environmentOf(pid) {
  const entries = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return new Map(entries.map((entry) => [entry.slice(0, entry.indexOf('=')),
                                         entry.slice(entry.indexOf('=') + 1)]));
}

// Whether the web process has loaded a GLES library, which WebKitGTK renders
// the composited page with; without GPU compositing it paints on the CPU.
function rendersWithGl(pid) {
  return /libGLESv2\.so/.test(readFileSync(`/proc/${pid}/maps`, 'utf8'));
}

const PROBE = {left: 40, top: 300, size: 64};

// Puts a square of pure magenta on top of the page and waits two frames.
function showProbe(launcher) {
  return launcher.evaluate(`new Promise((resolve) => {
    const probe = document.createElement('div');
    Object.assign(probe.style, {position: 'fixed', left: '${PROBE.left}px', top: '${PROBE.top}px',
      width: '${PROBE.size}px', height: '${PROBE.size}px', background: 'rgb(255, 0, 255)',
      zIndex: '2147483647'});
    document.body.appendChild(probe);
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
  })`);
}

function magick(...args) {
  return execFileSync('convert', args).toString().trim();
}

// The screen shows the probe whole, and the page's own drawing around it: a
// blank or black window has one or two colours, the page's text, logo and
// controls thousands.
function paintedScreen(file) {
  execFileSync('import', ['-window', 'root', file]);
  const magenta = Number(magick(file, '-fill', 'black', '+opaque', '#FF00FF', '-fill', 'white',
                                '-opaque', '#FF00FF', '-format', '%[fx:round(mean*w*h)]', 'info:'));
  const colours = Number(magick(file, '-unique-colors', '-format', '%w', 'info:'));
  return {magenta, colours};
}

// A machine without a GPU render node draws without compositing in every mode:
// compositing there would run through a software rasteriser.
const hasRenderNode = existsSync('/dev/dri') &&
    readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
const defaults = {policy: hasRenderNode ? 'always' : 'never', gl: hasRenderNode, webgl: true,
                  variables: {}, onAccessibilityBus: true};
const withoutGpu = {policy: 'never', gl: false, variables: {WEBKIT_DISABLE_DMABUF_RENDERER: '1'}};
const withoutAccessibility = {WEBKIT_A11Y_BUS_ADDRESS: '', NO_AT_BRIDGE: '1'};

const MODES = [
  {mode: 'full', ...defaults},
  {mode: 'nogpu', ...defaults, ...withoutGpu},
  {mode: 'noa11y', ...defaults, variables: withoutAccessibility, onAccessibilityBus: false},
  {mode: 'minimal', ...defaults, ...withoutGpu, webgl: false, onAccessibilityBus: false,
   variables: {...withoutGpu.variables, ...withoutAccessibility}},
  {mode: 'none', ...defaults},
];

for (const expected of MODES) {
  test(`web view mode ${expected.mode}: its settings are in force and the page paints`, async () => {
    const bus = await startSessionBus();
    const env = {VELMORIA_WEBVIEW_MODE: expected.mode, DBUS_SESSION_BUS_ADDRESS: bus.address};
    // Nothing from the test's own environment may decide the outcome.
    for (const name of TUNING_VARIABLES) env[name] = undefined;
    try {
      await withLauncher({env}, async (launcher) => {
        const record = launcher.logLines().find((line) => line.startsWith('[NATIVE] WebView mode '));
        assert.ok(record, 'the mode record');
        assert.ok(record.startsWith(`[NATIVE] WebView mode ${expected.mode}: set `), record);
        assert.ok(record.includes(`in force: hardware acceleration policy ${expected.policy}, `),
                  record);
        assert.ok(record.includes(`WebGL ${expected.webgl ? 'on' : 'off'}`), record);

        const [webProcess] = launcher.webProcessIds();
        assert.ok(webProcess, 'the launcher runs a web process');
        const inherited = environmentOf(webProcess);
        for (const name of TUNING_VARIABLES) {
          assert.equal(inherited.get(name), expected.variables[name], `${name} in the web process`);
        }

        await showProbe(launcher);
        const shot = join(launcher.root, `mode-${expected.mode}.png`);
        const screen = await eventually(() => {
          const seen = paintedScreen(shot);
          return seen.magenta === PROBE.size * PROBE.size && seen;
        }, 'the probe on the screen', 10000);
        assert.ok(screen.colours > 500, `the page's own drawing (${screen.colours} colours)`);
        if (process.env.VELMORIA_SCREENSHOT_DIR) {
          execFileSync('cp', [shot, process.env.VELMORIA_SCREENSHOT_DIR]);
        }
        assert.equal(rendersWithGl(webProcess), expected.gl, 'GL rendering in the web process');
        // Only after that look: a WebGL context loads the GL libraries whatever the mode.
        assert.equal(await launcher.evaluate(
            "document.createElement('canvas').getContext('webgl') !== null"), expected.webgl);

        const ours = [launcher.child.pid, webProcess];
        if (expected.onAccessibilityBus) {
          await eventually(() => ours.every((pid) => accessibilityBusProcesses(bus.address).has(pid)),
                           'the launcher and its web process on the accessibility bus');
        } else {
          const connected = accessibilityBusProcesses(bus.address);
          assert.deepEqual(ours.filter((pid) => connected.has(pid)), [],
                           'nothing of the launcher on the accessibility bus');
        }
      });
    } finally {
      bus.stop();
    }
  });
}

test('the Chromium log holds what the web processes write to their standard error', async () => {
  // An unknown debug channel makes every WebKit process say so on its standard error.
  const env = {WEBKIT_DEBUG: 'NoSuchChannel'};
  await withLauncher({args: ['--debug', '--chromium-log'], env}, async (launcher) => {
    const chromiumLog = join(launcher.root, 'launcher-chromium.log');
    const [webProcess] = launcher.webProcessIds();
    assert.ok(webProcess, 'the launcher runs a web process');
    assert.equal(readlinkSync(`/proc/${webProcess}/fd/2`), chromiumLog);
    assert.match(readFileSync(chromiumLog, 'utf8'), /Unknown logging channel: NoSuchChannel/);
  });
});
