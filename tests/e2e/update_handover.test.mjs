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
    const releaseStage = join(work, 'release-stage');
    copyInstallation(releaseStage);
    writeFileSync(join(releaseStage, 'scripts', 'new-in-release.ps1'), '# new\n');
    writeFileSync(join(releaseStage, 'README.md'), 'release readme\n');
    execFileSync('minisign', ['-G', '-W', '-p', join(work, 'release.pub'), '-s',
                              join(work, 'release.sec')], {stdio: 'ignore'});
    execFileSync(releaseTool, ['--stage', releaseStage, '--base-url', feed.url('/releases/'),
                               '--secret-key', join(work, 'release.sec'),
                               '--public-key', join(work, 'release.pub'),
                               '--output', join(work, 'out'), '--version', '0.1.3',
                               '--notes', 'The first update.'], {stdio: 'ignore'});
    const packageName = 'velmoria-launcher-0.1.3-linux-x86_64.zip';
    feed.files.set('/releases/latest.json', readFileSync(join(work, 'out', 'latest.json')));
    feed.files.set(`/releases/${packageName}`, readFileSync(join(work, 'out', packageName)));

    // The installation: this version's launcher and the user's own files.
    copyInstallation(installation);
    copyFileSync(probe, installedLauncher);
    chmodSync(installedLauncher, 0o755);
    writeFileSync(join(installation, 'scripts', 'only-installed.ps1'), '# kept\n');
    mkdirSync(join(installation, 'private'));
    writeFileSync(join(installation, 'private', 'launcher-usa.json'), '{"Language":"de"}');
    mkdirSync(join(work, 'tmp'));

    const inspectorPort = await freePort();
    const publicKey = readFileSync(join(work, 'release.pub')).toString('base64');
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
