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
import {resolve} from 'node:path';
import {benchArguments, idleCpu, median, sleep} from './bench_support.mjs';

const {positional, compared} = benchArguments();
const [stageArg, roundsArg] = positional;
if (!stageArg) {
  console.error('usage: gamepad_idle_bench.mjs STAGE_DIR [ROUNDS] [--compare LABEL=STAGE_DIR]...');
  process.exit(2);
}
const stage = resolve(stageArg);
const rounds = Number(roundsArg || 3);
const settleMs = 3000;
const cpuMs = Number(process.env.BENCH_CPU_MS || 10000);

process.env.VELMORIA_STAGE_DIR ||= stage;
const {Launcher} = await import('../tests/e2e/launcher_harness.mjs');
const {installScriptedGamepad} = await import('../ui/tests/scripted_gamepad.mjs');

// The first screen without a gamepad; then, when `pad`, with one connected.
// The inspector is closed before each window, as no inspector runs for users.
async function round(from, pad) {
  const launcher = await Launcher.start({args: [], stage: from});
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    await sleep(settleMs);
    launcher.close();
    const none = await idleCpu(launcher.child.pid, cpuMs);
    if (!pad) return {none};
    await launcher.connect();
    await launcher.evaluate(`(${installScriptedGamepad})()`);
    await launcher.evaluate("(window.__pad.connect('Bench Gamepad (STANDARD GAMEPAD)'), true)");
    const reads = await launcher.evaluate(
        'new Promise((r) => { const a = window.__pad.reads(); setTimeout(() => r(window.__pad.reads() - a), 1000); })');
    if (reads < 10) throw new Error(`the page read the pad ${reads} times in a second`);
    await sleep(settleMs);
    launcher.close();
    const connected = await idleCpu(launcher.child.pid, cpuMs);
    return {none, connected, readsPerSecond: reads};
  } finally {
    await launcher.stop();
  }
}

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
