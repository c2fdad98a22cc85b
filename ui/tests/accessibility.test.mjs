// What assistive technology gets from the page: names and roles of every
// control, the live regions and what is announced, the focus when the control
// holding it is disabled or hidden, and the contrast of every text colour and
// of the list highlight and the focus ring.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { NOT_READY, READY, startPageEnvironment } from './page_harness.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const withPage = (options, body) => env.withPage(options, body);

const focusedId = (session) => session.page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

// The focus is on `id` with the keyboard's ring drawn round it.
async function assertFocusWithRing(session, id, why) {
  await session.page.waitForFunction((wanted) => document.activeElement?.id === wanted, id, { timeout: 2000 }).catch(() => {});
  assert.equal(await focusedId(session), id, why);
  const ring = await session.page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return { input: document.documentElement.dataset.input, outline: style.outlineStyle, width: style.outlineWidth };
  });
  assert.deepEqual(ring, { input: 'keys', outline: 'solid', width: '2px' }, `${why}: the ring shows`);
}

async function pickIso(session) {
  await session.setAnswer('select_iso_file', { value: '/discs/grendo.iso' });
  await session.page.click('#btnBrowseIso');
  await session.page.waitForFunction(() => document.getElementById('txtIsoPath').value !== '');
}

// Presses the build button from the keyboard.
async function startBuildByKeys(session) {
  await session.page.click('#tabBtnBuild');
  await pickIso(session);
  await session.page.focus('#btnStartBuild');
  await session.page.keyboard.press('Enter');
}

describe('names and roles', () => {
  // Every control of every tab, as a screen reader lists it.
  const CONTROLS = {
    always: [
      ['button', 'Check for Updates'],
      ['button', 'Minimize'],
      ['button', 'Maximize'],
      ['button', 'Close'],
      ['tab', 'Settings'],
      ['tab', 'Fixes & Patches'],
      ['tab', 'Setup Game'],
      ['button', 'SETUP GAME FIRST'],
      ['status', 'Setup Required'],
      ['tablist', 'Launcher sections'],
    ],
    settings: [
      ['combobox', 'Window Size'],
      ['combobox', 'Display Mode'],
      ['combobox', 'Internal Render Scale'],
      ['combobox', 'Frame Rate Limit'],
      ['combobox', 'Render Path'],
      ['combobox', 'Upscaler'],
      ['combobox', 'Anti-Aliasing'],
      ['combobox', 'Input Device'],
      ['combobox', 'Game Language'],
      ['combobox', 'Cutscene Speed'],
      ['slider', 'Mouse Sensitivity'],
      ['checkbox', 'Enable Vertical Synchronization (VSync)'],
      ['checkbox', 'Allow Skipping In-Game Cutscenes'],
      ['checkbox', 'Skip Intro Logos (Boot directly to title)'],
      ['button', 'Setup Game'],
      ['region', 'Setup required'],
      ['tabpanel', 'Settings'],
    ],
    fixes: [
      ['checkbox', 'High FPS Edge Climbing (Step Fix) Experimental'],
      ['checkbox', 'Engine Delta-Time Smoothing (dt_smooth)'],
      ['checkbox', 'Sub-Motion Animation Normalization Experimental'],
      ['combobox', 'FOV Multiplier'],
      ['checkbox', 'Depth of Field (DoF Background Blur)'],
      ['checkbox', 'Glare & Specular Bloom'],
      ['checkbox', 'Pause Menu Motion Blur'],
      ['tabpanel', 'Fixes & Patches'],
    ],
    build: [
      ['textbox', 'Game data folder'],
      ['button', 'Browse for the game data folder'],
      ['textbox', 'Game disc image (.iso)'],
      ['button', 'Browse for the game disc image'],
      ['button', 'EXTRACT & BUILD GAME FROM .ISO'],
      ['progressbar', 'Build progress'],
      ['button', 'Copy Log'],
      ['button', 'Clear'],
      ['log', 'TERMINAL LOG'],
      ['tabpanel', 'Setup Game'],
    ],
  };

  test('every control of every tab has its role and name; the tabs are a tab list with panels', async () => {
    await withPage({}, async (session) => {
      const has = async (role, name) => {
        const found = session.page.getByRole(role, { name, exact: true });
        assert.equal(await found.count(), 1, `one ${role} named "${name}"`);
        assert.equal(await found.isVisible(), true, `the ${role} "${name}" is shown`);
      };
      for (const [tab, button] of [['settings', '#tabBtnSettings'], ['fixes', '#tabBtnFixes'], ['build', '#tabBtnBuild']]) {
        await session.page.click(button);
        for (const [role, name] of [...CONTROLS.always, ...CONTROLS[tab]]) await has(role, name);
        const tabs = await session.page.evaluate(() =>
          Array.from(document.querySelectorAll('[role="tab"]'), (t) => [t.id, t.getAttribute('aria-selected'), t.getAttribute('aria-controls')]),
        );
        assert.deepEqual(tabs, [
          ['tabBtnSettings', String(tab === 'settings'), 'tabSettings'],
          ['tabBtnFixes', String(tab === 'fixes'), 'tabFixes'],
          ['tabBtnBuild', String(tab === 'build'), 'tabBuild'],
        ]);
      }
      // Cancel, while a build runs; the slider says its value as its label does.
      await session.page.evaluate(() => window.__fake.emit('build-stage', { stage: 1, total: 2, description: 'Extracting' }));
      await has('button', 'Cancel');
      assert.equal(await session.page.getByRole('progressbar', { name: 'Build progress' }).getAttribute('aria-valuenow'), '33');
      await session.page.click('#tabBtnSettings');
      const slider = session.page.getByRole('slider', { name: 'Mouse Sensitivity' });
      assert.equal(await slider.getAttribute('aria-valuetext'), '1.0x');
      await slider.focus();
      await session.page.keyboard.press('ArrowRight');
      assert.equal(await slider.getAttribute('aria-valuetext'), '1.1x');
    });
  });

  test('an open drop-down is a list box of options; the update dialog is a modal dialog named by its title', async () => {
    await withPage({ answers: { 'shell:updater.check': { value: { version: '0.2.0', body: 'Notes', rid: 1 } } } }, async (session) => {
      await session.page.getByRole('combobox', { name: 'Display Mode' }).click();
      const list = session.page.getByRole('listbox', { name: 'Display Mode' });
      assert.deepEqual(await list.getByRole('option').allTextContents(), ['Windowed', 'Fullscreen']);
      assert.equal(await list.getByRole('option', { name: 'Windowed' }).getAttribute('aria-selected'), 'true');
      await session.page.keyboard.press('Escape');

      await session.page.click('#btnCheckUpdates');
      const dialog = session.page.getByRole('dialog', { name: 'Software Update Available' });
      assert.equal(await dialog.isVisible(), true);
      assert.equal(await dialog.getAttribute('aria-modal'), 'true');
      for (const name of ['Close', 'Later', 'Update Now']) assert.equal(await dialog.getByRole('button', { name, exact: true }).count(), 1, name);
    });
  });

  test('icons are hidden from assistive technology; the maximize button is named by what it does', async () => {
    await withPage({ answers: { check_game_status: { value: READY }, is_window_maximized: { value: true } } }, async (session) => {
      await session.emit('build-stage', { stage: 1, total: 2, description: 'x' });
      const exposed = await session.page.evaluate(() =>
        Array.from(document.querySelectorAll('svg, .status-dot, .tab-indicator, .custom-select-arrow'))
          .filter((element) => !element.closest('[aria-hidden="true"]'))
          .map((element) => element.outerHTML.slice(0, 60)),
      );
      assert.deepEqual(exposed, []);
      assert.equal(await session.page.getByRole('button', { name: 'Restore', exact: true }).count(), 1);
      assert.equal(await session.page.getAttribute('#btnWindowMaximize', 'title'), 'Maximize');
    });
  });
});

describe('live regions and announcements', () => {
  test('the stage text and the badge are polite live regions; console lines are not announced, a refused start is, once', async () => {
    await withPage({ answers: { start_game_build: { error: 'The ISO file does not exist.' } } }, async (session) => {
      const live = await session.page.evaluate(() =>
        ['buildStageText', 'gameStatusBadge', 'buildConsole'].map((id) => {
          const element = document.getElementById(id);
          return [id, element.getAttribute('role'), element.getAttribute('aria-live')];
        }),
      );
      assert.deepEqual(live, [['buildStageText', 'status', 'polite'], ['gameStatusBadge', 'status', 'polite'], ['buildConsole', 'log', 'off']]);

      // What the live regions receive, from here on.
      await session.page.evaluate(() => {
        window.__spoken = [];
        const regions = document.querySelectorAll('[aria-live="polite"], [aria-live="assertive"]');
        const observer = new MutationObserver(() => {
          for (const region of regions) {
            const text = region.textContent.trim();
            if (text && region.__last !== text) window.__spoken.push(`${region.id}: ${text}`);
            region.__last = text;
          }
        });
        for (const region of regions) {
          region.__last = region.textContent.trim();
          observer.observe(region, { childList: true, subtree: true, characterData: true });
        }
      });
      for (let i = 0; i < 50; i += 1) await session.emit('build-log', `line ${i}`);
      await startBuildByKeys(session);
      await session.page.waitForFunction(() => window.__spoken.some((line) => line.startsWith('a11yAlert')));
      await session.page.waitForTimeout(150);
      assert.deepEqual(await session.page.evaluate(() => window.__spoken), [
        'buildStageText: Starting pipeline...',
        'a11yAlert: ERROR starting build: The ISO file does not exist.',
      ]);
    });
  });

  test("a build's end and its error reach the stage region once each; the badge changes only when the status does", async () => {
    await withPage({}, async (session) => {
      const spoken = [];
      await session.page.exposeFunction('__speak', (line) => spoken.push(line));
      await session.page.evaluate(() => {
        for (const id of ['buildStageText', 'gameStatusBadge']) {
          const region = document.getElementById(id);
          let last = region.textContent.trim();
          new MutationObserver(() => {
            const text = region.textContent.trim();
            if (text !== last) window.__speak(`${id}: ${text}`);
            last = text;
          }).observe(region, { childList: true, subtree: true, characterData: true });
        }
      });
      await session.emit('build-stage', { stage: 1, total: 2, description: 'Extracting' });
      for (let i = 0; i < 20; i += 1) await session.emit('build-log', `ERROR line ${i}`);
      await session.emit('build-error', 'Stage 1 failed');
      await session.setAnswer('check_game_status', { value: READY });
      await session.emit('build-stage', { stage: 1, total: 2, description: 'Extracting' });
      await session.emit('build-complete', null);
      await session.page.waitForFunction(() => document.getElementById('gameStatusBadgeText').textContent === 'Game Ready');
      await session.emit('build-complete', null);
      await session.page.waitForTimeout(100);
      assert.deepEqual(spoken, [
        'buildStageText: [1/2] Extracting',
        'buildStageText: Error: Stage 1 failed',
        'buildStageText: [1/2] Extracting',
        'buildStageText: Build Pipeline Completed Successfully!',
        'gameStatusBadge: Game Ready',
      ]);
    });
  });

  test("the update check's outcome is announced", async () => {
    for (const [answer, said, region] of [
      [{ value: null }, 'Up to Date', 'a11yStatus'],
      [{ error: 'network down' }, 'Up to Date', 'a11yStatus'],
      [{ error: 'bad signature' }, 'Check Failed', 'a11yAlert'],
    ]) {
      await withPage({ answers: { 'shell:updater.check': answer } }, async (session) => {
        await session.page.click('#btnCheckUpdates');
        await session.page.waitForFunction(([id, text]) => document.getElementById(id).textContent === text, [region, said]);
      });
    }
  });
});

describe('focus is never lost', () => {
  test('build start by keys: the focus goes to Cancel once the build runs, to the build button at its end, on to LAUNCH GAME when ready', async () => {
    await withPage({ answers: { start_game_build: { hold: true } } }, async (session) => {
      await startBuildByKeys(session);
      await assertFocusWithRing(session, 'buildProgressSection', 'held on the progress card until the build is accepted');
      await session.release('start_game_build', { value: null });
      await assertFocusWithRing(session, 'btnCancelBuild', 'Cancel once the build runs');
      await session.setAnswer('check_game_status', { value: READY });
      await session.emit('build-complete', null);
      await assertFocusWithRing(session, 'btnLaunch', 'LAUNCH GAME once the game is ready');
    });
  });

  test('a build that ends without a ready game leaves the focus on the build button; a refused start gives it back', async () => {
    await withPage({ answers: { start_game_build: { hold: true } } }, async (session) => {
      await startBuildByKeys(session);
      await session.release('start_game_build', { value: null });
      await assertFocusWithRing(session, 'btnCancelBuild', 'Cancel');
      await session.emit('build-error', 'Stage 1 failed');
      await session.page.waitForTimeout(100);
      await assertFocusWithRing(session, 'btnStartBuild', 'the build button after an error');

      await session.page.keyboard.press('Enter');
      await session.release('start_game_build', { error: 'The ISO file does not exist.' });
      await assertFocusWithRing(session, 'btnStartBuild', 'the build button after a refused start');
    });
  });

  test('Cancel pressed: the focus waits on the progress card, then goes to the build button', async () => {
    await withPage({ answers: { start_game_build: { hold: true }, cancel_game_build: { hold: true } } }, async (session) => {
      await startBuildByKeys(session);
      await session.release('start_game_build', { value: null });
      await assertFocusWithRing(session, 'btnCancelBuild', 'Cancel');
      await session.page.keyboard.press('Enter');
      await assertFocusWithRing(session, 'buildProgressSection', 'while the cancel is answered');
      await session.release('cancel_game_build', { value: null });
      await session.emit('build-cancelled', null);
      await assertFocusWithRing(session, 'btnStartBuild', 'the build button once cancelled');
    });
  });

  test('a build that starts behind another tab with the focus on LAUNCH GAME leaves the focus on the tab shown', async () => {
    await withPage({ answers: { check_game_status: { value: READY } } }, async (session) => {
      await session.page.focus('#btnLaunch');
      // A build still running across a reload makes itself known by its stage.
      await session.emit('build-stage', { stage: 1, total: 2, description: 'Extracting' });
      await assertFocusWithRing(session, 'tabBtnSettings', 'the tab shown');
      assert.equal(await session.page.isDisabled('#btnLaunch'), true);
    });
  });

  test('a pointer press that disables its button still moves the focus on, with the ring', async () => {
    await withPage({ answers: { start_game_build: { value: null } } }, async (session) => {
      await session.page.click('#tabBtnBuild');
      await pickIso(session);
      await session.page.click('#btnStartBuild');
      await assertFocusWithRing(session, 'btnCancelBuild', 'Cancel after a click');
    });
  });

  test("the banner's button: pressed it hands the focus to the Setup Game tab; hidden by a ready status, to LAUNCH GAME", async () => {
    await withPage({}, async (session) => {
      await session.page.focus('#btnGoToSetup');
      await session.page.keyboard.press('Enter');
      await assertFocusWithRing(session, 'tabBtnBuild', 'the tab that is now shown');

      await session.page.keyboard.press('ArrowLeft');
      await session.page.keyboard.press('ArrowLeft');
      assert.equal(await focusedId(session), 'tabBtnSettings', 'Left moves along the tabs');
      assert.equal(await session.visible('#tabSettings'), true, 'and shows the tab');
      await session.page.focus('#btnGoToSetup');
      await session.setAnswer('check_game_status', { value: READY });
      await session.emit('build-complete', null);
      await assertFocusWithRing(session, 'btnLaunch', 'LAUNCH GAME when the banner goes');
    });
  });

  test('a failed launch gives the focus back to LAUNCH GAME', async () => {
    await withPage({ answers: { check_game_status: { value: READY }, launch_game: { error: 'runner missing' } } }, async (session) => {
      await session.page.focus('#btnLaunch');
      await session.page.keyboard.press('Enter');
      await session.waitForDialogs(1);
      await assertFocusWithRing(session, 'btnLaunch', 'after the failure');
    });
  });

  test('the update button: back after its check; the dialog takes the focus, keeps Tab inside and gives it back', async () => {
    const update = { version: '0.2.0', body: 'Notes', rid: 1 };
    await withPage({ answers: { 'shell:updater.check': [{ hold: true }, { value: update }], 'shell:updater.download_and_install': { hold: true } } }, async (session) => {
      await session.page.focus('#btnCheckUpdates');
      await session.page.keyboard.press('Enter');
      assert.equal(await session.page.isDisabled('#btnCheckUpdates'), true);
      await session.release('shell:updater.check', { value: null });
      await assertFocusWithRing(session, 'btnCheckUpdates', 'back on the update button');

      await session.page.waitForFunction(() => document.getElementById('btnCheckUpdates').dataset.state === 'default', null, { timeout: 6000 });
      await session.page.keyboard.press('Enter');
      await assertFocusWithRing(session, 'btnUpdateNow', 'the dialog takes the focus');
      const order = [];
      for (let i = 0; i < 4; i += 1) {
        await session.page.keyboard.press('Tab');
        order.push(await focusedId(session));
      }
      assert.deepEqual(order, ['btnCloseUpdateModal', 'btnUpdateLater', 'btnUpdateNow', 'btnCloseUpdateModal']);
      await session.page.keyboard.press('Shift+Tab');
      assert.equal(await focusedId(session), 'btnUpdateNow');
      await session.page.keyboard.press('Enter');
      await assertFocusWithRing(session, 'btnCloseUpdateModal', 'the close button while it installs');
      await session.release('shell:updater.download_and_install', { error: 'bad signature' });
      await session.page.keyboard.press('Enter');
      await assertFocusWithRing(session, 'btnCheckUpdates', 'back to the update button when the dialog closes');
    });
  });
});

// Contrast, computed in the page from its computed styles: each colour is
// painted on a canvas and read back (so every colour syntax counts), and a
// background is the composite of every translucent layer down to the body's.
const CONTRAST = () => {
  const canvas = document.createElement('canvas');
  canvas.width = 1;
  canvas.height = 1;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const rgba = (css) => {
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = '#000';
    context.fillStyle = css;
    context.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
  const luminance = ([r, g, b]) => {
    const linear = (c) => {
      const s = c / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const ratio = (a, b) => {
    const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (l1 + 0.05) / (l2 + 0.05);
  };
  // The colour behind `element`: its own background and its ancestors', composited.
  const backdrop = (element) => {
    const layers = [];
    for (let node = element; node instanceof Element; node = node.parentElement) {
      const colour = rgba(getComputedStyle(node).backgroundColor);
      if (colour[3] > 0) layers.push(colour);
    }
    return layers.reverse().reduce((below, layer) => over(layer, below), rgba(getComputedStyle(document.documentElement).backgroundColor || '#000').slice(0, 3).concat(1));
  };
  const hex = (c) => `#${c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
  const opacity = (element) => {
    let value = 1;
    for (let node = element; node instanceof Element; node = node.parentElement) value *= Number(getComputedStyle(node).opacity);
    return value;
  };
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility === 'visible';
  // Disabled controls are exempt, as in the guidelines.
  const inactive = (element) => element.closest('button:disabled, input:disabled') !== null;
  return {
    texts() {
      const pairs = [];
      for (const element of document.querySelectorAll('body *')) {
        if (!shown(element) || inactive(element) || element.closest('[aria-hidden="true"], .visually-hidden, .compositor-keepalive')) continue;
        const ownText = Array.from(element.childNodes).some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== '');
        const placeholder = element instanceof HTMLInputElement && element.placeholder && element.value === '';
        if (!ownText && !placeholder) continue;
        const style = getComputedStyle(element, placeholder && !ownText ? '::placeholder' : null);
        const back = backdrop(element);
        const fore = rgba(style.color);
        fore[3] *= opacity(element);
        const text = over(fore, back);
        pairs.push({ what: `${element.id ? `#${element.id}` : element.className || element.tagName}: ${(element.textContent || element.placeholder).trim().slice(0, 24)}`, text: hex(text), back: hex(back), ratio: ratio(text, back) });
      }
      return pairs;
    },
    // The outline colour of `element` against what lies round it.
    // No outline at all counts as no contrast.
    outline(element) {
      if (getComputedStyle(element).outlineStyle === 'none') return { what: element.id || element.className, ring: 'none', back: '', ratio: 0 };
      const colour = rgba(getComputedStyle(element).outlineColor);
      const outside = Number.parseFloat(getComputedStyle(element).outlineOffset) >= 0;
      const back = backdrop(outside ? element.parentElement : element);
      return { what: element.id || `${element.className || element.tagName}: ${element.textContent.trim().slice(0, 20)}`, ring: hex(colour), back: hex(back), ratio: ratio(over(colour, back), back) };
    },
  };
};

describe('contrast', () => {
  const readTexts = (session) => session.page.evaluate(`(${CONTRAST})().texts()`);

  // Every state that brings a colour pair of its own.
  const STATES = [
    ['as loaded', async () => {}],
    ['the status shown', async (s) => {
      await s.page.waitForFunction(() => document.getElementById('gameStatusBadge').dataset.look !== 'checking');
    }],
    ['fixes tab', async (s) => s.page.click('#tabBtnFixes')],
    ['setup tab with console lines and a stage error', async (s) => {
      await s.page.click('#tabBtnBuild');
      for (const line of ['=== Stage 1 ===', 'plain line', 'ERROR bad', '[stderr] noise']) await s.emit('build-log', line);
      await s.emit('build-stage', { stage: 1, total: 2, description: 'x' });
      await s.emit('build-error', 'bad');
      await s.page.waitForTimeout(50);
    }],
    ['setup tab with Cancel and Copied!', async (s) => {
      await s.page.click('#tabBtnBuild');
      await s.emit('build-stage', { stage: 1, total: 2, description: 'x' });
      await s.page.click('#btnCopyLog');
      await s.page.waitForFunction(() => document.getElementById('btnCopyLogText').textContent === 'Copied!');
    }],
    ['hovered buttons', async (s) => {}, ['#btnCheckUpdates', '#tabBtnFixes', '#btnGoToSetup', '#btnLaunch', '#btnWindowClose']],
  ];

  test('every text colour on its background is at least 4.5:1', async () => {
    const table = new Map();
    const add = (state, pairs) => {
      for (const pair of pairs) {
        const key = `${pair.text} on ${pair.back}`;
        if (!table.has(key)) table.set(key, { ...pair, state });
      }
    };
    const looks = [
      { answers: { check_game_status: { value: NOT_READY }, is_dev_mode: { value: true } } },
      { answers: { check_game_status: { value: READY } } },
    ];
    for (const options of looks) {
      for (const [state, prepare, hovers = []] of STATES) {
        await withPage(options, async (session) => {
          await prepare(session);
          add(state, await readTexts(session));
          for (const target of hovers) {
            if (!(await session.visible(target))) continue;
            await session.page.hover(target);
            add(`${state} ${target}`, await readTexts(session));
          }
        });
      }
    }
    // Each look of the update button, the dialog and an open list.
    for (const [answer, state] of [[{ value: null }, 'up-to-date'], [{ error: 'bad signature' }, 'error'], [{ value: { version: '0.2.0', body: 'Notes', rid: 1 } }, 'available']]) {
      await withPage({ answers: { 'shell:updater.check': answer, 'shell:updater.download_and_install': { error: 'bad signature' } } }, async (session) => {
        await session.page.click('#btnCheckUpdates');
        await session.page.waitForFunction((wanted) => document.getElementById('btnCheckUpdates').dataset.state === wanted, state);
        add(`update ${state}`, await readTexts(session));
        if (state === 'available') {
          await session.page.hover('#btnUpdateNow');
          add('update dialog, Update Now hovered', await readTexts(session));
          await session.page.click('#btnUpdateNow');
          await session.page.waitForFunction(() => document.getElementById('updateProgressStatus').textContent.startsWith('Installation error'));
          add('update dialog, failed install', await readTexts(session));
        }
      });
    }
    await withPage({ answers: { 'shell:updater.check': { hold: true } } }, async (session) => {
      await session.page.click('#btnCheckUpdates');
      add('update checking', await readTexts(session));
      await session.page.getByRole('combobox', { name: 'Game Language' }).click();
      await session.page.keyboard.press('ArrowDown');
      add('open list', await readTexts(session));
    });

    const rows = [...table.values()].sort((a, b) => a.ratio - b.ratio);
    const failing = rows.filter((row) => row.ratio < 4.5);
    assert.ok(rows.length > 30, `the table holds the page's pairs (${rows.length})`);
    assert.deepEqual(failing.map((row) => `${row.text} on ${row.back} ${row.ratio.toFixed(2)}:1 (${row.what}, ${row.state})`), []);
  });

  test('the keyboard highlight of a list entry and the focus ring are at least 3:1 against what is round them', async () => {
    await withPage({ answers: { check_game_status: { value: NOT_READY } } }, async (session) => {
      await session.page.getByRole('combobox', { name: 'Game Language' }).click();
      await session.page.keyboard.press('ArrowDown');
      const highlight = await session.page.evaluate(`(() => { const c = (${CONTRAST})(); const entry = document.querySelector('.custom-select-option.active'); return c.outline(entry); })()`);
      assert.ok(highlight.ratio >= 3, `highlight ${JSON.stringify(highlight)}`);
      // Two entries never look alike: the highlight differs from the list.
      assert.notEqual(highlight.ring, highlight.back);
      await session.page.keyboard.press('Escape');

      // The ring round every control the Tab key reaches, on every tab.
      const rings = [];
      for (const tab of ['#tabBtnSettings', '#tabBtnFixes', '#tabBtnBuild']) {
        await session.page.click(tab);
        await session.page.focus(tab);
        for (let i = 0; i < 40; i += 1) {
          await session.page.keyboard.press('Tab');
          const ring = await session.page.evaluate(`(() => { const c = (${CONTRAST})(); const e = document.activeElement; if (e === document.body) return null; const label = e.matches('input[type=checkbox]') ? e.closest('label') : null; return c.outline(label || e); })()`);
          if (ring) rings.push(ring);
        }
      }
      const weak = rings.filter((ring) => ring.ratio < 3);
      assert.ok(new Set(rings.map((ring) => ring.what)).size > 20, 'the ring was seen on the page\'s controls');
      assert.deepEqual(weak, []);
    });
  });
});
