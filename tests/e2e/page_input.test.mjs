// The page from the keyboard alone and by drag and drop, in the real launcher:
// real key presses choose drop-down entries that reach the settings file, and
// a disc image dropped on the window becomes the build's ISO.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { dropOnLauncher, eventually, withLauncher } from './launcher_harness.mjs';

const js = (value) => JSON.stringify(value);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const standInPwsh = fileURLToPath(new URL('../../tools/sample-pwsh', import.meta.url));
const withPwsh = { env: { PATH: `${standInPwsh}:${process.env.PATH}` } };
const MAIN_WINDOW = 'Velmoria Zozizo - Launcher';

// Keys to the launcher's window (no window manager runs, so focus it first).
function keys(...sequence) {
  execFileSync('xdotool', ['search', '--sync', '--name', MAIN_WINDOW, 'windowfocus', '--sync', 'key', '--delay', '60', ...sequence]);
}

function settingsFile(launcher) {
  const file = join(launcher.root, 'private', 'launcher-usa.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

const triggerOf = (id) => `document.getElementById(${js(id)}).parentElement.querySelector('.custom-select-trigger')`;
const focusTrigger = (launcher, id) => launcher.evaluate(`(${triggerOf(id)}.focus(), true)`);
const shownText = (launcher, id) => launcher.evaluate(`${triggerOf(id)}.textContent.replace('▼', '')`);
const listOpen = (launcher) => launcher.evaluate("document.querySelector('.custom-select-list') !== null");

test('page input: drop-downs are chosen with real key presses and saved', async () => {
  await withLauncher({}, async (launcher) => {
    await focusTrigger(launcher, 'windowSize');
    keys('Down', 'Down', 'Return');
    await eventually(() => settingsFile(launcher)?.WindowSize === '1920x1080', 'the window size chosen with arrows and Enter');
    assert.equal(await shownText(launcher, 'windowSize'), '1920x1080 (1080p)');
    assert.equal(await listOpen(launcher), false);

    await focusTrigger(launcher, 'fullscreen');
    keys('space', 'End', 'space');
    await eventually(() => settingsFile(launcher)?.Fullscreen === true, 'full screen chosen with Space and End');

    // Escape closes without a change and leaves the focus on the trigger.
    await focusTrigger(launcher, 'renderScale');
    keys('Return', 'Down');
    await eventually(() => listOpen(launcher), 'the render scale list');
    keys('Escape');
    await eventually(async () => !(await listOpen(launcher)), 'the list to close');
    assert.equal(await launcher.evaluate(`document.activeElement === ${triggerOf('renderScale')}`), true);
    assert.equal(await shownText(launcher, 'renderScale'), '1x - Native (720p)');

    // Type-ahead by the first letter; the list shows the Korean entry's own script.
    await focusTrigger(launcher, 'language');
    keys('Return', 'k');
    await eventually(async () => (await launcher.evaluate(
        "document.querySelector('.custom-select-option.active')?.textContent")) === 'Korean (한국어)', 'the Korean entry highlighted');
    await new Promise((resolve) => setTimeout(resolve, 300));
    if (process.env.VELMORIA_SCREENSHOT_DIR) {
      launcher.screenshot(join(process.env.VELMORIA_SCREENSHOT_DIR, 'language-list.png'));
    }
    keys('Return');
    await eventually(() => settingsFile(launcher)?.Language === 'Korean', 'Korean chosen by type-ahead');
    assert.equal(settingsFile(launcher).WindowSize, '1920x1080');
    assert.equal(settingsFile(launcher).RenderScale, 1, 'Escape changed nothing');
  });
});

test('page input: a dropped .iso file is chosen on the Setup Game tab; other files are refused', async () => {
  await withLauncher({}, async (launcher) => {
    const iso = join(launcher.root, 'Grendo (USA) #1.ISO');
    const notes = join(launcher.root, 'notes.txt');
    writeFileSync(iso, 'sample disc image');
    writeFileSync(notes, 'not a disc image');
    const fileUri = (path) => `file://${encodeURI(path).replace(/#/g, '%23')}`;

    await dropOnLauncher([fileUri(iso)]);
    await eventually(async () => (await launcher.evaluate("document.getElementById('txtIsoPath').value")) === iso, 'the dropped ISO in the field');
    assert.equal(await launcher.evaluate("document.querySelector('.tab-button.active').id"), 'tabBtnBuild');

    await dropOnLauncher([fileUri(notes)]);
    await eventually(async () => (await launcher.evaluate(
        "Array.from(document.querySelectorAll('#buildConsole .console-line')).at(-1)?.textContent")) ===
        'Only .iso files can be used: drop one game disc image (.iso file) on the window.', 'the refusal in the console');
    assert.equal(await launcher.evaluate("document.getElementById('txtIsoPath').value"), iso, 'the chosen ISO stays');
  });
});

// One pixel of the screen as [r, g, b].
function screenPixel(launcher, x, y) {
  const file = join(launcher.root, 'screen.png');
  launcher.screenshot(file);
  const text = execFileSync('convert', [file, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']).toString();
  return text.match(/\((\d+),(\d+),(\d+)/).slice(1, 4).map(Number);
}

test('page input: the dimmed launching button is on screen while the launch holds the window', async () => {
  await withLauncher(withPwsh, async (launcher) => {
    // A game that looks ready but fails to start: the launch runs its whole check.
    mkdirSync(join(launcher.root, 'game-data', 'bin'), { recursive: true });
    writeFileSync(join(launcher.root, 'game-data', 'default.xex'), 'x');
    writeFileSync(join(launcher.root, 'game-data', 'bin', 'grendo.exe'), 'x');
    await launcher.evaluate(`(() => {
      const field = document.getElementById('gameDataRoot');
      field.dispatchEvent(new Event('change', {bubbles: true}));
      return true;
    })()`);
    await eventually(async () => (await launcher.evaluate("document.getElementById('btnLaunchText').textContent")) === 'LAUNCH GAME' &&
                                 (await launcher.evaluate("document.getElementById('gameStatusBadge').textContent")).includes('Game Ready'), 'a ready game');
    rmSync(join(launcher.root, 'game-data', 'default.xex'));

    // A point inside the button, left of its icon and text.
    const box = await launcher.evaluate(`(() => {
      const r = document.getElementById('btnLaunch').getBoundingClientRect();
      return {x: Math.round(r.left + 12), y: Math.round(r.top + r.height / 2)};
    })()`);
    const [wx, wy] = execFileSync('xdotool', ['search', '--sync', '--name', MAIN_WINDOW, 'getwindowgeometry', '--shell'])
        .toString().match(/X=(\d+)\nY=(\d+)/).slice(1).map(Number);
    const at = [wx + box.x, wy + box.y];
    assert.deepEqual(screenPixel(launcher, ...at), [77, 124, 15], 'the button in its own green before the press');

    // The click must not wait for the launch, which holds the inspector too.
    await launcher.send('Runtime.evaluate', {
      expression: "setTimeout(() => document.getElementById('btnLaunch').click(), 50), true",
      returnByValue: true,
    });
    // Well inside the 1.5 s that the launch holds the window for.
    await sleep(600);
    const [r, g, b] = screenPixel(launcher, ...at);
    assert.ok(g < 100 && r < 60, `the button is drawn dimmed during the launch (${r}, ${g}, ${b})`);
  });
});
