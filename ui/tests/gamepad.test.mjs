// The page with a scripted gamepad (a fake navigator.getGamepads and the
// connection events): every tab reached and used, a drop-down, the slider,
// the update dialog, the launch, scrolling, the focus ring, the hints, and
// that the pads are read only while one is connected.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULTS, READY, startPageEnvironment } from './page_harness.mjs';
import { installScriptedGamepad } from './scripted_gamepad.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const ACCENT = 'rgb(56, 189, 248)';

// A page with the scripted gamepad connected.
const withPad = (options, body) =>
  env.withPage(options, body, async (session) => {
    await session.page.evaluate(installScriptedGamepad);
    await session.page.evaluate(() => window.__pad.connect());
  });

const press = (session, ...buttons) => session.page.evaluate((list) => window.__pad.sequence(list), buttons);

// The focused control by id, a drop-down's trigger by its select's id.
const focused = (session) =>
  session.page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    if (element.classList.contains('custom-select-trigger')) return `▼${element.parentElement.querySelector('select').id}`;
    return element.id || element.tagName;
  });

const focusOn = (session, selector) => session.page.evaluate((css) => document.querySelector(css).focus(), selector);
const trigger = (id) => `.custom-select:has(#${id}) .custom-select-trigger`;
const saves = async (session) => (await session.calls('save_settings')).map((call) => call.args.settings);
const activeTab = (session) => session.page.evaluate(() => document.querySelector('.tab-button.active').id);

describe('connection', { concurrency: 4 }, () => {
  test('the pads are read only while one is connected; one log line each for connecting and disconnecting', async () => {
    await env.withPage({}, async (session) => {
      await session.page.evaluate(installScriptedGamepad);
      const readsOver = async (ms) => {
        const before = await session.page.evaluate(() => window.__pad.reads());
        await session.page.waitForTimeout(ms);
        return (await session.page.evaluate(() => window.__pad.reads())) - before;
      };
      assert.equal(await readsOver(400), 0, 'no gamepad, no reading');
      await session.page.evaluate(() => window.__pad.connect('Pad One (STANDARD GAMEPAD)'));
      assert.ok((await readsOver(400)) > 5, 'read every frame while connected');
      await press(session, 'down', 'a', 'b', 'rb', 'lb', 'down', 'up');
      await session.page.evaluate(() => window.__pad.disconnect());
      await session.page.waitForTimeout(50);
      assert.equal(await readsOver(400), 0, 'not read after the last one has gone');

      const padLines = (await session.logLines()).filter((line) => /gamepad|KeyDown/i.test(line));
      assert.deepEqual(padLines, ['Gamepad connected: Pad One (STANDARD GAMEPAD)', 'Gamepad disconnected: Pad One (STANDARD GAMEPAD)']);
    });
  });

  test('pads at rest are read less often, and a press still acts at once', async () => {
    await withPad({ answers: { check_game_status: { value: READY } } }, async (session) => {
      const readsInASecond = () =>
        session.page.evaluate(async () => {
          const before = window.__pad.reads();
          await new Promise((resolve) => setTimeout(resolve, 1000));
          return window.__pad.reads() - before;
        });
      assert.ok((await readsInASecond()) > 45, 'every frame just after the connection');
      await session.page.waitForTimeout(1200);
      const resting = await readsInASecond();
      assert.ok(resting >= 10 && resting <= 40, `read ${resting} times in a second at rest`);
      await session.page.evaluate(async () => {
        window.__pad.hold(window.__pad.BUTTON.right);
        await new Promise((resolve) => setTimeout(resolve, 60));
        window.__pad.hold(window.__pad.BUTTON.right, false);
        await window.__pad.frames(2);
      });
      assert.equal(await focused(session), '▼fullscreen', 'a 60 ms press at rest');
      assert.ok((await readsInASecond()) > 45, 'every frame again once in use');
    });
  });

  test('two pads: either navigates; the reading stops only when both have gone', async () => {
    await withPad({}, async (session) => {
      await session.page.evaluate(() => window.__pad.connect('Second Pad', 1));
      await focusOn(session, trigger('windowSize'));
      await session.page.evaluate(async () => {
        window.__pad.hold(window.__pad.BUTTON.right, true, 1);
        await window.__pad.frames(3);
        window.__pad.hold(window.__pad.BUTTON.right, false, 1);
        await window.__pad.frames(3);
      });
      assert.equal(await focused(session), '▼fullscreen');
      await session.page.evaluate(() => window.__pad.disconnect(0));
      const reads = await session.page.evaluate(async () => {
        const before = window.__pad.reads();
        await window.__pad.frames(5);
        return window.__pad.reads() - before;
      });
      assert.ok(reads >= 4, 'still read with one pad left');
      assert.equal(await session.visible('#padHints'), true);
      await session.page.evaluate(() => window.__pad.disconnect(1));
      await session.page.waitForTimeout(50);
      assert.equal(await session.visible('#padHints'), false, 'the hints go with the last pad');
    });
  });

  test('a button held while the pad connects acts only after it is let go and pressed again', async () => {
    await env.withPage({ answers: { check_game_status: { value: READY } } }, async (session) => {
      await session.page.evaluate(installScriptedGamepad);
      await session.page.evaluate(() => window.__pad.connect('Pad', 0, [window.__pad.BUTTON.a]));
      assert.equal(await focused(session), '▼windowSize');
      await session.page.evaluate(() => window.__pad.frames(5));
      assert.equal(await session.page.locator('.custom-select-list').count(), 0, 'the held A opened nothing');
      await session.page.evaluate(() => {
        window.__pad.hold(window.__pad.BUTTON.a, false);
        return window.__pad.frames(2);
      });
      await press(session, 'a');
      assert.equal(await session.page.locator('.custom-select-list').count(), 1);
    });
  });
});

describe('focus ring and hints', { concurrency: 4 }, () => {
  const ring = (session) =>
    session.page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return { style: style.outlineStyle, colour: style.outlineColor, input: document.documentElement.dataset.input };
    });
  const hints = (session) =>
    session.page.evaluate(() => {
      const bar = document.getElementById('padHints');
      return bar && !bar.hidden ? Array.from(bar.querySelectorAll('.pad-hint'), (hint) => hint.textContent) : null;
    });

  test('the gamepad and the keyboard show the ring in the accent colour; the mouse hides it and the hints', async () => {
    await withPad({ answers: { check_game_status: { value: READY } } }, async (session) => {
      assert.equal(await focused(session), '▼windowSize', 'the connection focuses the first control of the tab');
      assert.deepEqual(await ring(session), { style: 'solid', colour: ACCENT, input: 'pad' });
      assert.deepEqual(await hints(session), ['AOpen', 'LB RBSwitch tab', 'STARTLaunch', 'RSScroll']);

      await session.page.mouse.click(600, 690);
      assert.equal((await ring(session)).input, 'pointer');
      await focusOn(session, trigger('fullscreen'));
      assert.equal((await ring(session)).style, 'none', 'no ring after mouse use');
      assert.equal(await hints(session), null, 'no hints after mouse use');

      await session.page.keyboard.press('Shift');
      assert.equal((await ring(session)).style, 'none', 'a modifier alone is no keyboard use');
      await session.page.keyboard.press('ArrowRight');
      assert.deepEqual(await ring(session), { style: 'solid', colour: ACCENT, input: 'keys' });
      assert.equal(await hints(session), null, 'the hints are for the gamepad');

      await press(session, 'down');
      assert.equal((await ring(session)).input, 'pad');
      assert.notEqual(await hints(session), null);

      // A checkbox's ring goes round its label, title and all.
      await focusOn(session, '#vsync');
      const label = await session.page.evaluate(() => {
        const style = getComputedStyle(document.getElementById('vsync').closest('label'));
        return `${style.outlineStyle} ${style.outlineColor}`;
      });
      assert.equal(label, `solid ${ACCENT}`);
      assert.equal((await ring(session)).style, 'none', 'not round the box as well');
    });
  });

  test('at the smallest window the hint bar sits below the footer, on one line, and covers nothing', async () => {
    await withPad({ viewport: { width: 840, height: 540 } }, async (session) => {
      const boxes = await session.page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        // The window's own 1 px border is the body's.
        const border = parseFloat(getComputedStyle(document.body).borderBottomWidth);
        return { hints: box('padHints'), footer: box('appFooter'), content: box('content'), bottom: window.innerHeight - border };
      });
      assert.equal(boxes.hints.bottom, boxes.bottom);
      assert.ok(boxes.hints.height < 40, `one line (${boxes.hints.height} px)`);
      assert.equal(boxes.footer.bottom, boxes.hints.top);
      assert.equal(boxes.content.bottom, boxes.footer.top);
    });
  });

  test('the hints follow the focus and what is open', async () => {
    await withPad({ answers: { check_game_status: { value: READY } } }, async (session) => {
      await press(session, 'a');
      assert.deepEqual(await hints(session), ['AChoose', 'BClose']);
      await press(session, 'b', 'right', 'right');
      assert.equal(await focused(session), '▼inputMode');
      await focusOn(session, '#mouseSensitivity');
      await press(session, 'up', 'down');
      assert.equal(await focused(session), 'mouseSensitivity');
      assert.deepEqual(await hints(session), ['◀ ▶Adjust', 'LB RBSwitch tab', 'STARTLaunch', 'RSScroll']);
      await focusOn(session, '#vsync');
      await press(session, 'left');
      assert.deepEqual((await hints(session))[0], 'AToggle');
    });
  });
});

// Every control the page shows on a tab, reached from the tab's first one by
// directions alone.
const walk = (session) => session.page.evaluate(() => window.__pad.walk());

describe('every tab', { concurrency: 3 }, () => {
  for (const [tab, presses, first] of [
    ['tabBtnSettings', [], 'btnGoToSetup'],
    ['tabBtnFixes', ['rb'], 'stepFix'],
    ['tabBtnBuild', ['rb', 'rb'], 'gameDataRoot'],
  ]) {
    test(`${tab}: RB and LB switch to it, and every control of the page is reached from its first`, async () => {
      await withPad({ answers: { is_dev_mode: { value: true } } }, async (session) => {
        await press(session, ...presses);
        assert.equal(await activeTab(session), tab);
        assert.equal(await focused(session), first, "the tab's first control takes the focus");
        const { shown, missing } = await walk(session);
        assert.ok(shown.includes('btnWindowClose') && shown.includes('btnLaunch') && shown.includes('tabBtnBuild'));
        assert.deepEqual(missing, []);
      });
    });
  }

  test('LB and RB stop at the first and the last tab', async () => {
    await withPad({}, async (session) => {
      await press(session, 'lb');
      assert.equal(await activeTab(session), 'tabBtnSettings');
      await press(session, 'rb', 'rb', 'rb');
      assert.equal(await activeTab(session), 'tabBtnBuild');
      await press(session, 'lb');
      assert.equal(await activeTab(session), 'tabBtnFixes');
    });
  });

  test('moves across the Settings tab land on the control in that direction', async () => {
    await withPad({ answers: { check_game_status: { value: READY } } }, async (session) => {
      const path = [];
      for (const step of ['down', 'right', 'right', 'down', 'down', 'left', 'left', 'down', 'down', 'down', 'up', 'up', 'right', 'up', 'up', 'up', 'up', 'right']) {
        await press(session, step);
        path.push(`${step} ${await focused(session)}`);
      }
      assert.deepEqual(path, [
        'down ▼renderScale',
        'right ▼frameRateMode',
        'right ▼cutsceneSpeed',
        'down skipCutscenes',
        'down skipIntroLogos',
        'left ▼postEffect', // the row at the same height
        'left ▼upscaler',
        'down vsync',
        'down btnLaunch',
        'down btnLaunch', // nothing further down
        'up vsync',
        'up ▼upscaler',
        'right ▼postEffect',
        'up ▼frameRateMode',
        'up ▼fullscreen',
        'up tabBtnBuild',
        'up btnCheckUpdates',
        'right btnWindowMinimize',
      ]);
    });
  });
});

describe('using the controls', { concurrency: 4 }, () => {
  test('a drop-down: A opens it on the chosen entry, the D-pad moves, A chooses and saves, B closes without a change', async () => {
    await withPad({ answers: { check_game_status: { value: READY } } }, async (session) => {
      assert.equal(await focused(session), '▼windowSize');
      await press(session, 'a');
      assert.equal(await session.page.locator(trigger('windowSize')).getAttribute('aria-expanded'), 'true');
      await press(session, 'down', 'down', 'up', 'down', 'left', 'right');
      assert.equal(await session.text('.custom-select-option.active'), '2560x1440 (1440p)', 'left and right leave the highlight');
      await press(session, 'a');
      assert.equal(await session.page.locator('.custom-select-list').count(), 0);
      assert.equal(await focused(session), '▼windowSize', 'the focus stays on the trigger');
      assert.equal((await saves(session)).at(-1).WindowSize, '2560x1440');

      await press(session, 'right', 'a', 'down', 'b');
      assert.equal(await session.page.locator('.custom-select-list').count(), 0);
      assert.equal(await focused(session), '▼fullscreen');
      assert.equal((await saves(session)).length, 1, 'B changed nothing');
      assert.equal(await session.page.evaluate(() => document.getElementById('fullscreen').value), 'false');
    });
  });

  test('a long list scrolls with its highlight and with the right stick, and stays open', async () => {
    await withPad({ viewport: { width: 840, height: 540 } }, async (session) => {
      await focusOn(session, trigger('language'));
      await press(session, 'a');
      const top = () => session.page.evaluate(() => document.querySelector('.custom-select-list').scrollTop);
      await session.page.evaluate(async () => {
        window.__pad.axis(3, 1);
        await window.__pad.frames(10);
        window.__pad.axis(3, 0);
        await window.__pad.frames(2);
      });
      assert.ok((await top()) > 0, 'the right stick scrolled the list');
      assert.equal(await session.page.locator('.custom-select-list').count(), 1);
      await press(session, 'up', 'up', 'up', 'up', 'up', 'up', 'up', 'up');
      assert.equal(await session.text('.custom-select-option.active'), 'English (US)');
      assert.ok((await top()) <= (await session.page.evaluate(() => document.querySelector('.custom-select-option.active').offsetTop)),
        'the list follows its highlight back to the top');
      await press(session, 'a');
      assert.equal(await session.text(trigger('language')), 'English (US)▼');
    });
  });

  test('a checkbox: A toggles it and saves; a text field takes the focus but not A', async () => {
    await withPad({}, async (session) => {
      await focusOn(session, '#vsync');
      await press(session, 'a');
      assert.equal(await session.page.isChecked('#vsync'), true);
      assert.deepEqual((await saves(session)).at(-1), { ...DEFAULTS, VSync: true });
      await press(session, 'rb', 'rb');
      await focusOn(session, '#txtIsoPath');
      await press(session, 'a');
      assert.equal(await focused(session), 'txtIsoPath');
      assert.equal((await session.calls('select_iso_file')).length, 0);
      await press(session, 'right', 'a');
      assert.equal(await focused(session), 'btnBrowseIso');
      assert.equal((await session.calls('select_iso_file')).length, 1, 'A presses the browse button');
    });
  });

  test('the slider: left and right move it in its steps and save; a held direction repeats', async () => {
    await withPad({}, async (session) => {
      await focusOn(session, '#mouseSensitivity');
      await press(session, 'right');
      assert.equal(await session.text('#mouseSensitivityVal'), '1.1x');
      assert.equal((await saves(session)).at(-1).MouseSensitivity, 1.1);
      await press(session, 'left', 'left');
      assert.equal(await session.text('#mouseSensitivityVal'), '0.9x');
      assert.deepEqual((await saves(session)).map((s) => s.MouseSensitivity), [1.1, 1, 0.9]);

      await session.page.evaluate(async () => {
        window.__pad.hold(window.__pad.BUTTON.right);
        await new Promise((resolve) => setTimeout(resolve, 750));
        window.__pad.hold(window.__pad.BUTTON.right, false);
        await window.__pad.frames(2);
      });
      const value = Number(await session.page.inputValue('#mouseSensitivity'));
      assert.ok(value >= 1.2 && value <= 1.5, `held for 0.75 s: the first step, then repeats (${value})`);
      assert.equal(Math.round(value * 10) / 10, value, 'in steps of 0.1');

      await session.page.evaluate(() => {
        const slider = document.getElementById('mouseSensitivity');
        slider.value = '10';
      });
      const count = (await saves(session)).length;
      await press(session, 'right');
      assert.equal((await saves(session)).length, count, 'nothing to save at the end of the range');
      await press(session, 'down');
      assert.equal(await focused(session), 'skipCutscenes', 'up and down leave the slider');
    });
  });

  test('the Setup Game tab: the build starts from A, and the right stick scrolls its console while the focus is on it', async () => {
    await withPad({ answers: { select_iso_file: { value: '/discs/grendo.iso' } } }, async (session) => {
      await press(session, 'rb', 'rb');
      await focusOn(session, '#btnBrowseIso');
      await press(session, 'a', 'down', 'a');
      assert.deepEqual((await session.calls('start_game_build')).map((call) => call.args), [{ isoPath: '/discs/grendo.iso', compileBinary: false }]);
      assert.equal(await session.page.isDisabled('#btnStartBuild'), true);
      assert.equal(await focused(session), 'btnCancelBuild', 'the focus moved on from the build button, disabled under it, to Cancel');
      for (let i = 0; i < 200; i += 1) await session.emit('build-log', `line ${i}`);
      // A burst reaches the screen in steps; each step scrolls to the end.
      await session.page.waitForFunction(() => Array.from(document.querySelectorAll('#buildConsole .console-line')).at(-1)?.textContent === 'line 199');
      await focusOn(session, '#btnClearLog');
      const consoleTop = () => session.page.evaluate(() => document.getElementById('buildConsole').scrollTop);
      const bottom = await consoleTop();
      assert.ok(bottom > 0);
      await session.page.evaluate(async () => {
        window.__pad.axis(3, -1);
        await window.__pad.frames(10);
        window.__pad.axis(3, 0);
        await window.__pad.frames(2);
      });
      assert.ok((await consoleTop()) < bottom - 50, 'scrolled back up the console');
    });
  });

  test('the right stick scrolls the panel beyond its dead zone only; the focus brings its control into view', async () => {
    await withPad({ viewport: { width: 840, height: 540 } }, async (session) => {
      const contentTop = () => session.page.evaluate(() => document.getElementById('content').scrollTop);
      const push = (value) =>
        session.page.evaluate(async (axis) => {
          window.__pad.axis(3, axis);
          await window.__pad.frames(12);
          window.__pad.axis(3, 0);
          await window.__pad.frames(2);
        }, value);
      await push(0.15);
      assert.equal(await contentTop(), 0, 'inside the dead zone');
      await push(1);
      const scrolled = await contentTop();
      assert.ok(scrolled > 40, `scrolled ${scrolled}`);
      await push(-1);
      assert.ok((await contentTop()) < scrolled);

      await focusOn(session, trigger('windowSize'));
      await press(session, ...Array(6).fill('down'));
      assert.equal(await focused(session), 'btnLaunch');
      await press(session, 'up');
      const inView = await session.page.evaluate(() => {
        const box = document.activeElement.getBoundingClientRect();
        const view = document.getElementById('content').getBoundingClientRect();
        return box.top >= view.top && box.bottom <= view.bottom;
      });
      assert.equal(inView, true, `${await focused(session)} is in view`);
    });
  });
});

describe('the update dialog and the launch', { concurrency: 4 }, () => {
  const UPDATE = { rid: 3, currentVersion: '0.1.2', version: '0.1.3', date: '2026-10-01T12:00:00Z', body: 'Notes\n'.repeat(40), rawJson: {} };

  test('the dialog takes the focus; LB, RB and Start do nothing behind it; B closes it; Update Now installs', async () => {
    await withPad(
      { answers: { check_game_status: { value: READY }, 'shell:updater.check': { value: UPDATE }, 'shell:updater.download_and_install': { hold: true } } },
      async (session) => {
        await focusOn(session, '#btnCheckUpdates');
        await press(session, 'a');
        assert.equal(await session.visible('#updateModal'), true);
        await press(session);
        assert.equal(await focused(session), 'btnUpdateNow', 'the dialog takes the focus');
        await press(session, 'rb', 'start', 'left');
        assert.equal(await activeTab(session), 'tabBtnSettings');
        assert.equal((await session.calls('launch_game')).length, 0);
        assert.equal(await focused(session), 'btnUpdateLater');
        await press(session, 'up');
        assert.equal(await focused(session), 'btnCloseUpdateModal', 'the focus stays within the dialog');

        const notesTop = () => session.page.evaluate(() => document.getElementById('updateModalNotesContainer').scrollTop);
        await session.page.evaluate(async () => {
          window.__pad.axis(3, 1);
          await window.__pad.frames(8);
          window.__pad.axis(3, 0);
        });
        assert.ok((await notesTop()) > 0, 'the right stick scrolls the notes');

        await press(session, 'b');
        assert.equal(await session.visible('#updateModal'), false);
        assert.equal(await focused(session), 'btnCheckUpdates');
        await press(session, 'b');
        assert.equal(await session.visible('#updateModal'), false, 'B with nothing open does nothing');

        await press(session, 'a');
        assert.equal(await session.visible('#updateModal'), true, 'reopened without a new check');
        assert.equal((await session.calls('shell:updater.check')).length, 1);
        await press(session, 'down', 'a');
        assert.equal((await session.calls('shell:updater.download_and_install')).length, 1);
      },
    );
  });

  test('Start launches a ready game with the settings; not while a build runs; without a ready game it opens Setup Game', async () => {
    await withPad({ answers: { check_game_status: { value: READY }, launch_game: { hold: true } } }, async (session) => {
      await session.page.evaluate(() => {
        document.getElementById('btnLaunch').disabled = true;
      });
      await press(session, 'start');
      assert.equal((await session.calls('launch_game')).length, 0, 'a disabled launch button is not pressed');
      await session.page.evaluate(() => {
        document.getElementById('btnLaunch').disabled = false;
      });
      await press(session, 'start');
      await session.until(() => window.__fake.calls.some((call) => call.cmd === 'launch_game'));
      assert.deepEqual((await session.calls('launch_game'))[0].args, { settings: DEFAULTS });
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCHING...');
    });
    await withPad({}, async (session) => {
      assert.ok((await session.text('#padHints')).includes('STARTSet up game'));
      await press(session, 'start');
      assert.equal(await activeTab(session), 'tabBtnBuild');
      assert.equal((await session.calls('launch_game')).length, 0);
    });
  });
});
