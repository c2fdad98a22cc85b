// The frameless window as a desktop window, with the real mouse and keyboard
// (xdotool) under Xvfb: dragged by its title bar, clicked, double-clicked,
// resized from its edges and corners, and typed into; without a window
// manager and under openbox.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { eventually, withLauncher, withWindowManager } from './launcher_harness.mjs';

const MAIN_WINDOW = 'Velmoria Zozizo - Launcher';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) => execFileSync('xdotool', args.map(String)).toString();

function geometry() {
  const out = xdotool('search', '--sync', '--name', MAIN_WINDOW, 'getwindowgeometry', '--shell');
  const value = (name) => Number(out.match(new RegExp(`^${name}=(-?\\d+)$`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

// Presses at `from` (window-relative), moves by `by` in steps with the button
// held, and releases.
async function dragFrom(from, by) {
  const start = geometry();
  const x = start.x + from.x;
  const y = start.y + from.y;
  xdotool('mousemove', '--sync', x, y);
  xdotool('mousedown', 1);
  await sleep(300);
  const steps = 6;
  for (let i = 1; i <= steps; i++) {
    xdotool('mousemove', Math.round(x + (by.x * i) / steps), Math.round(y + (by.y * i) / steps));
    await sleep(60);
  }
  await sleep(200);
  xdotool('mouseup', 1);
  await sleep(300);
}

const count = (lines, wanted) => lines.filter((line) => line === wanted).length;

// A point on the header that is no button: where a press drags the window.
const HEADER_SPOT = { x: 600, y: 20 };
async function assertHeaderSpotIsFree(launcher) {
  const free = await launcher.evaluate(`(() => {
    const target = document.elementFromPoint(${HEADER_SPOT.x}, ${HEADER_SPOT.y});
    return !!target && !!target.closest('#appHeader') &&
        !target.closest('button, a, input, select, textarea');
  })()`);
  assert.ok(free, 'the header spot is free of controls');
}

for (const manager of ['no window manager', 'openbox']) {
  test(`window (${manager}): the title bar drags only while the button is held, and its clicks reach the page`, async () => {
    await withWindowManager(manager, () => withLauncher({}, async (launcher) => {
      await assertHeaderSpotIsFree(launcher);
      const before = geometry();
      await dragFrom(HEADER_SPOT, { x: 120, y: 60 });
      const dragged = geometry();
      assert.deepEqual([dragged.x - before.x, dragged.y - before.y], [120, 60], 'moved with the pointer');
      assert.deepEqual([dragged.width, dragged.height], [before.width, before.height]);

      // A quick click, then the pointer moves with no button held: nothing follows.
      xdotool('mousemove', '--sync', dragged.x + HEADER_SPOT.x, dragged.y + HEADER_SPOT.y);
      xdotool('click', 1);
      await sleep(300);
      xdotool('mousemove', dragged.x + HEADER_SPOT.x + 150, dragged.y + HEADER_SPOT.y + 90);
      await sleep(500);
      assert.deepEqual(geometry(), dragged, 'a click does not leave the window on the pointer');

      // Every release reached the page: the drag's and the click's.
      await eventually(() => launcher.logLines().filter((line) =>
          line.startsWith(`[JS] User Click at (${HEADER_SPOT.x}, ${HEADER_SPOT.y}) on `)).length >= 1,
                       'the click records');

      // And a double-click on the header is the page's emergency reload.
      xdotool('mousemove', '--sync', dragged.x + HEADER_SPOT.x, dragged.y + HEADER_SPOT.y);
      xdotool('click', '--repeat', 2, '--delay', 80, 1);
      await eventually(() => launcher.logLines().includes(
          '[JS] Header double-click emergency recovery: reload()'), 'the double-click reload');
      await eventually(() => count(launcher.logLines(), '[JS] init() completed successfully') === 2,
                       'the page to start again');
      assert.deepEqual(geometry(), dragged, 'the double-click moved nothing');
    }));
  });

  test(`window (${manager}): edges and corners resize the window, never below its minimum size`, async () => {
    await withWindowManager(manager, () => withLauncher({}, async (launcher) => {
      const start = geometry();
      await dragFrom({ x: start.width - 2, y: 300 }, { x: 120, y: 0 });
      const wider = geometry();
      assert.deepEqual([wider.x, wider.y, wider.width, wider.height],
                       [start.x, start.y, start.width + 120, start.height]);

      await dragFrom({ x: wider.width - 3, y: wider.height - 3 }, { x: -60, y: 40 });
      const corner = geometry();
      assert.deepEqual([corner.width, corner.height], [wider.width - 60, wider.height + 40]);

      // The left edge pulled far inwards stops at the minimum width (840).
      await dragFrom({ x: 1, y: 300 }, { x: 400, y: 0 });
      const narrowest = geometry();
      assert.equal(narrowest.width, 840);
      assert.equal(narrowest.x + narrowest.width, corner.x + corner.width, 'the right edge stayed');

      // The page follows the window's size.
      await eventually(async () => (await launcher.evaluate('window.innerWidth')) === 840, 'the page width');

      if (manager === 'openbox') {
        // A maximized window does not resize from its edges.
        await launcher.invoke('toggle_maximize_window');
        await eventually(async () => (await launcher.invoke('is_window_maximized')).value, 'maximized');
        const maximized = geometry();
        await dragFrom({ x: maximized.width - 2, y: 300 }, { x: -150, y: 0 });
        assert.deepEqual(geometry(), maximized);
        await launcher.invoke('toggle_maximize_window');
      }
    }));
  });

  test(`window (${manager}): the page's alert and confirm are the launcher's own dialogs, answered by keyboard`, async () => {
    await withWindowManager(manager, () => withLauncher({}, async (launcher) => {
      const ask = (script) => launcher.send('Runtime.evaluate', {
        expression: `setTimeout(() => { window.__answer = String(${script}); }, 50), true`, returnByValue: true });
      // The dialog holds the page's script, so nothing is evaluated until it is
      // answered; the key goes to it once it is on screen.
      const visibleDialogs = () => {
        try {
          return xdotool('search', '--onlyvisible', '--name', '^Velmoria Launcher$').trim().split('\n');
        } catch {
          return [];  // xdotool fails when nothing matches
        }
      };
      const dialogKey = async (key) => {
        const [dialog] = await eventually(() => visibleDialogs().length === 1 && visibleDialogs(),
                                          'one dialog on screen');
        await sleep(300);
        xdotool('windowfocus', '--sync', dialog, 'key', key);
        await eventually(() => visibleDialogs().length === 0, 'the dialog to close');
      };
      const answered = () => eventually(async () => (await launcher.evaluate(
          "'__answer' in window ? {answer: window.__answer} : null")), 'the answer');

      await ask("alert('Failed to launch game: <b>not markup</b>')");
      await dialogKey('Return');
      assert.deepEqual(await answered(), { answer: 'undefined' });

      await launcher.evaluate('(delete window.__answer, true)');
      await ask("confirm('Compile the game as well?')");
      await dialogKey('Escape');
      assert.deepEqual(await answered(), { answer: 'false' });

      await launcher.evaluate('(delete window.__answer, true)');
      await ask("confirm('Compile the game as well?')");
      await dialogKey('Return');
      assert.deepEqual(await answered(), { answer: 'true' });
    }));
  });

  test(`window (${manager}): each key press is recorded once and F5 reloads once`, async () => {
    await withWindowManager(manager, () => withLauncher({}, async (launcher) => {
      xdotool('search', '--sync', '--name', MAIN_WINDOW, 'windowfocus', '--sync', 'key', '--delay', 100,
              'a', 'b', 'F5');
      await eventually(() => count(launcher.logLines(), '[JS] init() completed successfully') === 2,
                       'the page to start again');
      await sleep(300);
      const lines = launcher.logLines();
      assert.equal(count(lines, '[NATIVE] [NATIVE_KEY] KeyDown vk=0x41 (65)'), 1);
      assert.equal(count(lines, '[NATIVE] [NATIVE_KEY] KeyDown vk=0x42 (66)'), 1);
      assert.equal(count(lines, '[NATIVE] [NATIVE_KEY] KeyDown vk=0x74 (116)'), 1);
      assert.equal(count(lines, '[NATIVE] [NATIVE_KEY] F5 key detected! Forcing native CoreWebView2.Reload()...'), 1);
    }));
  });
}

// Where no window manager answers a maximize, the launcher fills the monitor's
// work area itself (the whole screen here) and restores its own place.
test('window (no window manager): Maximize fills the screen and Restore puts the window back, by the page\'s button', async () => {
  await withLauncher({}, async (launcher) => {
    const before = geometry();
    const pressMaximize = async () => {
      const at = await launcher.evaluate(`(() => {
        const r = document.getElementById('btnWindowMaximize').getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
      })()`);
      const now = geometry();
      xdotool('mousemove', '--sync', now.x + at[0], now.y + at[1]);
      xdotool('click', 1);
    };
    const restoreShown = () => launcher.evaluate("!document.getElementById('iconRestore').hasAttribute('hidden')");

    await pressMaximize();
    await eventually(() => JSON.stringify(geometry()) === JSON.stringify({ x: 0, y: 0, width: 1280, height: 800 }),
                     'the window filling the screen');
    assert.deepEqual(await launcher.invoke('is_window_maximized'), { ok: true, value: true });
    await eventually(restoreShown, 'the restore icon');
    assert.equal(await launcher.evaluate("document.getElementById('btnWindowMaximize').getAttribute('aria-label')"), 'Restore');
    await eventually(async () => (await launcher.evaluate('window.innerWidth')) === 1280, 'the page filling it');

    // Maximized, the window neither resizes from its edges nor moves by its title bar.
    await dragFrom({ x: 1280 - 2, y: 300 }, { x: -150, y: 0 });
    await dragFrom(HEADER_SPOT, { x: 120, y: 60 });
    assert.deepEqual(geometry(), { x: 0, y: 0, width: 1280, height: 800 });

    await pressMaximize();
    await eventually(() => JSON.stringify(geometry()) === JSON.stringify(before), 'the window back in its place');
    assert.deepEqual(await launcher.invoke('is_window_maximized'), { ok: true, value: false });
    await eventually(async () => !(await restoreShown()), 'the maximize icon again');
  });
});
