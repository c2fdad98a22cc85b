// The settings controls: loading a record into them, reading it back, the
// fallbacks for odd values, and the autosave that follows every change.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULTS, startPageEnvironment } from './page_harness.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const withPage = (options, body) => env.withPage(options, body, (session) => assert.deepEqual(session.pageErrors, []));

const loading = (settings) => ({ answers: { load_settings: { value: settings } } });
const trigger = (id) => `.custom-select:has(#${id}) .custom-select-trigger`;

async function choose(session, id, text) {
  await session.page.click(trigger(id));
  await session.page.locator('.custom-select-list .custom-select-option', { hasText: text }).first().click();
}

async function saves(session) {
  return (await session.calls('save_settings')).map((call) => call.args.settings);
}

// Every control as the page shows it.
function controls(session) {
  return session.page.evaluate(() => {
    const shown = {};
    for (const select of document.querySelectorAll('select')) {
      shown[select.id] = select.parentElement.querySelector('.custom-select-text').textContent;
    }
    for (const box of document.querySelectorAll('input[type=checkbox]')) shown[box.id] = box.checked;
    shown.mouseSensitivity = document.getElementById('mouseSensitivity').value;
    shown.mouseSensitivityVal = document.getElementById('mouseSensitivityVal').textContent;
    shown.gameDataRoot = document.getElementById('gameDataRoot').value;
    return shown;
  });
}

const DEFAULT_LOOK = {
  windowSize: '1280x720 (720p - Native)',
  fullscreen: 'Windowed',
  renderScale: '1x - Native (720p)',
  frameRateMode: '30 FPS (Original Physics)',
  renderingPath: 'Vulkan (FBO - Recommended)',
  upscaler: 'Bilinear',
  postEffect: 'Off',
  inputMode: 'Gamepad / Controller',
  language: 'English (US)',
  cutsceneSpeed: '4x Fast-Forward',
  fovScale: '1.0x (Original Console FOV - Recommended)',
  vsync: false,
  skipCutscenes: true,
  skipIntroLogos: true,
  stepFix: false,
  dtSmoothing: false,
  animSpeedFix: false,
  depthOfField: false,
  bloom: false,
  pauseBlur: false,
  mouseSensitivity: '1',
  mouseSensitivityVal: '1.0x',
  gameDataRoot: 'game-data',
};

describe('loading settings into the controls', { concurrency: 4 }, () => {
  for (const [what, answer] of [
    ['null', { value: null }],
    ['a string', { value: 'not a record' }],
    ['an array', { value: [1, 2, 3] }],
  ]) {
    test(`load_settings answering ${what} leaves the page defaults and logs nothing about it`, async () => {
      await withPage({ answers: { load_settings: answer } }, async (session) => {
        assert.deepEqual(await controls(session), DEFAULT_LOOK);
        assert.ok(!(await session.logLines()).some((line) => line.startsWith('Could not load settings')));
        assert.deepEqual(await saves(session), [], 'filling the controls saves nothing');
      });
    });
  }

  test('a failing load_settings keeps the defaults and logs the error text', async () => {
    await withPage({ answers: { load_settings: { error: 'Permission denied (os error 13)' } } }, async (session) => {
      assert.deepEqual(await controls(session), DEFAULT_LOOK);
      assert.ok((await session.logLines()).includes('Could not load settings: Permission denied (os error 13)'));
      await session.page.click('#tabBtnFixes');
      await session.page.click('#bloom');
      assert.deepEqual(await saves(session), [{ ...DEFAULTS, Bloom: true }]);
    });
  });

  test('a full record round-trips: every control shows it and the next save sends it back', async () => {
    const stored = {
      WindowSize: '2560x1440',
      Fullscreen: true,
      RenderScale: 3,
      RenderingPath: 'ROV',
      FrameRateMode: 'Uncapped',
      VSync: true,
      PostEffect: 'fxaa_extreme',
      Upscaler: 'cas',
      SkipIntroLogos: false,
      SkipCutscenes: false,
      CutsceneSpeed: 8,
      InputMode: 'KeyboardMouse',
      MouseSensitivity: 2.5,
      RecordPerformance: true,
      GameDataRoot: '/srv/games/grendo data',
      Configuration: 'Release',
      Language: 'Japanese',
      StepFix: true,
      AnimSpeedFix: true,
      DtSmoothing: true,
      FovScale: 1.3,
      PauseBlur: true,
      DepthOfField: true,
      Bloom: false,
    };
    await withPage(loading({ ...stored, SomethingNewer: 'kept in memory only' }), async (session) => {
      assert.deepEqual(await controls(session), {
        windowSize: '2560x1440 (1440p)',
        fullscreen: 'Fullscreen',
        renderScale: '3x - 4K High',
        frameRateMode: 'Uncapped (Experimental)',
        renderingPath: 'D3D12 (ROV Interlock)',
        upscaler: 'AMD CAS',
        postEffect: 'FXAA High',
        inputMode: 'Keyboard & Mouse',
        language: 'Japanese (日本語)',
        cutsceneSpeed: '8x Hyper Speed',
        fovScale: '1.3x (Ultrawide 21:9)',
        vsync: true,
        skipCutscenes: false,
        skipIntroLogos: false,
        stepFix: true,
        dtSmoothing: true,
        animSpeedFix: true,
        depthOfField: true,
        bloom: false,
        pauseBlur: true,
        mouseSensitivity: '2.5',
        mouseSensitivityVal: '2.5x',
        gameDataRoot: '/srv/games/grendo data',
      });
      await session.page.click('#tabBtnFixes');
      await session.page.click('#bloom');
      const [saved] = await saves(session);
      assert.deepEqual(saved, { ...stored, Bloom: true });
      assert.deepEqual(Object.keys(saved).sort(), Object.keys(DEFAULTS).sort(), 'exactly the 24 keys');
    });
  });
});

describe('fallbacks for odd loaded values', { concurrency: 4 }, () => {
  // Each case: what was loaded, what the page shows for it, and what the next
  // save sends for that key.
  const cases = [
    { loaded: { FovScale: 1.1000004 }, control: 'fovScale', shows: '1.1x (+10% Wider)', key: 'FovScale', saved: 1.1 },
    { loaded: { FovScale: 1.25 }, control: 'fovScale', shows: '1.0x (Original Console FOV - Recommended)', key: 'FovScale', saved: 1 },
    { loaded: { FovScale: 'wide' }, control: 'fovScale', shows: '1.0x (Original Console FOV - Recommended)', key: 'FovScale', saved: 1 },
    { loaded: { FovScale: '0.85' }, control: 'fovScale', shows: '0.85x (Narrow)', key: 'FovScale', saved: 0.85 },
    { loaded: { RenderingPath: 'Vulkan_FSI' }, control: 'renderingPath', shows: 'Vulkan (FBO - Recommended)', key: 'RenderingPath', saved: 'Vulkan' },
    { loaded: { CutsceneSpeed: 0 }, control: 'cutsceneSpeed', shows: '4x Fast-Forward', key: 'CutsceneSpeed', saved: 4 },
    { loaded: { CutsceneSpeed: '2' }, control: 'cutsceneSpeed', shows: '2x Speed', key: 'CutsceneSpeed', saved: 2 },
    { loaded: { RenderScale: 4 }, control: 'renderScale', shows: '', key: 'RenderScale', saved: 1 },
    { loaded: { RenderScale: null }, control: 'renderScale', shows: '1x - Native (720p)', key: 'RenderScale', saved: 1 },
    { loaded: { MouseSensitivity: 12 }, control: 'mouseSensitivityVal', shows: '12.0x', key: 'MouseSensitivity', saved: 10 },
    { loaded: { MouseSensitivity: 'fast' }, control: 'mouseSensitivityVal', shows: '1.0x', key: 'MouseSensitivity', saved: 1 },
    { loaded: { MouseSensitivity: '3.25x' }, control: 'mouseSensitivityVal', shows: '3.3x', key: 'MouseSensitivity', saved: 3.3 },
    { loaded: { MouseSensitivity: true }, control: 'mouseSensitivityVal', shows: '1.0x', key: 'MouseSensitivity', saved: 1 },
    { loaded: { WindowSize: 1920 }, control: 'windowSize', shows: '', key: 'WindowSize', saved: '1280x720' },
    { loaded: { WindowSize: '' }, control: 'windowSize', shows: '1280x720 (720p - Native)', key: 'WindowSize', saved: '1280x720' },
    { loaded: { Fullscreen: 'yes' }, control: 'fullscreen', shows: 'Fullscreen', key: 'Fullscreen', saved: true },
    { loaded: { FrameRateMode: 60 }, control: 'frameRateMode', shows: '60 FPS (Fluid Patched)', key: 'FrameRateMode', saved: '60' },
    { loaded: { Upscaler: { name: 'fsr' } }, control: 'upscaler', shows: '', key: 'Upscaler', saved: 'bilinear' },
    { loaded: { InputMode: false }, control: 'inputMode', shows: 'Gamepad / Controller', key: 'InputMode', saved: 'Controller' },
    { loaded: { Language: 'Klingon' }, control: 'language', shows: '', key: 'Language', saved: 'Klingon' },
    // Only a loaded text is passed on for a language the list lacks.
    { loaded: { Language: 42 }, control: 'language', shows: '', key: 'Language', saved: 'English' },
    { loaded: { SkipCutscenes: null }, control: 'skipCutscenes', shows: true, key: 'SkipCutscenes', saved: true },
    { loaded: { SkipCutscenes: 0 }, control: 'skipCutscenes', shows: false, key: 'SkipCutscenes', saved: false },
    { loaded: { VSync: 'false' }, control: 'vsync', shows: true, key: 'VSync', saved: true },
    { loaded: { GameDataRoot: '' }, control: 'gameDataRoot', shows: 'game-data', key: 'GameDataRoot', saved: 'game-data' },
    { loaded: { GameDataRoot: '  D:/Games/Grendo  ' }, control: 'gameDataRoot', shows: '  D:/Games/Grendo  ', key: 'GameDataRoot', saved: 'D:/Games/Grendo' },
    { loaded: { GameDataRoot: '   ' }, control: 'gameDataRoot', shows: '   ', key: 'GameDataRoot', saved: 'game-data' },
    { loaded: { RecordPerformance: true }, control: null, key: 'RecordPerformance', saved: true },
    { loaded: { RecordPerformance: 'yes' }, control: null, key: 'RecordPerformance', saved: false },
    { loaded: { Configuration: 'Debug' }, control: null, key: 'Configuration', saved: 'Release' },
  ];
  for (const { loaded, control, shows, key, saved } of cases) {
    test(`${JSON.stringify(loaded)} shows ${control ? JSON.stringify(shows) : 'nothing'} and saves ${key} ${JSON.stringify(saved)}`, async () => {
      await withPage(loading(loaded), async (session) => {
        if (control) assert.equal((await controls(session))[control], shows);
        await session.page.click('#tabBtnFixes');
        await session.page.click('#pauseBlur');
        const [sent] = await saves(session);
        assert.deepEqual(sent[key], saved);
      });
    });
  }

  test('a drop-down given a value none of its options holds shows an empty trigger', async () => {
    await withPage({}, async (session) => {
      await session.page.evaluate(() => {
        document.getElementById('postEffect').value = 'smaa';
      });
      assert.equal(await session.text(trigger('postEffect')), '▼');
      await session.page.evaluate(() => {
        document.getElementById('postEffect').selectedIndex = 1;
      });
      assert.equal(await session.text(`${trigger('postEffect')} .custom-select-text`), 'FXAA Fast');
    });
  });
});

describe('autosave', () => {
  test('a different drop-down entry saves once; the same entry closes the list and saves nothing', async () => {
    await withPage({}, async (session) => {
      await choose(session, 'windowSize', '1920x1080 (1080p)');
      assert.equal(await session.page.locator('.custom-select-list').count(), 0);
      await choose(session, 'windowSize', '1920x1080 (1080p)');
      assert.equal(await session.page.locator('.custom-select-list').count(), 0);
      assert.deepEqual(await saves(session), [{ ...DEFAULTS, WindowSize: '1920x1080' }]);
    });
  });

  test('every checkbox of the Fixes tab saves the whole record, Configuration "Release" included', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#tabBtnFixes');
      const keys = { stepFix: 'StepFix', dtSmoothing: 'DtSmoothing', animSpeedFix: 'AnimSpeedFix', depthOfField: 'DepthOfField', bloom: 'Bloom', pauseBlur: 'PauseBlur' };
      const expected = [];
      let record = { ...DEFAULTS };
      for (const [id, key] of Object.entries(keys)) {
        await session.page.click(`#${id}`);
        record = { ...record, [key]: true };
        expected.push(record);
      }
      assert.deepEqual(await saves(session), expected);
    });
  });

  test("a click on a checkbox's title toggles it and saves", async () => {
    await withPage({}, async (session) => {
      await session.page.getByText('Enable Vertical Synchronization (VSync)').click();
      await session.page.click('#tabBtnFixes');
      await session.page.getByText('Glare & Specular Bloom').click();
      assert.deepEqual(await saves(session), [
        { ...DEFAULTS, VSync: true },
        { ...DEFAULTS, VSync: true, Bloom: true },
      ]);
    });
  });

  test('dragging the slider moves its label on every step and saves only on release', async () => {
    await withPage({}, async (session) => {
      const box = await session.page.locator('#mouseSensitivity').boundingBox();
      const y = box.y + box.height / 2;
      await session.page.mouse.move(box.x + box.width * 0.1, y);
      await session.page.mouse.down();
      const labels = new Set();
      for (const fraction of [0.3, 0.5, 0.7]) {
        await session.page.mouse.move(box.x + box.width * fraction, y);
        labels.add(await session.text('#mouseSensitivityVal'));
      }
      assert.equal(labels.size, 3, `the label follows the drag: ${[...labels]}`);
      assert.deepEqual(await saves(session), [], 'nothing saved while dragging');
      await session.page.mouse.up();
      const sent = await saves(session);
      assert.equal(sent.length, 1);
      assert.equal(`${sent[0].MouseSensitivity.toFixed(1)}x`, await session.text('#mouseSensitivityVal'));
    });
  });

  test('typing in the game data folder saves nothing until Enter, then saves trimmed and refreshes the status', async () => {
    await withPage({}, async (session) => {
      const statusCallsBefore = (await session.calls('check_game_status')).length;
      await session.page.click('#tabBtnBuild');
      await session.page.fill('#gameDataRoot', '');
      const keyLines = async () => (await session.logLines()).filter((line) => line.startsWith('JS KeyDown:'));
      const before = (await keyLines()).length;
      await session.page.type('#gameDataRoot', '  /mnt/grendo  ');
      await session.page.press('#gameDataRoot', 'Alt+ArrowLeft');
      assert.deepEqual(await saves(session), []);
      const typed = (await keyLines()).slice(before);
      assert.equal(typed.length, '  /mnt/grendo  '.length + 2, 'one key line per key');
      assert.equal(typed[2], "JS KeyDown: key='/' code='Slash' ctrl=false alt=false");
      assert.equal(typed.at(-1), "JS KeyDown: key='ArrowLeft' code='ArrowLeft' ctrl=false alt=true");
      await session.page.press('#gameDataRoot', 'Enter');
      assert.deepEqual(await saves(session), [{ ...DEFAULTS, GameDataRoot: '/mnt/grendo' }]);
      await session.until((before) => window.__fake.calls.filter((c) => c.cmd === 'check_game_status').length > before, statusCallsBefore);
      const order = (await session.calls()).map((call) => call.cmd).filter((cmd) => cmd === 'save_settings' || cmd === 'check_game_status');
      assert.deepEqual(order.slice(-2), ['save_settings', 'check_game_status'], 'the refresh follows the save');
    });
  });

  test('an emptied game data folder saves "game-data", and a failed save still refreshes the status', async () => {
    await withPage({ answers: { save_settings: { error: 'Read-only file system (os error 30)' } } }, async (session) => {
      const before = (await session.calls('check_game_status')).length;
      await session.page.click('#tabBtnBuild');
      await session.page.fill('#gameDataRoot', '');
      await session.page.press('#gameDataRoot', 'Enter');
      assert.equal((await saves(session))[0].GameDataRoot, 'game-data');
      await session.until((count) => window.__fake.calls.filter((c) => c.cmd === 'check_game_status').length > count, before);
      assert.deepEqual(session.dialogs, [], 'a failed save is not reported');
    });
  });

  test('the compile checkbox saves the unchanged record', async () => {
    await withPage({ answers: { is_dev_mode: { value: true } } }, async (session) => {
      await session.page.click('#tabBtnBuild');
      await session.page.click('#chkCompileBinary');
      assert.deepEqual(await saves(session), [DEFAULTS]);
    });
  });

  test('two quick changes send two saves, each with the record as it stood', async () => {
    await withPage({}, async (session) => {
      await session.page.evaluate(() => {
        document.getElementById('vsync').click();
        document.getElementById('skipCutscenes').click();
      });
      assert.deepEqual(await saves(session), [
        { ...DEFAULTS, VSync: true },
        { ...DEFAULTS, VSync: true, SkipCutscenes: false },
      ]);
    });
  });
});
