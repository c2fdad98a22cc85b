// The launcher with a gamepad alone: the web view's Gamepad API is there, and
// a scripted gamepad injected into the page (a fake navigator.getGamepads and
// the connection events) moves the focus, chooses a drop-down entry, moves the
// slider, toggles a fix, presses a header button, reaches every control of
// every tab and launches the game; the settings reach the file, and the log
// holds one line per connection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { eventually, runnerProcesses, withLauncher } from './launcher_harness.mjs';
import { installScriptedGamepad } from '../../ui/tests/scripted_gamepad.mjs';

const js = (value) => JSON.stringify(value);
const standInPwsh = fileURLToPath(new URL('../../tools/sample-pwsh', import.meta.url));
const withPwsh = { env: { PATH: `${standInPwsh}:${process.env.PATH}` } };
const ACCENT = 'rgb(56, 189, 248)';
const PAD_ID = 'Scripted Gamepad (STANDARD GAMEPAD Vendor: 045e Product: 028e)';

function settingsFile(launcher) {
  const file = join(launcher.root, 'private', 'launcher-usa.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

const press = (launcher, ...buttons) => launcher.evaluate(`window.__pad.sequence(${js(buttons)}).then(() => true)`);
const focused = (launcher) =>
  launcher.evaluate(`(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    if (element.classList.contains('custom-select-trigger')) return '▼' + element.parentElement.querySelector('select').id;
    return element.id || element.tagName;
  })()`);
const padLines = (launcher) => launcher.logLines().filter((line) => /gamepad/i.test(line));

function screenshot(launcher, name) {
  if (process.env.VELMORIA_SCREENSHOT_DIR) launcher.screenshot(join(process.env.VELMORIA_SCREENSHOT_DIR, name));
}

test('gamepad: the whole flow from a scripted gamepad, from the first focus to the launch', async () => {
  await withLauncher(withPwsh, async (launcher) => {
    assert.deepEqual(await launcher.evaluate(`({api: typeof navigator.getGamepads, event: 'ongamepadconnected' in window,
        secure: window.isSecureContext})`), { api: 'function', event: true, secure: true },
    "the web view's own Gamepad API is on");

    // A game that looks ready, so that the launch button launches.
    mkdirSync(join(launcher.root, 'game-data', 'bin'), { recursive: true });
    writeFileSync(join(launcher.root, 'game-data', 'default.xex'), 'x');
    writeFileSync(join(launcher.root, 'game-data', 'bin', 'grendo.exe'), 'x');
    await launcher.evaluate("(document.getElementById('gameDataRoot').dispatchEvent(new Event('change', {bubbles: true})), true)");
    await eventually(async () => (await launcher.evaluate("document.getElementById('btnLaunchText').textContent")) === 'LAUNCH GAME',
      'a ready game');

    await launcher.evaluate(`(${installScriptedGamepad})()`);
    await launcher.evaluate(`(window.__pad.connect(${js(PAD_ID)}), true)`);
    assert.equal(await focused(launcher), '▼windowSize', 'the first control takes the focus');
    assert.deepEqual(await launcher.evaluate(`(() => {
      const style = getComputedStyle(document.activeElement);
      const bar = document.getElementById('padHints');
      return {ring: style.outlineStyle + ' ' + style.outlineColor, hints: bar && !bar.hidden ? bar.textContent : null};
    })()`), { ring: `solid ${ACCENT}`, hints: 'AOpenLB RBSwitch tabSTARTLaunchRSScroll' });
    await press(launcher, 'right', 'down');
    screenshot(launcher, 'gamepad-focus-ring.png');

    // A drop-down: open, move, choose.
    await press(launcher, 'up', 'left', 'a', 'down', 'a');
    await eventually(() => settingsFile(launcher)?.WindowSize === '1920x1080', 'the window size chosen with the gamepad');

    // The slider, reached by directions, moved in its steps.
    await press(launcher, 'right', 'right', 'right', 'down');
    assert.equal(await focused(launcher), 'mouseSensitivity');
    await press(launcher, 'right', 'right');
    await eventually(() => settingsFile(launcher)?.MouseSensitivity === 1.2, 'the sensitivity moved twice');
    assert.equal(await launcher.evaluate("document.getElementById('mouseSensitivityVal').textContent"), '1.2x');

    // Another tab, a fix toggled.
    await press(launcher, 'rb');
    assert.equal(await focused(launcher), 'stepFix');
    await press(launcher, 'a');
    await eventually(() => settingsFile(launcher)?.StepFix === true, 'the step fix toggled with A');
    await press(launcher, 'rb');
    assert.equal(await launcher.evaluate("document.querySelector('.tab-button.active').id"), 'tabBtnBuild');
    screenshot(launcher, 'gamepad-setup-tab.png');
    await press(launcher, 'lb', 'lb');

    // A header button: the update check runs from A.
    await press(launcher, 'up', 'up');
    assert.equal(await focused(launcher), 'btnCheckUpdates');
    await press(launcher, 'a');
    await eventually(() => launcher.logLines().some((line) => /^\[JS\] checkForUpdates: (error|up to date|update available)/.test(line)),
      'the update check to have run');

    // Every control of every tab, reached by directions alone from the tab's first.
    for (const [tab, step] of [['tabBtnSettings', null], ['tabBtnFixes', 'rb'], ['tabBtnBuild', 'rb']]) {
      if (step) await press(launcher, step);
      assert.equal(await launcher.evaluate("document.querySelector('.tab-button.active').id"), tab);
      const { shown, missing } = await launcher.evaluate('window.__pad.walk()');
      assert.ok(shown.length > 12 && shown.includes('btnLaunch') && shown.includes('btnWindowClose'), shown.join(' '));
      assert.deepEqual(missing, [], `unreached on ${tab}`);
    }
    await press(launcher, 'lb', 'lb');

    // Disconnected, the hints go; connected again, the gamepad goes on.
    await launcher.evaluate('(window.__pad.disconnect(), true)');
    assert.equal(await launcher.evaluate("document.getElementById('padHints').hidden"), true);
    await launcher.evaluate(`(window.__pad.connect(${js(PAD_ID)}), true)`);
    assert.deepEqual(padLines(launcher), [
      `[JS] Gamepad connected: ${PAD_ID}`,
      `[JS] Gamepad disconnected: ${PAD_ID}`,
      `[JS] Gamepad connected: ${PAD_ID}`,
    ], 'one log line per connection, none per button');
    assert.equal(launcher.logLines().filter((line) => line.includes('KeyDown')).length, 0, 'the gamepad sends no keys');

    // Start launches; the launch holds the page, so the press is not awaited.
    await launcher.send('Runtime.evaluate', { expression: 'window.__pad.press(window.__pad.BUTTON.start), true', returnByValue: true });
    assert.deepEqual(await launcher.exited, { code: 0, signal: null });
    await eventually(() => runnerProcesses(launcher.root).length > 0 || readFileSync(join(launcher.root, 'private', 'launcher-launch.log'), 'utf8').includes('Starting'),
      'the game runner to have started');
    assert.equal(settingsFile(launcher).WindowSize, '1920x1080', 'the launch stored the chosen settings');
  });
});
