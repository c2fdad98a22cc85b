// The status refresh (badge, banner, tab dot, tiles, launch button), the
// launch flow, and what dev mode changes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULTS, NOT_READY, READY, startPageEnvironment } from './page_harness.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const withPage = (options, body) => env.withPage(options, body);

function statusView(session) {
  return session.page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    const tile = (id) => `${byId(id).textContent} ${getComputedStyle(byId(id)).color}`;
    return {
      badge: byId('gameStatusBadge').textContent.trim(),
      badgeLook: byId('gameStatusBadge').dataset.look,
      banner: !byId('setupWarningBanner').hidden,
      dot: !byId('tabBuildIndicator').hidden,
      launch: byId('btnLaunchText').textContent,
      launchEnabled: !byId('btnLaunch').disabled,
      assets: tile('statusAssets'),
      image: tile('statusImage'),
      binary: tile('statusBinary'),
    };
  });
}

const GREEN = 'rgb(109, 167, 18)';
const ROSE = 'rgb(251, 113, 133)';
const AMBER = 'rgb(251, 191, 36)';

describe('status refresh', { concurrency: 4 }, () => {
  const cases = [
    {
      what: 'nothing installed',
      status: NOT_READY,
      view: { badge: 'Setup Required', badgeLook: 'setup', banner: true, dot: true, launch: 'SETUP GAME FIRST', launchEnabled: true, assets: `Missing ${ROSE}`, image: `Pending ${AMBER}`, binary: `Missing ${ROSE}` },
    },
    {
      what: 'only the game data',
      status: { ...NOT_READY, hasGameData: true },
      view: { badge: 'Setup Required', badgeLook: 'setup', banner: true, dot: true, launch: 'SETUP GAME FIRST', launchEnabled: true, assets: `Extracted (Ready) ${GREEN}`, image: `Pending ${AMBER}`, binary: `Missing ${ROSE}` },
    },
    {
      what: 'ready without the unpacked image',
      status: { ...READY, hasUnpackedImage: false },
      view: { badge: 'Game Ready', badgeLook: 'ready', banner: false, dot: false, launch: 'LAUNCH GAME', launchEnabled: true, assets: `Extracted (Ready) ${GREEN}`, image: `Pending ${AMBER}`, binary: `Compiled (Ready) ${GREEN}` },
    },
    {
      what: 'everything',
      status: READY,
      view: { badge: 'Game Ready', badgeLook: 'ready', banner: false, dot: false, launch: 'LAUNCH GAME', launchEnabled: true, assets: `Extracted (Ready) ${GREEN}`, image: `Unpacked (Ready) ${GREEN}`, binary: `Compiled (Ready) ${GREEN}` },
    },
  ];
  for (const { what, status, view } of cases) {
    test(`${what}: badge, banner, dot, tiles and launch button follow the flags`, async () => {
      await withPage({ answers: { check_game_status: { value: status } } }, async (session) => {
        assert.deepEqual(await statusView(session), view);
      });
    });
  }

  const untouched = {
    badge: 'Checking Status...', badgeLook: 'checking', banner: false, dot: false, launch: 'LAUNCH GAME', launchEnabled: true,
    assets: `Checking... ${AMBER}`, image: `Checking... ${AMBER}`, binary: `Checking... ${AMBER}`,
  };
  for (const [what, answer] of [
    ['a failing check', { error: 'no status today' }],
    ['a check answering null', { value: null }],
    ['a check answering a string', { value: 'ready' }],
  ]) {
    test(`${what} leaves the page as loaded, and the launch button leads to setup`, async () => {
      await withPage({ answers: { check_game_status: answer } }, async (session) => {
        assert.deepEqual(await statusView(session), untouched);
        await session.page.click('#btnLaunch');
        assert.equal(await session.visible('#tabBuild'), true);
        assert.deepEqual(await session.calls('launch_game'), []);
      });
    });
  }

  test('the last answer to arrive wins when refreshes overlap', async () => {
    await withPage({ answers: { check_game_status: { value: NOT_READY } } }, async (session) => {
      await session.setAnswer('check_game_status', { hold: true });
      await session.emit('build-complete', true);
      await session.emit('build-error', 'x');
      await session.release('check_game_status', { value: NOT_READY });
      await session.release('check_game_status', { value: READY });
      await session.page.waitForFunction(() => document.getElementById('gameStatusBadge').textContent.trim() === 'Game Ready');
    });
  });

  test('with the executable present the compile checkbox is unchecked in dev mode', async () => {
    await withPage({ answers: { is_dev_mode: { value: true } } }, async (session) => {
      await session.page.click('#tabBtnBuild');
      await session.page.check('#chkCompileBinary');
      await session.setAnswer('check_game_status', { value: { ...NOT_READY, hasExecutable: true } });
      await session.emit('build-complete', true);
      await session.page.waitForFunction(() => !document.getElementById('chkCompileBinary').checked);
    });
  });
});

describe('launch', () => {
  test('before the first status answer a press opens the Setup Game tab and sends nothing', async () => {
    await withPage({ answers: { check_game_status: { hold: true } }, ready: false }, async (session) => {
      await session.page.waitForFunction(() => window.__fake.heldCount('check_game_status') === 1);
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCH GAME');
      await session.page.click('#btnLaunch');
      assert.equal(await session.visible('#tabBuild'), true);
      assert.deepEqual(await session.calls('launch_game'), []);
      await session.release('check_game_status', { value: READY });
      await session.waitReady();
    });
  });

  test('not ready: the button reads SETUP GAME FIRST and opens the Setup Game tab', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#btnLaunch');
      assert.equal(await session.visible('#tabBuild'), true);
      assert.equal(await session.page.locator('#tabBtnBuild.active').count(), 1);
      assert.deepEqual(await session.calls('launch_game'), []);
    });
  });

  test('ready: a press sends the settings and keeps LAUNCHING..., disabled, after a success', async () => {
    await withPage({ answers: { check_game_status: { value: READY }, launch_game: { hold: true } } }, async (session) => {
      await session.page.click('#btnLaunch');
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCHING...');
      assert.equal(await session.page.isDisabled('#btnLaunch'), true);
      assert.equal(await session.page.evaluate(() => getComputedStyle(document.getElementById('btnLaunch')).opacity), '0.5');
      // The call follows once the new state has been drawn.
      await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'launch_game'));
      assert.deepEqual((await session.calls('launch_game')).map((c) => c.args), [{ settings: DEFAULTS }]);
      await session.release('launch_game', { value: null });
      await session.page.waitForTimeout(50);
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCHING...');
      assert.equal(await session.page.isDisabled('#btnLaunch'), true);
      assert.deepEqual(session.dialogs, []);
      assert.deepEqual(await session.calls('save_settings'), [], 'the launch does not save');
    });
  });

  test('a failed launch shows its alert and gives back LAUNCH GAME', async () => {
    const failure = 'Game failed to start (exit status exit code: 1):\n\nERROR: grendo.exe not found';
    await withPage({ answers: { check_game_status: { value: READY }, launch_game: { error: failure } } }, async (session) => {
      await session.page.click('#btnLaunch');
      assert.deepEqual(await session.waitForDialogs(1), [{ type: 'alert', message: `Failed to launch game: ${failure}` }]);
      await session.page.waitForFunction(() => !document.getElementById('btnLaunch').disabled);
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCH GAME');
      // The status is asked again after the failure; still ready, it stays so.
      await session.page.waitForFunction(() => window.__fake.calls.filter((c) => c.cmd === 'check_game_status').length === 2);
      assert.equal((await statusView(session)).badge, 'Game Ready');
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCH GAME');
    });
  });

  test('a failed launch refreshes the status: a game gone missing meanwhile is no longer Game Ready', async () => {
    const failure = 'Game failed to start (exit status exit code: 1):\n\nCannot find grendo.exe';
    await withPage({ answers: { check_game_status: { value: READY }, launch_game: { error: failure } } }, async (session) => {
      await session.setAnswer('check_game_status', { value: { ...READY, hasExecutable: false, isReady: false } });
      await session.page.click('#btnLaunch');
      assert.deepEqual(await session.waitForDialogs(1), [{ type: 'alert', message: `Failed to launch game: ${failure}` }]);
      await session.page.waitForFunction(() => document.getElementById('btnLaunchText').textContent === 'SETUP GAME FIRST');
      const view = await statusView(session);
      assert.equal(view.badge, 'Setup Required');
      assert.equal(view.launchEnabled, true);
      assert.equal(view.binary, `Missing ${ROSE}`);
    });
  });

  test('a status refresh ends the launching state', async () => {
    await withPage({ answers: { check_game_status: { value: READY }, launch_game: { hold: true } } }, async (session) => {
      await session.page.click('#btnLaunch');
      await session.emit('build-complete', true);
      await session.page.waitForFunction(() => document.getElementById('btnLaunchText').textContent === 'LAUNCH GAME');
      assert.equal(await session.page.isEnabled('#btnLaunch'), true);
    });
  });
});

describe('dev mode', { concurrency: 4 }, () => {
  for (const [what, answer, dev] of [
    ['on', { value: true }, true],
    ['off', { value: false }, false],
    ['failing', { error: 'no answer' }, false],
    ['answering a string', { value: 'true' }, false],
  ]) {
    test(`dev mode ${what}: ${dev ? 'DEV badge after the update button, compile row kept' : 'no badge, compile row removed'}`, async () => {
      await withPage({ answers: { is_dev_mode: answer } }, async (session) => {
        const view = await session.page.evaluate(() => ({
          leftGroup: Array.from(document.querySelector('#appHeader .header-left').children, (e) => e.id),
          badge: document.getElementById('devModeBadge')?.textContent ?? null,
          compileRow: document.querySelectorAll('[data-dev-only]').length,
          compileBox: document.getElementById('chkCompileBinary') !== null,
        }));
        assert.deepEqual(view, dev
          ? { leftGroup: ['appLogo', 'appVersionBadge', 'btnCheckUpdates', 'devModeBadge'], badge: 'DEV', compileRow: 1, compileBox: true }
          : { leftGroup: ['appLogo', 'appVersionBadge', 'btnCheckUpdates'], badge: null, compileRow: 0, compileBox: false });
      });
    });
  }
});

// A launch ends the launcher, and with it a running build: the launch button
// waits for the build to end, whichever way it ends.
describe('launch while a build runs', { concurrency: 4 }, () => {
  async function startBuild(session) {
    await session.page.click('#tabBtnBuild');
    await session.setAnswer('select_iso_file', { value: '/discs/grendo.iso' });
    await session.page.click('#btnBrowseIso');
    await session.page.waitForFunction(() => document.getElementById('txtIsoPath').value !== '');
    await session.page.click('#btnStartBuild');
    await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'start_game_build'));
  }
  // A real press where the button is: a disabled one lets it fall through.
  async function pressLaunch(session) {
    const box = await session.page.locator('#btnLaunch').boundingBox();
    await session.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }

  test('while a build runs the launch button is disabled, also across status refreshes, and a press sends nothing', async () => {
    await withPage({ answers: { check_game_status: { value: READY } } }, async (session) => {
      await startBuild(session);
      const view = await statusView(session);
      assert.equal(view.launch, 'LAUNCH GAME');
      assert.equal(view.launchEnabled, false);
      assert.equal(await session.page.evaluate(() => getComputedStyle(document.getElementById('btnLaunch')).opacity), '0.5');
      // A committed folder edit refreshes the status in the middle of the build.
      const before = (await session.calls('check_game_status')).length;
      await session.page.fill('#gameDataRoot', '/games/grendo');
      await session.page.press('#gameDataRoot', 'Enter');
      await session.until((count) => window.__fake.calls.filter((c) => c.cmd === 'check_game_status').length > count, before);
      await session.page.waitForTimeout(50);
      assert.equal((await statusView(session)).launchEnabled, false);
      await pressLaunch(session);
      await session.page.waitForTimeout(50);
      assert.deepEqual(await session.calls('launch_game'), []);
    });
  });

  const endings = [
    { how: 'completes', event: 'build-complete', payload: null, status: { value: READY } },
    { how: 'fails', event: 'build-error', payload: 'Extracting ISO failed: exit code: 1', status: { value: READY } },
    { how: 'is cancelled', event: 'build-cancelled', payload: null, status: { value: READY } },
    { how: 'completes and the status check fails', event: 'build-complete', payload: null, status: { error: 'no status' } },
  ];
  for (const { how, event, payload, status } of endings) {
    test(`when the build ${how}, the launch button comes back and launches`, async () => {
      await withPage({ answers: { check_game_status: { value: READY }, launch_game: { hold: true } } }, async (session) => {
        await startBuild(session);
        await session.setAnswer('check_game_status', status);
        await session.emit(event, payload);
        await session.page.waitForFunction(() => !document.getElementById('btnLaunch').disabled);
        assert.equal(await session.text('#btnLaunchText'), 'LAUNCH GAME');
        await pressLaunch(session);
        await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'launch_game'));
      });
    });
  }

  test('a refused build start gives the launch button back at once', async () => {
    await withPage({ answers: { check_game_status: { value: READY }, start_game_build: { error: 'Selected ISO file does not exist: /discs/grendo.iso' } } }, async (session) => {
      await startBuild(session);
      await session.page.waitForFunction(() => !document.getElementById('btnLaunch').disabled);
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCH GAME');
    });
  });

  test('stage events of a build the page did not start (one running across a reload) hold the launch too', async () => {
    await withPage({ answers: { check_game_status: { value: READY } } }, async (session) => {
      await session.emit('build-stage', { stage: 1, total: 2, description: 'Extracting ISO files to game-data...' });
      const view = await statusView(session);
      assert.equal(view.launchEnabled, false);
      assert.equal(await session.page.evaluate(() => document.getElementById('btnCancelBuild').hidden), false);
      await session.emit('build-complete', null);
      await session.page.waitForFunction(() => !document.getElementById('btnLaunch').disabled);
    });
  });

  test('with the game not ready the button still waits for the build, and then leads to setup', async () => {
    await withPage({}, async (session) => {
      await startBuild(session);
      assert.deepEqual([(await statusView(session)).launch, (await statusView(session)).launchEnabled], ['SETUP GAME FIRST', false]);
      await session.emit('build-error', 'x');
      await session.page.waitForFunction(() => !document.getElementById('btnLaunch').disabled);
      await session.page.click('#tabBtnSettings');
      await pressLaunch(session);
      assert.equal(await session.visible('#tabBuild'), true);
    });
  });
});

describe('launch feedback', () => {
  test('the launching state has been drawn before launch_game is called', async () => {
    await withPage({ answers: { check_game_status: { value: READY }, launch_game: { hold: true } } }, async (session) => {
      await session.page.evaluate(() => {
        // Frames counted from the moment the text changed to the launch call.
        window.__frames = 0;
        const tick = () => {
          window.__frames += 1;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        new MutationObserver(() => {
          if (document.getElementById('btnLaunchText').textContent === 'LAUNCHING...') window.__framesAtText ??= window.__frames;
        }).observe(document.getElementById('btnLaunchText'), { childList: true, characterData: true, subtree: true });
        const transport = window.__velmoria;
        const invoke = transport.invoke;
        transport.invoke = function (cmd, args) {
          if (cmd === 'launch_game') {
            window.__atLaunch = {
              framesSinceText: window.__frames - window.__framesAtText,
              text: document.getElementById('btnLaunchText').textContent,
              disabled: document.getElementById('btnLaunch').disabled,
            };
          }
          return invoke.call(this, cmd, args);
        };
      });
      await session.page.click('#btnLaunch');
      const atLaunch = await session.until(() => window.__atLaunch);
      assert.equal(atLaunch.text, 'LAUNCHING...');
      assert.equal(atLaunch.disabled, true);
      assert.ok(atLaunch.framesSinceText >= 1, `a frame passed between the new text and the call (${atLaunch.framesSinceText})`);
    });
  });
});
