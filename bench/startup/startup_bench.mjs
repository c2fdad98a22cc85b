// Start-up time (process start to the page's first answer over the bridge) and
// idle memory (summed over the process and its web processes) of the launcher,
// against a bare WebKitGTK window that loads a trivial page from memory, both
// measured in the same run. Needs a display (run under xvfb-run).
//
//   node bench/startup/startup_bench.mjs build/release/stage build/release/bench/bare_webview
import {spawn, execFileSync} from 'node:child_process';
import {cpSync, existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const [stageArg, bareArg, roundsArg] = process.argv.slice(2);
if (!stageArg || !bareArg) {
  console.error('usage: startup_bench.mjs STAGE_DIR BARE_WEBVIEW [ROUNDS]');
  process.exit(2);
}
const stage = resolve(stageArg);
const bare = resolve(bareArg);
const rounds = Number(roundsArg || 7);
const idleMs = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function descendants(pid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString();
  const children = new Map();
  for (const line of out.trim().split('\n')) {
    const [child, parent] = line.trim().split(/\s+/).map(Number);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(child);
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) || []));
  return all;
}

// Proportional set size, so pages shared between the processes count once.
function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
    } catch { /* the process has gone */ }
  }
  return total;
}

async function measure(start, answered) {
  const began = process.hrtime.bigint();
  const child = start();
  while (!answered()) {
    if (Number(process.hrtime.bigint() - began) > 60e9) throw new Error('no answer in 60 s');
    await sleep(5);
  }
  const startupMs = Number(process.hrtime.bigint() - began) / 1e6;
  await sleep(idleMs);
  const memory = pssKiB(descendants(child.pid));
  for (const pid of descendants(child.pid).reverse()) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  }
  await new Promise((r) => child.exitCode !== null ? r() : child.on('exit', r));
  return {startupMs, memory};
}

function launcherRound() {
  const root = mkdtempSync(join(tmpdir(), 'velmoria-bench-'));
  cpSync(stage, root, {recursive: true, filter: (s) => !/\.log$|\/private(\/|$)/.test(s)});
  const log = join(root, 'launcher-debug.log');
  return measure(
      () => spawn(join(root, 'velmoria-launcher'), ['--debug'], {cwd: root, stdio: 'ignore'}),
      () => existsSync(log) && readFileSync(log, 'utf8').includes('] [JS] '))
      .finally(() => rmSync(root, {recursive: true, force: true}));
}

function bareRound() {
  const root = mkdtempSync(join(tmpdir(), 'velmoria-bench-bare-'));
  const marker = join(root, 'answered');
  return measure(() => spawn(bare, [marker], {stdio: 'ignore'}), () => existsSync(marker))
      .finally(() => rmSync(root, {recursive: true, force: true}));
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = {launcher: [], bare: []};
await bareRound();  // warm the caches once for both
for (let i = 0; i < rounds; i++) {
  results.bare.push(await bareRound());
  results.launcher.push(await launcherRound());
}
const summary = (name) => ({
  startupMs: median(results[name].map((r) => r.startupMs)),
  memoryKiB: median(results[name].map((r) => r.memory)),
});
const launcher = summary('launcher');
const baseline = summary('bare');
console.log(`rounds: ${rounds}, idle before the memory reading: ${idleMs} ms`);
console.log(`bare WebKitGTK window: start-up ${baseline.startupMs.toFixed(0)} ms, ` +
            `idle memory ${(baseline.memoryKiB / 1024).toFixed(1)} MiB`);
console.log(`launcher:              start-up ${launcher.startupMs.toFixed(0)} ms, ` +
            `idle memory ${(launcher.memoryKiB / 1024).toFixed(1)} MiB`);
console.log(`ratio: start-up ${(launcher.startupMs / baseline.startupMs).toFixed(2)}x ` +
            `(goal 1.2x), memory ${(launcher.memoryKiB / baseline.memoryKiB).toFixed(2)}x (goal 1.15x)`);

