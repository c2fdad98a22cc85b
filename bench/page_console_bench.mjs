// How the page keeps up with a chatty build, in the real launcher: a build
// whose first script prints 100,000 lines, delivered as "build-log" events.
//
// Baseline, the delivery cost: the same build into the same page with its
// console detached from the events and a handler that only counts them, so
// what remains is what the native side and the event transport cost. Measured
// against it, the console run: the time from the last line's arrival in the
// page to that line on screen, how long the whole build took to reach the
// screen against the baseline's delivery, and the longest gap between frames.
//
//   cmake --build --preset release
//   VELMORIA_STAGE_DIR=$PWD/build/release/stage xvfb-run -a -s "-screen 0 1280x800x24" \
//     node --experimental-websocket bench/page_console_bench.mjs [ROUNDS] [--compare LABEL=STAGE_DIR]...
//
// Goals: the build's last line on screen within 2 s, and no gap between
// frames above 100 ms.
import {execFileSync} from 'node:child_process';
import {chmodSync, mkdtempSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {Launcher, eventually, stageDir} from '../tests/e2e/launcher_harness.mjs';
import {benchArguments, median} from './bench_support.mjs';

const LINES = Number(process.env.BENCH_LINES || 100_000);
const {positional, compared} = benchArguments();
const stages = [{label: 'launcher', stage: stageDir}, ...compared];
const rounds = Number(positional[0] || 3);
const lineText = (i) => `bench line ${i} ${'x'.repeat(10 + ((i * 37) % 70))}`;

// A pwsh whose extraction prints the lines; the other stages print nothing.
const pwshDir = mkdtempSync(join(tmpdir(), 'velmoria-bench-pwsh-'));
writeFileSync(join(pwshDir, 'pwsh'), `#!/bin/sh
case "$(basename "$6")" in
  extract-iso.ps1) exec awk 'BEGIN { for (i = 0; i < ${LINES}; i++) { printf "bench line %d ", i; for (j = 0; j < 10 + (i * 37) % 70; j++) printf "x"; printf "\\n" } }' ;;
esac
exit 0
`);
chmodSync(join(pwshDir, 'pwsh'), 0o755);

// Installed in the page: when the first and the last bench line arrive as
// events, when each is on screen (the first frame after it entered the
// console), and the gaps between frames meanwhile. With `countOnly` the
// console's own handler is detached first.
const probe = (countOnly) => `(async () => {
  const probe = window.__bench = {firstArrived: null, lastArrived: null, firstShown: null, lastShown: null,
                                  arrived: 0, maxGap: 0, frames: 0, long: []};
  const firstText = ${JSON.stringify(lineText(0))};
  const lastText = ${JSON.stringify(lineText(LINES - 1))};
  await window.__velmoria.listen('build-log', (line) => {
    const now = performance.now();
    probe.arrived += 1;
    if (line === firstText) probe.firstArrived = now;
    if (line === lastText) probe.lastArrived = now;
  });
  if (${countOnly}) {
    // The page subscribes build-stage, build-log, build-complete and
    // build-error in this order at module start, as listeners 1 to 4.
    await window.__velmoria.unlisten(2);
    window.__velmoria._dispatch('build-log', 'detached?');
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
    if (document.getElementById('buildConsole').textContent.includes('detached?')) throw new Error('console still attached');
  }
  // Whether the first and the last bench line are in the console, read at the
  // start of each frame: this callback was registered before the console's
  // own, so it runs before that frame's lines go in and sees what earlier
  // frames put there, and by then the frame that put them there has been
  // painted. (A mutation observer did the same, but its records for every
  // added line cost the console's frames several milliseconds each.)
  const consoleElement = document.getElementById('buildConsole');
  const isLine = (node) => node instanceof HTMLElement && node.classList.contains('console-line');
  const nearEnd = (step, edge) => {
    // The console's lines from one end, at most 20 (the stages' own lines
    // may come around the bench lines).
    const found = [];
    let at = edge(consoleElement);
    while (at && found.length < 20) {
      if (isLine(at)) { found.push(at.textContent); at = step(at) ?? climb(at, step); }
      else at = edge(at) ?? step(at) ?? climb(at, step);
    }
    return found;
  };
  const climb = (node, step) => {
    for (let up = node.parentElement; up && up !== consoleElement; up = up.parentElement) {
      const next = step(up);
      if (next) return next;
    }
    return null;
  };
  const backward = (node) => node.previousElementSibling;
  const forward = (node) => node.nextElementSibling;
  const showsFirst = () => nearEnd(forward, (n) => n.firstElementChild).includes(firstText);
  const showsLast = () => nearEnd(backward, (n) => n.lastElementChild).includes(lastText);
  let previous = null;
  const frame = (now) => {
    if (probe.firstShown === null && showsFirst()) probe.firstShown = now;
    if (probe.lastShown === null && showsLast()) probe.lastShown = now;
    const started = probe.firstArrived !== null;
    const done = ${countOnly} ? probe.lastArrived !== null : probe.lastShown !== null;
    if (started && previous !== null) {
      probe.maxGap = Math.max(probe.maxGap, now - previous);
      if (now - previous > 100) probe.long.push([Math.round(previous - probe.firstArrived), Math.round(now - previous)]);
      probe.frames += 1;
    }
    previous = now;
    if (!done) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()`;

const read = (launcher) => launcher.evaluate('JSON.stringify(window.__bench)').then(JSON.parse);

async function measure(stage, countOnly) {
  const launcher = await Launcher.start({stage, args: [], env: {PATH: `${pwshDir}:${process.env.PATH}`}});
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    await launcher.evaluate("(document.getElementById('tabBtnBuild').click(), true)");
    await launcher.evaluate(probe(countOnly));
    const iso = join(launcher.root, 'bench.iso');
    writeFileSync(iso, 'x');
    await launcher.evaluate(`(document.getElementById('txtIsoPath').value = ${JSON.stringify(iso)}, document.getElementById('btnStartBuild').click(), true)`);
    await eventually(async () => {
      const now = await read(launcher);
      return countOnly ? now.lastArrived !== null : now.lastShown !== null;
    }, 'the last line', 600_000);
    const result = await read(launcher);
    result.shown = await launcher.evaluate("document.querySelectorAll('#buildConsole .console-line').length");
    return result;
  } finally {
    await launcher.stop();
  }
}

const results = {};
for (let round = 0; round < rounds; round++) {
  for (const {label, stage} of stages) {
    results[label] ??= {delivery: [], console: []};
    const delivery = await measure(stage, true);
    const shown = await measure(stage, false);
    results[label].delivery.push(delivery);
    results[label].console.push(shown);
    console.error(`round ${round + 1}/${rounds} ${label}: delivery ${JSON.stringify(delivery)}`);
    console.error(`round ${round + 1}/${rounds} ${label}: console ${JSON.stringify(shown)}`);
  }
}

console.log(`${LINES} build lines, ${rounds} rounds (medians); load: ${execFileSync('uptime').toString().trim()}`);
for (const {label} of stages) {
  const {delivery, console: shown} = results[label];
  const deliveryMs = median(delivery.map((d) => d.lastArrived - d.firstArrived));
  const arrivalMs = median(shown.map((c) => c.lastArrived - c.firstArrived));
  const screenMs = median(shown.map((c) => c.lastShown - c.firstArrived));
  const lagMs = median(shown.map((c) => c.lastShown - c.lastArrived));
  const gap = median(shown.map((c) => c.maxGap));
  const deliveryGap = median(delivery.map((d) => d.maxGap));
  const lines = median(shown.map((c) => c.shown));
  console.log(`${label}: delivery alone (page counting the events): first to last line ${deliveryMs.toFixed(0)} ms ` +
              `(${(LINES / deliveryMs * 1000).toFixed(0)} lines/s), longest frame gap ${deliveryGap.toFixed(0)} ms`);
  // The build prints all its lines before the first has reached the page, so
  // the time from the first arrival bounds the time from the build's last line.
  console.log(`${label}: console: lines arrived over ${arrivalMs.toFixed(0)} ms; last line on screen ` +
              `${screenMs.toFixed(0)} ms after the first arrived (bounds the time from the build's last line; ` +
              `goal <= 2000 ms; ${(screenMs / deliveryMs).toFixed(2)}x the delivery alone) and ` +
              `${lagMs.toFixed(0)} ms after it arrived; longest frame gap ${gap.toFixed(0)} ms (goal <= 100 ms); ` +
              `${lines} console lines`);
}
