// The page's flows in the real launcher on the sample installation, its
// scripts run by real PowerShell (the stand-in only where there is none):
// settings reach the settings file, a build streams into the console, a launch
// hands over, a failed launch alerts, and without dev mode a build of the
// sample reaches a game that starts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { eventually, powerShell, runnerProcesses, withLauncher, withPowerShell } from './launcher_harness.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const js = (value) => JSON.stringify(value);
const click = (launcher, id) => launcher.evaluate(`(document.getElementById(${js(id)}).click(), true)`);
// For a click whose handler opens a dialog at once: the dialog would hold the
// evaluation itself, so the click is put off until the (single) inspector
// round trip has been answered.
async function clickSoon(launcher, id) {
  const answer = await launcher.send('Runtime.evaluate', {
    expression: `setTimeout(() => document.getElementById(${js(id)}).click(), 50), true`,
    returnByValue: true,
  });
  if (answer.error || answer.result.wasThrown) throw new Error(`could not click #${id}`);
}
const text = (launcher, id) => launcher.evaluate(`document.getElementById(${js(id)}).textContent`);
const lastConsoleLine = "Array.from(document.querySelectorAll('#buildConsole .console-line')).at(-1)?.textContent";
const until = (launcher, expression, what, timeoutMs) =>
  eventually(() => launcher.evaluate(expression), what, timeoutMs);

// An alert or confirm is the launcher's own dialog (a window captioned
// "Velmoria Launcher") and holds the page's script until it is answered: the
// page then answers no evaluation.
async function pageBlocked(launcher) {
  return (await Promise.race([launcher.evaluate('true'), sleep(700).then(() => 'blocked')])) === 'blocked';
}

// Keys to a window found by its title (no window manager runs, so focus it first).
function keys(title, ...sequence) {
  execFileSync('xdotool', ['search', '--sync', '--name', title, 'windowfocus', '--sync', ...sequence]);
}
const MAIN_WINDOW = 'Velmoria Zozizo - Launcher';
const DIALOG = '^Velmoria Launcher$';

function settingsFile(launcher) {
  const file = join(launcher.root, 'private', 'launcher-usa.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

test('page: a change on the page lands in the settings file and comes back after a reload', async () => {
  await withLauncher({}, async (launcher) => {
    assert.ok(launcher.logLines().includes('[JS] init() completed successfully'));
    assert.ok(launcher.logLines().includes('[JS] init() started'));
    assert.equal(settingsFile(launcher), null, 'nothing is saved before a change');

    await click(launcher, 'tabBtnFixes');
    await click(launcher, 'bloom');
    const saved = await eventually(() => settingsFile(launcher)?.Bloom === true && settingsFile(launcher), 'Bloom in the file');
    assert.equal(Object.keys(saved).length, 24);
    assert.equal(saved.Configuration, 'Release');

    // A drop-down entry is chosen by a press on it, as the pointer does.
    await launcher.evaluate(`(() => {
      document.getElementById('windowSize').parentElement.querySelector('.custom-select-trigger').click();
      const entry = Array.from(document.querySelectorAll('.custom-select-option'))
          .find((e) => e.textContent === '2560x1440 (1440p)');
      entry.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true, button: 0}));
      return true;
    })()`);
    await eventually(() => settingsFile(launcher)?.WindowSize === '2560x1440', 'the window size in the file');

    await launcher.evaluate('(location.reload(), true)').catch(() => {});
    await launcher.connect();
    await launcher.waitUntilReady();
    assert.equal(await launcher.evaluate(
        "document.getElementById('windowSize').parentElement.querySelector('.custom-select-text').textContent"),
        '2560x1440 (1440p)');
    assert.equal(await launcher.evaluate("document.getElementById('bloom').checked"), true);
  });
});

test('page: a build with compilation streams into the console, fills the tiles, and the launch hands over with exit code 0', async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    const iso = join(launcher.root, 'Grendo (USA).iso');
    writeFileSync(iso, 'sample disc image');
    await click(launcher, 'tabBtnBuild');

    // The ISO comes through the real file chooser, typed as a path.
    const picked = launcher.evaluate(`new Promise((resolve) => {
      const field = document.getElementById('txtIsoPath');
      document.getElementById('btnBrowseIso').click();
      const wait = () => field.value ? resolve(field.value) : setTimeout(wait, 50);
      wait();
    })`);
    keys('Select Grendo ISO', 'key', 'ctrl+l', 'type', '--delay', '5', iso);
    // The location field completes as it is typed; let it settle before Return.
    await sleep(500);
    keys('Select Grendo ISO', 'key', 'Return');
    assert.equal(await picked, iso);

    await launcher.evaluate("(document.getElementById('chkCompileBinary').checked = true, true)");
    await clickSoon(launcher, 'btnStartBuild');
    await eventually(() => pageBlocked(launcher), 'the compile confirmation');
    keys(DIALOG, 'key', 'Return');

    await until(launcher, "document.getElementById('buildStageText').textContent === 'Build Pipeline Completed Successfully!'",
                'the build to complete', 60000);
    // The console puts queued lines on screen frame by frame, so its last
    // lines may follow the stage text by a frame or two.
    await until(launcher, `${lastConsoleLine} === '=== BUILD PIPELINE FINISHED SUCCESSFULLY! ==='`,
                'the console to show the last line');
    const lines = await launcher.evaluate(`Array.from(document.querySelectorAll('#buildConsole .console-line'),
        (line) => [line.className, line.textContent])`);
    const texts = lines.map(([, line]) => line);
    assert.deepEqual(texts.slice(0, 3), [
      `[Setup] Target ISO: ${iso}`,
      '[Setup] Compile Native Executable: YES',
      '=== STAGE 1/3: EXTRACTING ISO ===',
    ]);
    for (const expected of ['Extracting 1/4: default.xex', '=== STAGE 2/3: UNPACKING XEX ===',
                            '=== STAGE 3/3: COMPILING GAME ===', '[100%] Linking bin/grendo.exe']) {
      assert.ok(texts.includes(expected), `the console shows ${expected}`);
    }
    assert.equal(texts.at(-1), '=== BUILD PIPELINE FINISHED SUCCESSFULLY! ===');
    const looks = Object.fromEntries(lines.map(([look, line]) => [line, look]));
    assert.equal(looks['=== STAGE 2/3: UNPACKING XEX ==='], 'console-line header');
    assert.equal(looks['[stderr] WARNING: sample installation: nothing is compiled, a placeholder is written.'],
                 'console-line error');
    assert.equal(await text(launcher, 'buildPercentText'), '100%');

    await until(launcher, "document.getElementById('statusBinary').textContent === 'Compiled (Ready)'", 'the tiles');
    assert.deepEqual(await launcher.evaluate(`['statusAssets', 'statusImage', 'statusBinary', 'gameStatusBadge', 'btnLaunchText']
        .map((id) => document.getElementById(id).textContent.trim())`),
        ['Extracted (Ready)', 'Unpacked (Ready)', 'Compiled (Ready)', 'Game Ready', 'LAUNCH GAME']);
    assert.equal(await launcher.evaluate("document.getElementById('chkCompileBinary').checked"), false,
                 'a present executable unchecks the compile box');

    await click(launcher, 'btnLaunch');
    assert.deepEqual(await launcher.exited, {code: 0, signal: null});
    // The runner goes on after the launcher has ended, writing as it goes.
    const launchLog = await eventually(() => {
      const log = readFileSync(join(launcher.root, 'private', 'launcher-launch.log'), 'utf8');
      return log.includes('Game running') && log;
    }, 'the runner to report the game running');
    assert.match(launchLog, /=== Starting Grendo \(sample installation\) ===/);
    assert.match(launchLog, /Display: 1280x720, fullscreen False/);
    assert.equal(settingsFile(launcher).GameDataRoot, 'game-data', 'the launch stored the settings');
  });
});

// An installed game in the launcher's game data folder, shown ready on the page.
async function installReadyGame(launcher) {
  mkdirSync(join(launcher.root, 'game-data', 'bin'), {recursive: true});
  writeFileSync(join(launcher.root, 'game-data', 'default.xex'), 'x');
  writeFileSync(join(launcher.root, 'game-data', 'bin', 'grendo.exe'), 'x');
  await launcher.evaluate(`(() => {
    const field = document.getElementById('gameDataRoot');
    field.value = 'game-data';
    field.dispatchEvent(new Event('change', {bubbles: true}));
    return true;
  })()`);
  await until(launcher, "document.getElementById('btnLaunchText').textContent === 'LAUNCH GAME' && " +
                        "document.getElementById('gameStatusBadge').textContent.includes('Game Ready')", 'a ready game');
}

test('page: a failing launch shows its alert and gives the button back', async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    // An installed game whose data goes missing after the page saw it ready.
    await installReadyGame(launcher);
    rmSync(join(launcher.root, 'game-data', 'default.xex'));

    // The alert's text goes to the diagnostic log on its way to the native
    // dialog: the log is read from disk, so it can be seen while the page waits.
    await launcher.evaluate(`(() => {
      const nativeAlert = window.alert.bind(window);
      window.alert = (message) => {
        window.__velmoria.invoke('log_message', {msg: 'E2E alert: ' + message});
        nativeAlert(message);
      };
      return true;
    })()`);
    // The launch holds the launcher's main loop (and with it the inspector)
    // for 1.5 s; the click must not wait for it.
    await clickSoon(launcher, 'btnLaunch');
    await eventually(() => launcher.log().includes('[JS] E2E alert: '), 'the alert', 15000);
    await eventually(() => pageBlocked(launcher), 'the alert to hold the page');
    if (process.env.VELMORIA_SCREENSHOT_DIR) {
      launcher.screenshot(join(process.env.VELMORIA_SCREENSHOT_DIR, 'launch-failed-alert.png'));
    }
    keys(DIALOG, 'key', 'Return');
    await until(launcher, "document.getElementById('btnLaunch').disabled === false", 'the button to come back');
    const alert = launcher.log().split('[JS] E2E alert: ')[1].split(/\n\[\d{4}-/)[0];
    assert.match(alert, /^Failed to launch game: Game failed to start \(exit status exit code: 1\):/);
    assert.match(alert, /ERROR: default\.xex not found/);
    // The status is asked again: the missing game data shows.
    await until(launcher, "document.getElementById('btnLaunchText').textContent === 'SETUP GAME FIRST'", 'the refreshed status');
    assert.match(await text(launcher, 'gameStatusBadge'), /Setup Required/);
    assert.equal(launcher.child.exitCode, null, 'the launcher keeps running');
  });
});

// Keeps its test from running where only the stand-in plays the scripts.
const needsPowerShell = {skip: !powerShell.real && 'needs real PowerShell'};

function windowShown(title) {
  try {
    execFileSync('xdotool', ['search', '--name', title], {stdio: 'ignore'});
    return true;
  } catch {
    return false;
  }
}

test('page: a runner that throws after the check: the window goes, a box says why, the launcher ends with 1', needsPowerShell, async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    await installReadyGame(launcher);
    // A runner that fails well after the launcher's check has passed.
    writeFileSync(join(launcher.root, 'scripts', 'run-usa.ps1'),
                  "Write-Output 'loading the game'\nStart-Sleep -Seconds 3\nthrow 'grendo.exe lost its save folder'\n");

    await clickSoon(launcher, 'btnLaunch');
    await eventually(() => !windowShown(MAIN_WINDOW), 'the window to go');
    const record = await eventually(() => launcher.log().split('[NATIVE] Game runner failed after the hand-over: ')[1]
                                        ?.split('\n')[0], 'the late failure', 30000);
    await eventually(() => windowShown(DIALOG), 'the box');
    assert.equal(launcher.child.exitCode, null, 'the launcher waits for the box');
    if (process.env.VELMORIA_SCREENSHOT_DIR) {
      launcher.screenshot(join(process.env.VELMORIA_SCREENSHOT_DIR, 'launch-failed-late-box.png'));
    }
    keys(DIALOG, 'key', 'Return');
    assert.deepEqual(await launcher.exited, {code: 1, signal: null});

    assert.match(record, /^Game failed to start \(exit status exit code: 1\):\\n\\n/);
    assert.match(record, /loading the game/);
    assert.match(record, /grendo\.exe lost its save folder/);
    assert.doesNotMatch(record, /\x1b/, 'no terminal escape sequences');
  });
});

test('page: a build whose first stage fails shows the error in red', async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    const iso = join(launcher.root, 'disc.iso');
    writeFileSync(iso, 'x');
    // A game data folder that cannot be created makes the extraction fail.
    writeFileSync(join(launcher.root, 'blocked'), 'a file, not a folder');
    await launcher.evaluate(`(() => {
      const field = document.getElementById('gameDataRoot');
      field.value = 'blocked/game-data';
      field.dispatchEvent(new Event('change', {bubbles: true}));
      document.getElementById('txtIsoPath').value = ${js(iso)};
      document.getElementById('tabBtnBuild').click();
      return true;
    })()`);
    await eventually(() => settingsFile(launcher)?.GameDataRoot === 'blocked/game-data', 'the folder saved');
    await click(launcher, 'btnStartBuild');
    await until(launcher, "document.getElementById('buildStageText').textContent.startsWith('Error: ')", 'the failure', 30000);
    const stage = await text(launcher, 'buildStageText');
    assert.match(stage, /^Error: Extraction failed: extract-iso\.ps1 exited with status: exit code: 1/);
    assert.equal(await launcher.evaluate("getComputedStyle(document.getElementById('buildStageText')).color"),
                 'rgb(251, 113, 133)');
    await until(launcher, `${lastConsoleLine}?.startsWith('ERROR in Stage 1: ')`, 'the error in the console');
    assert.equal(await launcher.evaluate("document.getElementById('btnStartBuild').disabled"), false);
  });
});

test('page: an error record of real PowerShell shows in colour, with no escape code in the console', async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    // A first stage that writes an error record and fails; PowerShell colours
    // the record even into a pipe.
    writeFileSync(join(launcher.root, 'scripts', 'extract-iso.ps1'), "Write-Error 'cannot read the disc'\nexit 1\n");
    const iso = join(launcher.root, 'disc.iso');
    writeFileSync(iso, 'x');
    await launcher.evaluate(`(document.getElementById('tabBtnBuild').click(),
      document.getElementById('txtIsoPath').value = ${js(iso)}, true)`);
    await click(launcher, 'btnStartBuild');
    await until(launcher, "document.getElementById('buildStageText').textContent.startsWith('Error: ')", 'the failure', 30000);
    const record = await until(launcher, `(() => {
      const line = Array.from(document.querySelectorAll('#buildConsole .console-line'))
          .find((l) => l.textContent.includes('cannot read the disc'));
      return line && {text: line.textContent, look: line.className,
                      spans: Array.from(line.querySelectorAll('span'), (s) => [s.textContent, getComputedStyle(s).color])};
    })()`, 'the error record in the console');
    assert.match(record.text, /^\[stderr\] .*cannot read the disc$/);
    assert.equal(record.look, 'console-line error');
    if (powerShell.real) {
      assert.ok(record.spans.some(([spanText, colour]) => spanText.includes('cannot read the disc') && colour === 'rgb(248, 113, 113)'),
                `the record is in terminal red: ${JSON.stringify(record.spans)}`);
    }
    const consoleText = await launcher.evaluate("document.getElementById('buildConsole').textContent");
    assert.doesNotMatch(consoleText, /[\x1b\x9b]/, 'no escape character in the console');
  });
});

test('page: after a burst of lines the console ends at its newest line', async () => {
  await withLauncher({}, async (launcher) => {
    await click(launcher, 'tabBtnBuild');
    // A burst that opens a new group of lines in its last frame left the view
    // thousands of pixels short of the end; a few lines after it, and after a
    // longer burst, the last lines were below the view.
    for (const [lines, headers] of [[3000, 0], [3000, 2], [30, 0], [12000, 1]]) {
      const shown = await launcher.evaluate(`new Promise((resolve) => {
        document.getElementById('btnClearLog').click();
        for (let i = 0; i < ${lines}; i += 1) window.__velmoria._dispatch('build-log', 'line ' + i);
        for (let i = 0; i < ${headers}; i += 1) window.__velmoria._dispatch('build-log', '=== header ' + i + ' ===');
        const c = document.getElementById('buildConsole');
        let frames = 0;
        const settle = () => {
          if (++frames < 30) return requestAnimationFrame(settle);
          const last = Array.from(c.querySelectorAll('.console-line')).at(-1);
          const line = last.getBoundingClientRect(), box = c.getBoundingClientRect();
          resolve(JSON.stringify({text: last.textContent, gap: Math.round(c.scrollHeight - c.scrollTop - c.clientHeight),
                                  inView: line.height > 0 && line.bottom <= box.bottom + 1 && line.top >= box.top}));
        };
        requestAnimationFrame(settle);
      })`);
      const expected = headers ? `=== header ${headers - 1} ===` : `line ${lines - 1}`;
      assert.deepEqual(JSON.parse(shown), {text: expected, gap: 0, inView: true}, `${lines} lines and ${headers} headers`);
    }
  });
});

test('page: without dev mode the sample build reaches Game Ready and the launch starts the sample runner', async () => {
  await withLauncher({args: [], ...withPowerShell}, async (launcher) => {
    assert.equal(await launcher.evaluate("document.getElementById('devModeBadge') === null"), true, 'no DEV badge');
    assert.equal(await launcher.evaluate("document.getElementById('chkCompileBinary') === null"), true,
                 'no compile option');
    assert.equal(await text(launcher, 'btnLaunchText'), 'SETUP GAME FIRST');

    const iso = join(launcher.root, 'Grendo (USA).iso');
    writeFileSync(iso, 'sample disc image');
    await launcher.evaluate(`(() => {
      document.getElementById('tabBtnBuild').click();
      document.getElementById('txtIsoPath').value = ${js(iso)};
      return true;
    })()`);
    await click(launcher, 'btnStartBuild');
    await until(launcher, "document.getElementById('buildStageText').textContent === 'Build Pipeline Completed Successfully!'",
                'the build to complete', 60000);
    await until(launcher, `${lastConsoleLine} === '=== BUILD PIPELINE FINISHED SUCCESSFULLY! ==='`,
                'the console to show the last line');
    const texts = await launcher.evaluate(
        "Array.from(document.querySelectorAll('#buildConsole .console-line'), (line) => line.textContent)");
    assert.ok(texts.includes('[Setup] Compile Native Executable: NO'));
    assert.ok(texts.includes('=== STAGE 2/2: UNPACKING XEX ==='));
    assert.ok(!texts.some((line) => line.startsWith('=== STAGE 3')), 'nothing is compiled');

    await until(launcher, "document.getElementById('btnLaunchText').textContent === 'LAUNCH GAME'", 'a ready game');
    assert.deepEqual(await launcher.evaluate(`['statusAssets', 'statusImage', 'statusBinary', 'gameStatusBadge', 'btnLaunchText']
        .map((id) => document.getElementById(id).textContent.trim())`),
        ['Extracted (Ready)', 'Unpacked (Ready)', 'Compiled (Ready)', 'Game Ready', 'LAUNCH GAME']);
    assert.equal(existsSync(join(launcher.root, 'game-data', 'bin', 'grendo.exe')), false,
                 'the shipped executable, not a compiled one');

    await clickSoon(launcher, 'btnLaunch');
    assert.deepEqual(await launcher.exited, {code: 0, signal: null});
    assert.notDeepEqual(runnerProcesses(launcher.root), [], 'the sample runner plays on');
    assert.equal(existsSync(join(launcher.root, 'launcher-debug.log')), false, 'no diagnostic log');
    assert.equal(existsSync(join(launcher.root, 'private', 'launcher-launch.log')), false, 'no launch log');
  });
});
