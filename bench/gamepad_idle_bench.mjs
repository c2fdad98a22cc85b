// Idle CPU of the launcher with and without a gamepad: the first screen with
// none connected, then with a scripted gamepad connected and resting (the page
// reads the pads every animation frame while one is connected), round by
// round, reported as medians in % of one core, launcher and web processes
// together. Run under xvfb-run with a staged build:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" node --experimental-websocket \
//     bench/gamepad_idle_bench.mjs build/release/stage [ROUNDS] [--compare LABEL=STAGE_DIR]...
//
// --compare measures another staged build's first screen (without a gamepad)
// in the same rounds, for the figure before a change.
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';

const positional = [];
const compared = [];
for (let i = 2; i < process.argv.length; i++) {
  if (process.argv[i] === '--compare') {
    const [label, dir] = (process.argv[++i] || '').split('=');
    if (!label || !dir) throw new Error('--compare takes LABEL=STAGE_DIR');
    compared.push({label, stage: resolve(dir)});
  } else {
    positional.push(process.argv[i]);
  }
}
const [stageArg, roundsArg] = positional;
if (!stageArg) {
  console.error('usage: gamepad_idle_bench.mjs STAGE_DIR [ROUNDS] [--compare LABEL=STAGE_DIR]...');
  process.exit(2);
}
const stage = resolve(stageArg);
const rounds = Number(roundsArg || 3);
const settleMs = 3000;
const cpuMs = Number(process.env.BENCH_CPU_MS || 10000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

process.env.VELMORIA_STAGE_DIR ||= stage;
const {Launcher} = await import('../tests/e2e/launcher_harness.mjs');
const {installScriptedGamepad} = await import('../ui/tests/scripted_gamepad.mjs');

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

function cpuTicks(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]);  // utime + stime
  } catch {
    return 0;
  }
}

async function idleCpu(pid) {
  const pids = descendants(pid);
  const before = pids.map(cpuTicks);
  const began = process.hrtime.bigint();
  await sleep(cpuMs);
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  const ticks = pids.reduce((sum, p, i) => sum + cpuTicks(p) - before[i], 0);
  return (ticks / 100 / seconds) * 100;
}

// The first screen without a gamepad; then, when `pad`, with one connected.
// The inspector is closed before each window, as no inspector runs for users.
async function round(from, pad) {
  const launcher = await Launcher.start({args: [], stage: from});
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    await sleep(settleMs);
    launcher.close();
    const none = await idleCpu(launcher.child.pid);
    if (!pad) return {none};
    await launcher.connect();
    await launcher.evaluate(`(${installScriptedGamepad})()`);
    await launcher.evaluate("(window.__pad.connect('Bench Gamepad (STANDARD GAMEPAD)'), true)");
    const reads = await launcher.evaluate(
        'new Promise((r) => { const a = window.__pad.reads(); setTimeout(() => r(window.__pad.reads() - a), 1000); })');
    if (reads < 10) throw new Error(`the page read the pad ${reads} times in a second`);
    await sleep(settleMs);
    launcher.close();
    const connected = await idleCpu(launcher.child.pid);
    return {none, connected, readsPerSecond: reads};
  } finally {
    await launcher.stop();
  }
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = {this: [], ...Object.fromEntries(compared.map(({label}) => [label, []]))};
for (let i = 0; i < rounds; i++) {
  results.this.push(await round(stage, true));
  for (const {label, stage: other} of compared) results[label].push(await round(other, false));
  console.error(`round ${i + 1}/${rounds}: ${JSON.stringify(Object.fromEntries(
      Object.entries(results).map(([label, list]) => [label, list.at(-1)])))}`);
}
console.log(`rounds: ${rounds} (medians), CPU window: ${cpuMs} ms, goal 2 % of one core`);
const of = (label, key) => median(results[label].map((r) => r[key]));
console.log(`this build: no gamepad ${of('this', 'none').toFixed(2)} %, ` +
            `a gamepad connected and resting ${of('this', 'connected').toFixed(2)} % ` +
            `(${of('this', 'readsPerSecond')} reads a second)`);
for (const {label} of compared) console.log(`${label}: no gamepad ${of(label, 'none').toFixed(2)} %`);
