// A build the native side owns, in the real launcher with real PowerShell (or
// the stand-in): a page reload mid-stage shows the build again as it stands,
// a launch or a second build is refused while it runs, stage 1's bar moves
// with the extraction, the build leaves its log, and closing the window during
// it asks first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { eventually, withLauncher, withPowerShell } from './launcher_harness.mjs';

const js = (value) => JSON.stringify(value);
const text = (launcher, id) => launcher.evaluate(`document.getElementById(${js(id)}).textContent`);
const consoleLines = (launcher) =>
  launcher.evaluate("Array.from(document.querySelectorAll('#buildConsole .console-line'), (line) => line.textContent)");

const IMAGE_SIZE = 1_000_000;

// A first stage that grows its output towards the disc image's size and holds
// at 120 % of it (the bar at its cap) until the test lets it go; a second stage that only says so.
function slowScripts(root) {
  writeFileSync(join(root, 'scripts', 'extract-iso.ps1'), `
param([string]$IsoPath, [string]$OutputDir)
$null = New-Item -ItemType Directory -Force -Path $OutputDir
$file = Join-Path $OutputDir 'disc.bin'
$chunk = New-Object byte[] 100000
$written = 0
# Bounded, so that a test that failed leaves nothing running behind it.
$deadline = (Get-Date).AddSeconds(120)
while (-not (Test-Path (Join-Path (Get-Location) 'release')) -and (Get-Date) -lt $deadline) {
  if ($written -lt 12) {
    $stream = [System.IO.File]::Open($file, 'Append')
    $stream.Write($chunk, 0, $chunk.Length)
    $stream.Close()
    $written += 1
    [Console]::Out.WriteLine("chunk $written")
    [Console]::Error.WriteLine("` + '\u001b' + `[33mwarning $written` + '\u001b' + `[0m")
  }
  Start-Sleep -Milliseconds 400
}
[Console]::Out.WriteLine('extracted')
`);
  writeFileSync(join(root, 'scripts', 'unpack-xex-usa.ps1'), "[Console]::Out.WriteLine('unpacked')\n");
}

async function startSlowBuild(launcher) {
  slowScripts(launcher.root);
  const iso = join(launcher.root, 'disc.iso');
  writeFileSync(iso, Buffer.alloc(IMAGE_SIZE));
  await launcher.evaluate(`(() => {
    document.getElementById('tabBtnBuild').click();
    document.getElementById('txtIsoPath').value = ${js(iso)};
    document.getElementById('btnStartBuild').click();
    return true;
  })()`);
  return iso;
}

const percent = async (launcher) => Number.parseInt(await text(launcher, 'buildPercentText'), 10);

test('build session: a reload mid-stage shows the running build again, the launch waits for it, and the log keeps it', async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    const iso = await startSlowBuild(launcher);
    await eventually(async () => (await consoleLines(launcher)).includes('chunk 3'), 'three chunks', 60000);
    // The bar moves within stage 1, below stage 2's start.
    await eventually(async () => (await percent(launcher)) > 33, 'progress within the stage', 20000);
    assert.ok((await percent(launcher)) < 67);

    // Refused natively, whatever the page's buttons say.
    assert.deepEqual(await launcher.invoke('launch_game', {settings: {}}), {
      ok: false,
      error: 'A game build is running in this installation: wait for it to end, or cancel it, before launching the game.',
    });
    assert.deepEqual(await launcher.invoke('start_game_build', {isoPath: iso, compileBinary: false}),
                     {ok: false, error: 'A game build is already running in this installation.'});

    await launcher.evaluate('(location.reload(), true)').catch(() => {});
    await launcher.connect();
    await launcher.waitUntilReady();
    assert.equal(await text(launcher, 'buildStageText'), '[1/2] Extracting ISO files to game-data...');
    assert.match(await text(launcher, 'buildStageClock'), /^\d+:\d\d$/, 'the stage\'s time beside it');
    const lines = await consoleLines(launcher);
    assert.deepEqual(lines.slice(0, 4), ['=== STAGE 1/2: EXTRACTING ISO ===', `Source ISO: ${iso}`,
                                         'Target Folder: game-data', 'chunk 1']);
    assert.ok(lines.includes('chunk 3'), lines.join('\n'));
    assert.ok((await percent(launcher)) > 33, 'the bar as it stood');
    assert.equal(await launcher.evaluate("document.getElementById('btnLaunch').disabled"), true);
    assert.equal(await launcher.evaluate("document.getElementById('btnStartBuild').disabled"), true);
    assert.equal(await launcher.evaluate("document.getElementById('btnCancelBuild').hidden"), false);
    // Its events go on reaching the reloaded page.
    await eventually(async () => (await consoleLines(launcher)).includes('chunk 12'), 'the later chunks', 30000);
    await eventually(async () => (await percent(launcher)) === 66, 'the cap below stage 2', 20000);

    writeFileSync(join(launcher.root, 'release'), '');
    await eventually(async () => (await text(launcher, 'buildStageText')) === 'Build Pipeline Completed Successfully!',
                     'the build to complete', 60000);
    assert.equal(await launcher.evaluate("document.getElementById('btnLaunch').disabled"), false);

    const logs = readdirSync(join(launcher.root, 'private', 'logs'));
    assert.equal(logs.length, 1);
    assert.match(logs[0], /^build-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log$/);
    const log = readFileSync(join(launcher.root, 'private', 'logs', logs[0]), 'utf8').split('\n');
    assert.deepEqual(log.slice(0, 3), ['=== STAGE 1/2: EXTRACTING ISO ===', `Source ISO: ${iso}`, 'Target Folder: game-data']);
    assert.ok(log.includes('[stderr] warning 2'), 'stderr lines with their prefix, without escape sequences');
    assert.deepEqual(log.slice(-4), ['unpacked', '=== BUILD PIPELINE FINISHED SUCCESSFULLY! ===',
                                     'Build Pipeline Completed Successfully!', '']);
  });
});

// Keys to a window found by its title (no window manager runs, so focus it first).
function keys(title, ...sequence) {
  execFileSync('xdotool', ['search', '--sync', '--name', title, 'windowfocus', '--sync', ...sequence]);
}
const DIALOG = '^Velmoria Launcher$';

// The build's script processes of this installation (PowerShell's tool and its child both count).
function scriptProcesses(root) {
  const script = join(root, 'scripts', 'extract-iso.ps1');
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').includes(script)) found.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

test('build session: closing during a build asks; No keeps the build running, Yes stops it and quits with 0', async () => {
  await withLauncher(withPowerShell, async (launcher) => {
    await startSlowBuild(launcher);
    await eventually(async () => (await consoleLines(launcher)).includes('chunk 1'), 'the build under way', 60000);
    assert.ok(scriptProcesses(launcher.root).length > 0);

    // The page's close button; the question holds the command, not the page.
    await launcher.evaluate("(document.getElementById('btnWindowClose').click(), true)");
    keys(DIALOG, 'key', 'Return');  // No, the default
    await eventually(async () => (await consoleLines(launcher)).includes('chunk 4'), 'the build going on', 30000);
    assert.equal(launcher.child.exitCode, null);
    assert.ok(launcher.logLines().includes('[NATIVE] [CLOSE] Close during a build: the user kept the launcher running.'));

    await launcher.evaluate("(document.getElementById('btnWindowClose').click(), true)");
    keys(DIALOG, 'key', 'alt+y');
    assert.deepEqual(await launcher.exited, {code: 0, signal: null});
    assert.deepEqual(scriptProcesses(launcher.root), [], 'the build\'s processes are gone');
    const logs = readdirSync(join(launcher.root, 'private', 'logs'));
    const log = readFileSync(join(launcher.root, 'private', 'logs', logs[0]), 'utf8');
    assert.ok(log.endsWith('Build cancelled by the user.\n'), log);
  });
});

test('build session: without a build the close button quits at once', async () => {
  await withLauncher({}, async (launcher) => {
    // Its answer never comes: the launcher ends first.
    launcher.evaluate("(document.getElementById('btnWindowClose').click(), true)").catch(() => {});
    assert.deepEqual(await launcher.exited, {code: 0, signal: null});
  });
});

// The system's default program, as the toolkit finds it for the user: here a
// recorder that writes down what it was asked to open.
function recordingDefaultProgram() {
  const home = mkdtempSync(join(tmpdir(), 'velmoria-opener-'));
  const record = join(home, 'opened.txt');
  const program = join(home, 'record-open');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${record}'\n`);
  chmodSync(program, 0o755);
  mkdirSync(join(home, 'data', 'applications'), {recursive: true});
  writeFileSync(join(home, 'data', 'applications', 'record-open.desktop'),
                `[Desktop Entry]\nType=Application\nName=Record open\nExec=${program} %u\n` +
                'MimeType=text/plain;text/x-log;inode/directory;application/octet-stream;\n');
  mkdirSync(join(home, 'config'), {recursive: true});
  writeFileSync(join(home, 'config', 'mimeapps.list'), '[Default Applications]\n' +
                ['text/plain', 'text/x-log', 'inode/directory', 'application/octet-stream']
                    .map((type) => `${type}=record-open.desktop`).join('\n') + '\n');
  return {
    env: {XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config')},
    opened: () => {
      try {
        return readFileSync(record, 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    remove: () => rmSync(home, {recursive: true, force: true}),
  };
}

test('build session: Open Log and Open Folder open the newest log and the game data folder with the default program', async () => {
  const opener = recordingDefaultProgram();
  try {
    await withLauncher({env: {...withPowerShell.env, ...opener.env}}, async (launcher) => {
      await launcher.evaluate("(document.getElementById('tabBtnBuild').click(), true)");
      // Before any build: an alert says why, and nothing is opened.
      assert.deepEqual(await launcher.invoke('open_build_log'), {ok: false, error: 'No build log has been written yet.'});

      await startSlowBuild(launcher);
      writeFileSync(join(launcher.root, 'release'), '');
      await eventually(async () => (await text(launcher, 'buildStageText')) === 'Build Pipeline Completed Successfully!',
                       'the build to complete', 60000);
      const [log] = readdirSync(join(launcher.root, 'private', 'logs'));
      await launcher.evaluate("(document.getElementById('btnOpenLog').click(), true)");
      await eventually(() => opener.opened().length === 1, 'the log opened', 20000);
      await launcher.evaluate("(document.getElementById('btnOpenGameData').click(), true)");
      await eventually(() => opener.opened().length === 2, 'the folder opened', 20000);
      // The toolkit hands a local file's URI to the program as its path.
      assert.deepEqual(opener.opened(), [join(launcher.root, 'private', 'logs', log), join(launcher.root, 'game-data')]);
    });
  } finally {
    opener.remove();
  }
});
