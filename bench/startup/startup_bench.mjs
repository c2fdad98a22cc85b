// Start-up, first finished frame, idle memory and idle CPU of the launcher
// against a bare WebKitGTK window that loads a trivial page from memory, all
// measured in the same run, round by round, and reported as medians. Needs a
// display with MIT-SHM (run under xvfb-run) and the release build's bench
// programs beside BARE_WEBVIEW.
//
//   node --experimental-websocket bench/startup/startup_bench.mjs \
//     build/release/stage build/release/bench/bare_webview [ROUNDS] [--startup-only] [--compare LABEL=STAGE_DIR]...
//
// --compare adds another staged build (for example the one before a change),
// measured in the same rounds, so before and after are side by side.
// --startup-only leaves out the ready-screen and after-build CPU readings,
// so that more rounds of start-up and memory fit in the same time.
//
// The launcher draws without compositing on a machine without a DRM render
// node, so its goals are taken against the bare window drawn the same way
// there (and against the default bare window where there is a GPU); both bare
// windows are measured and shown. Each ratio is the median of the rounds'
// own ratios (each launcher round against the bare round just before it, so
// both saw the same load from other work on the machine), beside the ratio of
// the medians. The machine's load is shown at the start and the end.
//
// - start-up: process start to the page's first answer over the bridge (the
//   launcher's first page record in its log; the bare page's first message);
// - first finished frame: process start to the first screen capture that shows
//   the window as it settles (the launcher: its page initialised; the bare
//   window: its first painted page);
// - idle memory: proportional set size summed over the process and its web
//   processes, after the page has settled and the CPU window has passed; and
//   beside it their private dirty memory (what they wrote themselves), which
//   other programs using the same libraries at the same time do not change;
// - idle CPU, in % of one core over BENCH_CPU_MS (10 s), launcher and web
//   processes together: the first screen ("Setup Required"), the ready screen
//   (an installed game), and the Setup Game tab after a build (driven through
//   the inspector server, which is closed before measuring).
import {spawn, execFileSync} from 'node:child_process';
import {cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {createInterface} from 'node:readline';
import {fileURLToPath} from 'node:url';
import {benchArguments, descendants, idleCpu, median, memoryKiB, sleep} from '../bench_support.mjs';

const {positional, compared, given} = benchArguments(process.argv.slice(2), ['--startup-only']);
const startupOnly = given.has('--startup-only');
const [stageArg, bareArg, roundsArg] = positional;
if (!stageArg || !bareArg) {
  console.error('usage: startup_bench.mjs STAGE_DIR BARE_WEBVIEW [ROUNDS] [--startup-only] [--compare LABEL=STAGE_DIR]...');
  process.exit(2);
}
const launchers = [{label: 'launcher', stage: resolve(stageArg)}, ...compared];
const bare = resolve(bareArg);
const screenWatch = join(dirname(bare), 'screen_watch');
const rounds = Number(roundsArg || 5);
const settleMs = 3000;
const cpuMs = Number(process.env.BENCH_CPU_MS || 10000);
const samplePwsh = fileURLToPath(new URL('../../tools/sample-pwsh', import.meta.url));

process.env.VELMORIA_STAGE_DIR ||= launchers[0].stage;
const {Launcher, eventually} = await import('../../tests/e2e/launcher_harness.mjs');

// A machine whose GPU the launcher would composite with has a DRM render node.
const hasRenderNode = (() => {
  try {
    return readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    return false;
  }
})();

async function killTree(child) {
  for (const pid of descendants(child.pid).reverse()) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  }
  await new Promise((r) => child.exitCode !== null || child.signalCode !== null ? r() : child.on('exit', r));
}

// The screen watcher, started before the measured process.
async function watchScreen() {
  const watcher = spawn(screenWatch, [], {stdio: ['pipe', 'pipe', 'inherit']});
  const lines = createInterface({input: watcher.stdout});
  const iterator = lines[Symbol.asyncIterator]();
  const first = await iterator.next();
  if (first.value !== 'ready') throw new Error(`screen_watch: ${first.value}`);
  return {
    // The first kept frame that already looks like the settled screen, in ms
    // after `began`.
    async settledAfter(began) {
      watcher.stdin.end('stop\n');
      const frames = [];
      for await (const line of lines) {
        const [kind, ns, differing] = line.split(' ');
        if (kind === 'frame') frames.push({ns: BigInt(ns), differing: Number(differing)});
      }
      const settled = frames.find((frame) => frame.differing < 400);
      return Number(settled.ns - began) / 1e6;
    },
  };
}

// Starts a process, waits for its first answer and for the screen to settle,
// then reads memory and idle CPU.
async function measure(start, answered, {cpu = true} = {}) {
  const screen = await watchScreen();
  const began = process.hrtime.bigint();
  const child = start();
  try {
    while (!answered()) {
      if (Number(process.hrtime.bigint() - began) > 60e9) throw new Error('no answer in 60 s');
      await sleep(5);
    }
    const startupMs = Number(process.hrtime.bigint() - began) / 1e6;
    await sleep(settleMs);
    const firstFrameMs = await screen.settledAfter(began);
    const settledMemory = memoryKiB(descendants(child.pid)).pss;
    const cpuPercent = cpu ? await idleCpu(child.pid, cpuMs) : null;
    // Read again after the CPU window: the web process gives memory back some
    // seconds after start-up, and the early reading varies by tens of MiB.
    const {pss: memory, privateDirty} = memoryKiB(descendants(child.pid));
    return {startupMs, firstFrameMs, settledMemory, memory, privateDirty, cpuPercent};
  } finally {
    await killTree(child);
  }
}

function installation(stage) {
  const root = mkdtempSync(join(tmpdir(), 'velmoria-bench-'));
  cpSync(stage, root, {recursive: true, filter: (s) => !/\.log$|\/private(\/|$)|\/game-data(\/|$)/.test(s)});
  // Written back before the start: the kernel counts pages of a file still
  // waiting to be written as the mapping process's private dirty memory, which
  // would charge the fresh copy of the executable (about 1 MiB) to the launcher.
  execFileSync('sync', ['-f', root]);
  return root;
}

function launcherRound(stage) {
  const root = installation(stage);
  const log = join(root, 'launcher-debug.log');
  return measure(
      () => spawn(join(root, 'velmoria-launcher'), ['--debug'], {cwd: root, stdio: 'ignore'}),
      () => existsSync(log) && readFileSync(log, 'utf8').includes('] [JS] '))
      .finally(() => rmSync(root, {recursive: true, force: true}));
}

// The ready screen: an installation whose game is in place.
async function readyScreenCpu(stage) {
  const root = installation(stage);
  for (const file of ['game-data/default.xex', 'game-data/bin/grendo.exe', 'game-data/unpacked/loaded-image.bin']) {
    mkdirSync(dirname(join(root, file)), {recursive: true});
    writeFileSync(join(root, file), 'x');
  }
  const log = join(root, 'launcher-debug.log');
  const child = spawn(join(root, 'velmoria-launcher'), ['--debug'], {cwd: root, stdio: 'ignore'});
  try {
    await eventually(() => existsSync(log) && readFileSync(log, 'utf8').includes('init() completed successfully'),
                     'the ready screen');
    if (!readFileSync(log, 'utf8').includes('init() completed successfully')) throw new Error('no ready screen');
    await sleep(settleMs);
    return await idleCpu(child.pid, cpuMs);
  } finally {
    await killTree(child);
    rmSync(root, {recursive: true, force: true});
  }
}

// The Setup Game tab after a build with the sample scripts.
async function afterBuildCpu(stage) {
  const launcher = await Launcher.start({stage, env: {PATH: `${samplePwsh}:${process.env.PATH}`}});
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    const iso = join(launcher.root, 'disc.iso');
    writeFileSync(iso, 'x');
    await launcher.evaluate(`(document.getElementById('tabBtnBuild').click(),
        document.getElementById('txtIsoPath').value = ${JSON.stringify(iso)},
        document.getElementById('btnStartBuild').click(), true)`);
    await eventually(async () => (await launcher.evaluate(
        "document.getElementById('buildStageText').textContent")) === 'Build Pipeline Completed Successfully!',
                     'the build to complete', 120000);
    launcher.close();
    await sleep(settleMs);
    return await idleCpu(launcher.child.pid, cpuMs);
  } finally {
    await launcher.stop();
  }
}

function bareRound(extra = []) {
  const root = mkdtempSync(join(tmpdir(), 'velmoria-bench-bare-'));
  const marker = join(root, 'answered');
  return measure(() => spawn(bare, [marker, ...extra], {stdio: 'ignore'}), () => existsSync(marker))
      .finally(() => rmSync(root, {recursive: true, force: true}));
}

const results = {bare: [], bareFlat: []};
for (const {label} of launchers) results[label] = [];
const loadAtStart = execFileSync('uptime').toString().trim();
const brief = (round) => `start-up ${round.startupMs.toFixed(0)} ms, first frame ${round.firstFrameMs.toFixed(0)} ms, ` +
    `PSS ${(round.memory / 1024).toFixed(1)} MiB, private dirty ${(round.privateDirty / 1024).toFixed(1)} MiB, ` +
    `idle CPU ${round.cpuPercent.toFixed(1)} %`;

await bareRound();  // warm the caches once for all
for (let i = 0; i < rounds; i++) {
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  const bareRoundResult = await bareRound();
  const flatRoundResult = await bareRound(['--no-compositing']);
  results.bare.push(bareRoundResult);
  results.bareFlat.push(flatRoundResult);
  console.error(`round ${i + 1}/${rounds} (load ${load}) bare: ${brief(bareRoundResult)}`);
  console.error(`round ${i + 1}/${rounds} bare without compositing: ${brief(flatRoundResult)}`);
  for (const {label, stage} of launchers) {
    const round = await launcherRound(stage);
    if (!startupOnly) {
      round.readyCpu = await readyScreenCpu(stage);
      round.afterBuildCpu = await afterBuildCpu(stage);
    }
    results[label].push(round);
    console.error(`round ${i + 1}/${rounds} ${label}: ${brief(round)}` +
                  (startupOnly ? '' : `, ready screen ${round.readyCpu.toFixed(1)} %, after a build ${round.afterBuildCpu.toFixed(1)} %`));
  }
}

const of = (name, key) => median(results[name].map((r) => r[key]));
// The median of the rounds' own ratios: each round's launcher against the
// bare window measured just before it.
const roundRatio = (name, baseName, key) => median(results[name].map((r, i) => r[key] / results[baseName][i][key]));
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const describeBare = (name) => `start-up ${of(name, 'startupMs').toFixed(0)} ms, ` +
    `first painted frame ${of(name, 'firstFrameMs').toFixed(0)} ms, idle memory ${mib(of(name, 'memory'))} ` +
    `(private dirty ${mib(of(name, 'privateDirty'))}), idle CPU ${of(name, 'cpuPercent').toFixed(1)} %`;
const against = (name, baseName) => ['startupMs', 'firstFrameMs', 'memory', 'privateDirty'].map((key) =>
    `${{startupMs: 'start-up', firstFrameMs: 'first frame', memory: 'memory', privateDirty: 'private dirty'}[key]} ` +
    `${roundRatio(name, baseName, key).toFixed(2)}x (medians ${(of(name, key) / of(baseName, key)).toFixed(2)}x)`).join(', ');
const goalBase = hasRenderNode ? 'bare' : 'bareFlat';
console.log(`rounds: ${rounds} (medians), settle before memory: ${settleMs} ms, CPU window: ${cpuMs} ms`);
console.log(`load at the start: ${loadAtStart}`);
console.log(`load at the end:   ${execFileSync('uptime').toString().trim()}`);
console.log(`bare WebKitGTK window: ${describeBare('bare')}`);
console.log(`bare window drawn without compositing: ${describeBare('bareFlat')}`);
console.log(`goals are taken against the ${hasRenderNode ? 'default bare window (this machine has a GPU render node)'
    : 'bare window without compositing (no GPU render node here, so the launcher draws that way too)'}`);
for (const {label} of launchers) {
  console.log(`${label}: start-up ${of(label, 'startupMs').toFixed(0)} ms, first initialised frame ` +
              `${of(label, 'firstFrameMs').toFixed(0)} ms, idle memory ${mib(of(label, 'memory'))} ` +
              `(private dirty ${mib(of(label, 'privateDirty'))})`);
  console.log(`${label} against the ${goalBase === 'bare' ? 'default' : 'non-compositing'} bare window (goals: start-up and memory 1.10x): ` +
              against(label, goalBase));
  console.log(`${label} against the ${goalBase === 'bare' ? 'non-compositing' : 'default'} bare window: ` +
              against(label, goalBase === 'bare' ? 'bareFlat' : 'bare'));
  console.log(`${label}: idle CPU (goal 2 %): first screen ${of(label, 'cpuPercent').toFixed(1)} %` +
              (startupOnly ? '' : `, ready screen ${of(label, 'readyCpu').toFixed(1)} %, after a build ${of(label, 'afterBuildCpu').toFixed(1)} %`));
}
