// Window chrome and page-wide behaviour: tabs, drag region, window buttons,
// keyboard reloads, the global hooks, the keep-alive and the page's log lines.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnvironment } from './page_harness.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const withPage = (options, body) => env.withPage(options, body);

const count = async (session, cmd) => (await session.calls(cmd)).length;

describe('tabs', () => {
  test('exactly one panel shows; the chosen tab takes the active look', async () => {
    await withPage({}, async (session) => {
      const view = () => session.page.evaluate(() => ({
        shown: ['tabSettings', 'tabFixes', 'tabBuild'].filter((id) => !document.getElementById(id).hidden),
        active: Array.from(document.querySelectorAll('.tab-button.active'), (b) => b.id),
        activeColour: getComputedStyle(document.querySelector('.tab-button.active')).borderBottomColor,
      }));
      assert.deepEqual(await view(), { shown: ['tabSettings'], active: ['tabBtnSettings'], activeColour: 'rgb(56, 189, 248)' });
      for (const [button, panel] of [['#tabBtnFixes', 'tabFixes'], ['#tabBtnBuild', 'tabBuild'], ['#tabBtnSettings', 'tabSettings']]) {
        await session.page.click(button);
        const shown = await view();
        assert.deepEqual(shown.shown, [panel]);
        assert.deepEqual(shown.active, [button.slice(1)]);
      }
    });
  });

  test('the banner button leads to the Setup Game tab', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#btnGoToSetup');
      assert.equal(await session.visible('#tabBuild'), true);
    });
  });
});

describe('drag region and window buttons', { concurrency: 4 }, () => {
  const presses = [
    { on: '#appLogo', button: 'left', drags: true },
    { on: '#appVersionBadge', button: 'left', drags: true },
    { on: '#gameStatusBadge', button: 'left', drags: true },
    { on: '#appHeader', button: 'left', drags: true, position: { x: 600, y: 30 } },
    { on: '#appHeader', button: 'right', drags: false, position: { x: 600, y: 30 } },
    { on: '#appHeader', button: 'middle', drags: false, position: { x: 600, y: 30 } },
    { on: '#btnCheckUpdates', button: 'left', drags: false },
    { on: '#btnWindowMinimize svg', button: 'left', drags: false },
    { on: '#tabBtnFixes', button: 'left', drags: false },
  ];
  for (const { on, button, drags, position } of presses) {
    test(`a ${button} press on ${on}${position ? ' free space' : ''} ${drags ? 'starts' : 'does not start'} a drag`, async () => {
      await withPage({}, async (session) => {
        const box = await session.page.locator(on).first().boundingBox();
        const x = position ? position.x : box.x + box.width / 2;
        const y = position ? position.y : box.y + box.height / 2;
        await session.page.mouse.move(x, y);
        await session.page.mouse.down({ button });
        await session.page.mouse.up({ button });
        assert.equal(await count(session, 'start_drag_window'), drags ? 1 : 0);
      });
    });
  }

  test('a failing drag is ignored', async () => {
    await withPage({ answers: { start_drag_window: { error: 'no window' } } }, async (session) => {
      await session.page.mouse.click(600, 30);
      assert.equal(await count(session, 'start_drag_window'), 1);
    });
  });

  test('minimize, maximize with its icon swap, and close call their commands', async () => {
    await withPage({}, async (session) => {
      const icons = () => session.page.evaluate(() => [document.getElementById('iconMaximize').hasAttribute('hidden'), document.getElementById('iconRestore').hasAttribute('hidden')]);
      assert.deepEqual(await icons(), [false, true]);
      await session.page.click('#btnWindowMinimize');
      assert.equal(await count(session, 'minimize_window'), 1);
      await session.setAnswer('is_window_maximized', { value: true });
      await session.page.click('#btnWindowMaximize');
      await session.page.waitForFunction(() => document.getElementById('iconMaximize').hasAttribute('hidden'));
      assert.deepEqual(await icons(), [true, false]);
      assert.equal(await session.page.getAttribute('#btnWindowMaximize', 'title'), 'Maximize');
      await session.setAnswer('is_window_maximized', { value: false });
      await session.page.click('#btnWindowMaximize');
      await session.page.waitForFunction(() => !document.getElementById('iconMaximize').hasAttribute('hidden'));
      assert.equal(await count(session, 'toggle_maximize_window'), 2);
      await session.page.click('#btnWindowClose');
      assert.equal(await count(session, 'close_window'), 1);
    });
  });

  test('a maximize done by the system shows up through the resize event', async () => {
    await withPage({}, async (session) => {
      await session.setAnswer('is_window_maximized', { value: true });
      await session.page.setViewportSize({ width: 1200, height: 800 });
      await session.page.waitForFunction(() => document.getElementById('iconMaximize').hasAttribute('hidden'));
    });
  });

  test('failures: a refused toggle leaves the icon; a failed state query changes nothing; a refused close closes the window itself', async () => {
    await withPage({ answers: { toggle_maximize_window: { error: 'nope' }, close_window: { error: 'gone' } } }, async (session) => {
      const before = await count(session, 'is_window_maximized');
      const errors = [];
      session.page.on('console', (message) => errors.push(message.text()));
      await session.page.click('#btnWindowMaximize');
      await session.page.waitForTimeout(50);
      assert.equal(await count(session, 'is_window_maximized'), before, 'no icon refresh after a refused toggle');
      assert.ok(errors.some((text) => text.startsWith('Failed to toggle maximize window:')));
      await session.setAnswer('is_window_maximized', { error: 'unknown' });
      await session.page.setViewportSize({ width: 1000, height: 700 });
      await session.page.waitForTimeout(50);
      assert.equal(await session.page.evaluate(() => document.getElementById('iconMaximize').hasAttribute('hidden')), false);
      await session.page.evaluate(() => {
        window.close = () => {
          window.__closedByPage = true;
        };
      });
      await session.page.click('#btnWindowClose');
      await session.page.waitForFunction(() => window.__closedByPage === true);
    });
  });
});

describe('keyboard, context menu and reloads', { concurrency: 4 }, () => {
  // Every reload shows up as a second "init() started" in the session's record.
  const reloads = (session) => session.recordedLogLines().filter((line) => line === 'init() started').length - 1;

  const keys = [
    { key: 'F5', reloads: true },
    { key: 'Shift+F5', reloads: true },
    { key: 'Control+Alt+F5', reloads: true },
    { key: 'Control+r', reloads: true },
    { key: 'Control+Shift+R', reloads: true },
    { key: 'r', reloads: false },
    { key: 'Shift+R', reloads: false },
    { key: 'Alt+r', reloads: false },
    { key: 'Control+t', reloads: false },
  ];
  for (const { key, reloads: expected } of keys) {
    test(`${key} ${expected ? 'reloads' : 'does not reload'} the page`, async () => {
      await withPage({}, async (session) => {
        await session.page.evaluate(() => document.activeElement.blur());
        await session.page.keyboard.press(key);
        if (expected) {
          await session.waitReady();
          for (let i = 0; i < 100 && reloads(session) < 1; i += 1) await session.page.waitForTimeout(20);
          const lines = session.recordedLogLines();
          const manual = lines.indexOf('Manual reload triggered via keyboard shortcut');
          assert.ok(manual > 0 && lines.indexOf('init() started', manual) > manual, 'logged before the reload');
          assert.equal(reloads(session), 1);
        } else {
          assert.equal(await session.page.evaluate(() => document.body.dataset.ready), 'true');
          assert.ok(!(await session.logLines()).includes('Manual reload triggered via keyboard shortcut'));
          assert.equal(reloads(session), 0);
        }
      });
    });
  }

  test('every key-down is logged with its key, code and the Control and Alt states', async () => {
    await withPage({}, async (session) => {
      await session.page.keyboard.press('a');
      await session.page.keyboard.press('Control+Alt+b');
      const lines = (await session.logLines()).filter((line) => line.startsWith('JS KeyDown'));
      assert.deepEqual(lines, [
        "JS KeyDown: key='a' code='KeyA' ctrl=false alt=false",
        "JS KeyDown: key='Control' code='ControlLeft' ctrl=true alt=false",
        "JS KeyDown: key='Alt' code='AltLeft' ctrl=true alt=true",
        "JS KeyDown: key='b' code='KeyB' ctrl=true alt=true",
      ]);
    });
  });

  test('a double-click on the header logs the recovery line and reloads', async () => {
    await withPage({}, async (session) => {
      await session.page.dblclick('#appVersionBadge');
      await session.waitReady();
      for (let i = 0; i < 100 && reloads(session) < 1; i += 1) await session.page.waitForTimeout(20);
      const lines = session.recordedLogLines();
      const recovery = lines.indexOf('Header double-click emergency recovery: reload()');
      assert.ok(recovery > 0 && lines.indexOf('init() started', recovery) > recovery);
      assert.equal(await session.visible('#tabSettings'), true, 'a reload starts on Settings');
    });
  });

  test('the context menu is cancelled everywhere, the build console included', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#tabBtnBuild');
      const cancelled = await session.page.evaluate(() =>
        ['buildConsole', 'appHeader', 'btnLaunch'].map((id) => {
          const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
          document.getElementById(id).dispatchEvent(event);
          return event.defaultPrevented;
        }),
      );
      assert.deepEqual(cancelled, [true, true, true]);
    });
  });
});

describe('log lines', () => {
  test('module start logs the JS Init line first, then init() started and completed', async () => {
    await withPage({ viewport: { width: 900, height: 600 } }, async (session) => {
      const lines = await session.logLines();
      assert.match(lines[0], /^JS Init: innerSize=900x600, screen=\d+x\d+, dpr=1, ua=Mozilla\/5\.0 .+$/);
      assert.equal(lines[1], 'init() started');
      assert.equal(lines.at(-1), 'init() completed successfully');
    });
  });

  test('clicks name the element under the pointer: SPAN, BUTTON, svg or path', async () => {
    await withPage({}, async (session) => {
      await session.page.locator('#tabBtnSettings span').click();
      const tab = await session.page.locator('#tabBtnSettings').boundingBox();
      await session.page.mouse.click(tab.x + 3, tab.y + 3);
      await session.page.locator('#tabBtnSettings svg').click({ position: { x: 7, y: 7 } });
      const clicks = (await session.logLines()).filter((line) => line.startsWith('User Click'));
      assert.equal(clicks.length, 3);
      assert.match(clicks[0], /^User Click at \(\d+(\.\d+)?, \d+(\.\d+)?\) on <SPAN> id=''$/);
      assert.equal(clicks[1], `User Click at (${tab.x + 3}, ${tab.y + 3}) on <BUTTON> id='tabBtnSettings'`);
      assert.match(clicks[2], /on <(svg|path|circle)> id=''$/);
    });
  });

  test('the keep-alive ticks every second and logs a heartbeat every third tick', async () => {
    await withPage({ clock: true }, async (session) => {
      await session.page.clock.pauseAt(new Date(Date.now() + 60_000));
      const heartbeats = async () => (await session.logLines()).filter((line) => line.startsWith('JS Heartbeat'));
      const initial = (await heartbeats()).length;
      const state = () => session.page.evaluate(() => document.getElementById('compositor-heartbeat').style.transform);
      const first = await state();
      await session.page.clock.runFor(1000);
      assert.notEqual(await state(), first, 'the heartbeat element moves every tick');
      await session.page.clock.runFor(8000);
      const lines = (await heartbeats()).slice(initial);
      assert.ok(lines.length >= 2, lines.join('|'));
      for (const line of lines) {
        assert.match(line, /^JS Heartbeat #(\d+) \(\1s\): visibility=visible, active=<BODY>$/);
        assert.equal(Number(/#(\d+)/.exec(line)[1]) % 3, 0);
      }
      const keepAlive = await session.page.evaluate(() =>
        ['compositor-heartbeat', 'compositor-canvas-keepalive'].map((id) => {
          const style = getComputedStyle(document.getElementById(id));
          return [style.position, style.width, style.height, style.opacity, style.pointerEvents, style.zIndex].join(' ');
        }),
      );
      assert.deepEqual(keepAlive, ['fixed 1px 1px 0.01 none 99999', 'fixed 1px 1px 0.01 none 99999']);
    });
  });

  test('uncaught errors and rejections are logged; the shell drag refusal is not', async () => {
    await withPage({}, async (session) => {
      await session.page.evaluate(() => {
        setTimeout(() => {
          throw new Error('late failure');
        });
        Promise.reject(new Error('nobody waits'));
        Promise.reject('plain text reason');
        Promise.reject(new Error('shell:window.start_dragging not allowed on window "main"'));
      });
      await session.page.waitForTimeout(100);
      const lines = (await session.logLines()).filter((line) => /^(GLOBAL_ERROR|UNHANDLED_REJECTION)/.test(line));
      assert.equal(lines.length, 3, lines.join('\n'));
      assert.match(lines.find((l) => l.startsWith('GLOBAL_ERROR')), /^GLOBAL_ERROR: Uncaught Error: late failure at .*:\d+:\d+$/);
      assert.ok(lines.some((l) => l.startsWith('UNHANDLED_REJECTION: Error: nobody waits\n    at ')), 'the stack text');
      assert.ok(lines.includes('UNHANDLED_REJECTION: plain text reason'));
      session.pageErrors.length = 0;
    });
  });

  test('a failing log call is ignored and the page carries on', async () => {
    await withPage({ answers: { log_message: { error: 'log is gone' } } }, async (session) => {
      await session.page.click('#tabBtnFixes');
      assert.equal(await session.visible('#tabFixes'), true);
    });
  });
});

describe('first frame and idle motion', () => {
  const bodyShown = (session) =>
    session.page.evaluate(() => ({
      visibility: getComputedStyle(document.body).visibility,
      background: getComputedStyle(document.body).backgroundColor,
    }));

  test('the page stays hidden, showing the window colour, until init has filled it', async () => {
    await withPage({ answers: { load_settings: { hold: true } }, ready: false }, async (session) => {
      await session.page.waitForFunction(() => window.__fake.heldCount('load_settings') === 1);
      assert.deepEqual(await bodyShown(session), { visibility: 'hidden', background: 'rgba(0, 0, 0, 0)' });
      await session.release('load_settings', { value: null });
      await session.waitReady();
      assert.deepEqual(await bodyShown(session), { visibility: 'visible', background: 'rgb(15, 17, 23)' });
      assert.equal(await session.page.locator('.custom-select-trigger').first().isVisible(), true);
    });
  });

  test('a script that arrives before the document is parsed logs at once and sets the page up once it is', async () => {
    await withPage({ splitMs: 400 }, async (session) => {
      const lines = await session.logLines();
      assert.match(lines[0], /^JS Init: /);
      assert.deepEqual(lines.slice(1), ['init() started', 'init() completed successfully']);
      const { logged, parsed } = await session.page.evaluate(() => ({
        logged: window.__fake.callTimes[0],
        parsed: performance.getEntriesByType('navigation')[0].domContentLoadedEventStart,
      }));
      assert.ok(logged < 400 && parsed >= 400, `JS Init at ${logged} ms, document parsed at ${parsed} ms`);
      assert.equal(await session.page.evaluate(() => document.querySelectorAll('.custom-select-trigger').length), 11);
      assert.equal(await session.page.evaluate(() => document.querySelectorAll('#compositor-heartbeat').length), 1);
      await session.page.click('#tabBtnFixes');
      assert.equal(await session.visible('#tabFixes'), true);
    });
  });

  test('a start that never finishes still shows the page after about three seconds', async () => {
    await withPage({ answers: { is_dev_mode: { hold: true } }, ready: false }, async (session) => {
      await session.page.waitForFunction(() => window.__fake.heldCount('is_dev_mode') === 1);
      await session.page.waitForTimeout(2500);
      assert.equal((await bodyShown(session)).visibility, 'hidden');
      await session.page.waitForFunction(() => getComputedStyle(document.body).visibility === 'visible', null, { timeout: 2000 });
      assert.deepEqual(await bodyShown(session), { visibility: 'visible', background: 'rgb(15, 17, 23)' });
      await session.page.click('#tabBtnFixes');
      assert.equal(await session.visible('#tabFixes'), true, 'and usable');
    });
  });

  test('the status dot pulses once a second with the page tick, and not at all when the desktop asks for less motion', async () => {
    // Sampled every 100 ms for 2.5 s: the opacities seen and whether anything
    // animates per frame (nothing should: the tick changes the dot).
    const sample = (session) =>
      session.page.evaluate(async () => {
        const seen = new Set();
        for (let i = 0; i < 25; i += 1) {
          seen.add(getComputedStyle(document.querySelector('#gameStatusBadge .status-dot')).opacity);
          await new Promise((r) => setTimeout(r, 100));
        }
        return { opacities: [...seen].sort(), animations: document.getAnimations().length };
      });
    for (const [reducedMotion, opacities] of [
      ['no-preference', ['0.5', '1']],
      ['reduce', ['1']],
    ]) {
      await withPage({ reducedMotion }, async (session) => {
        assert.deepEqual(await sample(session), { opacities, animations: 0 }, reducedMotion);
      });
    }
  });
});
