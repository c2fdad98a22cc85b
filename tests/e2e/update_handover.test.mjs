// A real self-update under a display: a release made by the release tool from
// the staged installation, signed with a key made here and served from a local
// HTTPS feed; an installed launcher of this version checks, downloads,
// verifies, unpacks and hands over; the new launcher copies itself and the
// package's folders into the installation and relaunches, and the relaunched
// launcher shows its page.
//
// The installed launcher is the update probe (tests/update/update_probe.cpp)
// under the launcher's name: the launcher's own updater operations, with the
// feed, the public key and the test certificate given on its command line,
// which a real launcher takes from its build only.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import {cpSync, chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync,
        readdirSync, readlinkSync, rmSync, writeFileSync} from 'node:fs';
import {createServer as createHttpsServer} from 'node:https';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {Launcher, eventually, freePort, stageDir} from './launcher_harness.mjs';

const buildDir = dirname(stageDir);
const probe = join(buildDir, 'tests', 'velmoria_update_probe');
const releaseTool = join(buildDir, 'velmoria-release');

function copyInstallation(to) {
  cpSync(stageDir, to, {
    recursive: true,
    filter: (source) => !/\.log$|\/private(\/|$)|\/game-data(\/|$)/.test(source),
  });
}

// Serves `files` (URL path -> bytes) over HTTPS on 127.0.0.1 and records the paths asked for.
async function startFeed(work) {
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt',
                           'ec_paramgen_curve:prime256v1', '-nodes', '-keyout',
                           join(work, 'key.pem'), '-out', join(work, 'cert.pem'), '-days', '2',
                           '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
               {stdio: 'ignore'});
  const feed = {files: new Map(), requested: [], certificate: join(work, 'cert.pem')};
  feed.server = createHttpsServer({key: readFileSync(join(work, 'key.pem')),
                                   cert: readFileSync(feed.certificate)}, (request, response) => {
    feed.requested.push(request.url);
    const body = feed.files.get(request.url);
    if (!body) {
      response.writeHead(404).end('not here');
      return;
    }
    response.writeHead(200, {'Content-Length': body.length}).end(body);
  });
  await new Promise((resolve) => feed.server.listen(0, '127.0.0.1', resolve));
  feed.url = (path) => `https://127.0.0.1:${feed.server.address().port}${path}`;
  return feed;
}

// The process whose executable is `program`, if one runs.
function processRunning(program) {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === program) {
        return {pid: Number(pid), cwd: readlinkSync(`/proc/${pid}/cwd`)};
      }
    } catch {
      // gone meanwhile, or not ours to look at
    }
  }
  return undefined;
}

// Makes a release of `version` with the release tool from a copy of the staged
// installation (changed by `change`), signed with the key in `work`; returns
// the manifest and the package's file name.
function makeRelease(work, feed, version, change = () => {}) {
  const releaseStage = join(work, `release-stage-${version}`);
  copyInstallation(releaseStage);
  change(releaseStage);
  const output = join(work, `out-${version}`);
  execFileSync(releaseTool, ['--stage', releaseStage, '--base-url', feed.url('/releases/'),
                             '--secret-key', join(work, 'release.sec'),
                             '--public-key', join(work, 'release.pub'),
                             '--output', output, '--version', version,
                             '--notes', `Release ${version}.`], {stdio: 'ignore'});
  const packageName = `velmoria-launcher-${version}-linux-x86_64.zip`;
  return {manifest: JSON.parse(readFileSync(join(output, 'latest.json'), 'utf8')), packageName,
          package: readFileSync(join(output, packageName))};
}

function makeKeys(work) {
  execFileSync('minisign', ['-G', '-W', '-p', join(work, 'release.pub'), '-s',
                            join(work, 'release.sec')], {stdio: 'ignore'});
  return readFileSync(join(work, 'release.pub')).toString('base64');
}

// An installation of this version: the update probe as its launcher beside
// the user's own files.
function makeInstallation(installation) {
  copyInstallation(installation);
  copyFileSync(probe, join(installation, 'velmoria-launcher'));
  chmodSync(join(installation, 'velmoria-launcher'), 0o755);
  writeFileSync(join(installation, 'scripts', 'only-installed.ps1'), '# kept\n');
  mkdirSync(join(installation, 'private'));
  writeFileSync(join(installation, 'private', 'launcher-usa.json'), '{"Language":"de"}');
}

function withoutDisplay(env) {
  const {DISPLAY, WAYLAND_DISPLAY, ...rest} = env;
  return rest;
}

// Every file below `root` with its bytes, and every folder.
function snapshot(root, prefix = '') {
  const found = {};
  for (const entry of readdirSync(join(root, prefix), {withFileTypes: true})) {
    const name = join(prefix, entry.name);
    if (entry.isDirectory()) {
      found[`${name}/`] = '';
      Object.assign(found, snapshot(root, name));
    } else {
      found[name] = readFileSync(join(root, name)).toString('base64');
    }
  }
  return found;
}

test('a signed release on a local HTTPS feed updates an installation and relaunches it',
     async () => {
  assert.ok(existsSync(probe), `the update probe is built (${probe})`);
  assert.ok(existsSync(releaseTool), `the release tool is built (${releaseTool})`);
  const work = mkdtempSync(join(tmpdir(), 'velmoria-update-e2e-'));
  const feed = await startFeed(work);
  const installation = join(work, 'installation');
  const installedLauncher = join(installation, 'velmoria-launcher');
  let relaunched;
  let probeOutput = '';
  try {
    // The release: the staged installation with a new script and a new README.
    const publicKey = makeKeys(work);
    const release = makeRelease(work, feed, '0.1.3', (releaseStage) => {
      writeFileSync(join(releaseStage, 'scripts', 'new-in-release.ps1'), '# new\n');
      writeFileSync(join(releaseStage, 'README.md'), 'release readme\n');
    });
    const packageName = release.packageName;
    feed.files.set('/releases/latest.json', Buffer.from(JSON.stringify(release.manifest)));
    feed.files.set(`/releases/${packageName}`, release.package);

    makeInstallation(installation);
    mkdirSync(join(work, 'tmp'));

    const inspectorPort = await freePort();
    const installed = spawn(installedLauncher,
                            ['--feed', feed.url('/releases/latest.json'), '--public-key', publicKey,
                             '--trust', feed.certificate, '--debug'],
                            {cwd: installation, stdio: ['ignore', 'pipe', 'inherit'],
                             env: {...process.env, TMPDIR: join(work, 'tmp'),
                                   WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}`}});
    installed.stdout.on('data', (data) => { probeOutput += data; });
    const ended = await new Promise((resolve) => {
      installed.on('exit', (code, signal) => resolve({code, signal}));
    });
    assert.deepEqual(ended, {code: 0, signal: null}, probeOutput);
    const said = probeOutput.trim().split('\n').map((line) => JSON.parse(line));
    assert.equal(said[0].check.version, '0.1.3');
    assert.equal(said.at(-1).arguments[1], '/UPDATE');
    assert.deepEqual(feed.requested, ['/releases/latest.json', `/releases/${packageName}`]);

    // The relaunched launcher runs from the installation and shows its page.
    relaunched = await eventually(() => {
      const running = processRunning(installedLauncher);
      return running && running.cwd === installation && running;
    }, 'the relaunched launcher', 60000);
    const launcher = new Launcher(installation, inspectorPort);
    await launcher.connect();
    await launcher.waitUntilReady();
    const status = await launcher.invoke('check_game_status');
    assert.ok(status.ok, status.error);
    launcher.close();

    assert.ok(readFileSync(installedLauncher).equals(readFileSync(join(stageDir,
                                                                      'velmoria-launcher'))),
              'the installation holds the new launcher');
    assert.equal(readFileSync(join(installation, 'scripts', 'new-in-release.ps1'), 'utf8'),
                 '# new\n');
    assert.equal(readFileSync(join(installation, 'README.md'), 'utf8'), 'release readme\n');
    assert.equal(readFileSync(join(installation, 'scripts', 'only-installed.ps1'), 'utf8'),
                 '# kept\n');
    assert.equal(readFileSync(join(installation, 'private', 'launcher-usa.json'), 'utf8'),
                 '{"Language":"de"}');

    // The update ran in diagnostic mode (the debug switch was forwarded) and
    // wrote its records beside the new executable, in the temporary folder.
    const [unpacked] = readdirSync(join(work, 'tmp'))
        .filter((name) => /^Velmoria Launcher-0\.1\.3-updater-[A-Za-z0-9]{6}$/.test(name));
    assert.ok(unpacked, 'the package was unpacked in the temporary folder');
    const records = readFileSync(join(work, 'tmp', unpacked, 'launcher-debug.log'), 'utf8');
    assert.match(records, /\[MAIN\] Files updated successfully\. Relaunching updated launcher\.\.\./);
  } catch (error) {
    error.message += `\n--- probe output ---\n${probeOutput}`;
    throw error;
  } finally {
    const running = relaunched && processRunning(installedLauncher);
    if (running) process.kill(running.pid, 'SIGKILL');
    feed.server.close();
    rmSync(work, {recursive: true, force: true});
  }
});

test('an older signed release announced as a newer one is refused and changes nothing',
     async () => {
  const work = mkdtempSync(join(tmpdir(), 'velmoria-update-e2e-'));
  const feed = await startFeed(work);
  const installation = join(work, 'installation');
  let installed;
  let probeOutput = '';
  try {
    // A release older than the installed launcher, signed by the maintainer's
    // own tool, under a manifest that claims a new version.
    const publicKey = makeKeys(work);
    const older = makeRelease(work, feed, '0.1.1', (releaseStage) => {
      writeFileSync(join(releaseStage, 'README.md'), 'old release readme\n');
    });
    feed.files.set('/releases/latest.json',
                   Buffer.from(JSON.stringify({...older.manifest, version: '9.9.9'})));
    feed.files.set(`/releases/${older.packageName}`, older.package);

    makeInstallation(installation);
    mkdirSync(join(work, 'tmp'));
    const before = snapshot(installation);

    installed = spawn(join(installation, 'velmoria-launcher'),
                      ['--feed', feed.url('/releases/latest.json'), '--public-key', publicKey,
                       '--trust', feed.certificate, '--stay-after-failure'],
                      // Should it hand over after all, the relaunch finds no display and ends.
                      {cwd: installation, stdio: ['pipe', 'pipe', 'inherit'],
                       env: {...withoutDisplay(process.env), TMPDIR: join(work, 'tmp')}});
    installed.stdout.on('data', (data) => { probeOutput += data; });
    const ended = new Promise((resolve) => {
      installed.on('exit', (code, signal) => resolve({code, signal}));
    });
    const said = await eventually(() => {
      const lines = probeOutput.split('\n').filter((line) => line).map((line) => JSON.parse(line));
      const answered = lines.some((line) => ['installFailed', 'checkFailed', 'handOver']
                                                .some((key) => key in line));
      return (answered || installed.exitCode !== null) && lines;
    }, 'the answer to download_and_install', 60000);

    assert.equal(said[0].check.version, '9.9.9');
    assert.equal(said.at(-2).payload.event, 'Finished', 'refused after the download');
    assert.equal(said.at(-1).installFailed,
                 'The update package is signed as version 0.1.1, but the release feed announces ' +
                 'version 9.9.9');
    assert.ok(!said.some((line) => 'handOver' in line), 'no hand-over');
    assert.deepEqual(feed.requested, ['/releases/latest.json',
                                      `/releases/${older.packageName}`]);
    assert.equal(installed.exitCode, null, 'the launcher keeps running after the refusal');
    assert.deepEqual(readdirSync(join(work, 'tmp')), [], 'nothing was unpacked');
    assert.deepEqual(snapshot(installation), before, 'the installation is untouched');

    installed.stdin.end();
    assert.deepEqual(await ended, {code: 1, signal: null});
  } catch (error) {
    error.message += `\n--- probe output ---\n${probeOutput}`;
    throw error;
  } finally {
    if (installed && installed.exitCode === null && installed.signalCode === null) {
      installed.kill('SIGKILL');
    }
    feed.server.close();
    rmSync(work, {recursive: true, force: true});
  }
});

test('the updater operations answer through the page bridge', async () => {
  const launcher = await Launcher.start();
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    assert.deepEqual(await launcher.invoke('shell:updater.download', {channel: 'progress'}), {
      ok: false,
      error: 'invalid args `rid` for command `shell:updater.download`: missing required key `rid`',
    });
    for (const [operation, args] of [['shell:updater.download_and_install',
                                      {rid: 42, channel: 'progress'}],
                                     ['shell:updater.install', {rid: 42}],
                                     ['shell:resources.close', {rid: 42}]]) {
      assert.deepEqual(await launcher.invoke(operation, args),
                       {ok: false, error: 'No update is kept under the handle 42'}, operation);
    }
    assert.equal(launcher.child.exitCode, null, 'the launcher keeps running');
  } finally {
    await launcher.stop();
  }
});
