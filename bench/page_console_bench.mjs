// How the page keeps up with a chatty build, in the real launcher: builds
// whose first script prints 10^4, 10^5 and 10^6 lines of 60 characters as
// fast as it can, delivered as "build-log" events.
//
// Baseline, the delivery cost: the same build into the same page with its
// console detached from the events and a handler that only counts them, so
// what remains is what the native side and the event transport cost. Beside
// it, the console run. For both: the time from the first line's arrival in the
// page to the last's, the memory the launcher's processes (the launcher and
// its web processes, PSS) gained by the end of the burst, the longest gap
// between frames and the longest answer to a page call (the bench asks the
// page to ask for a native command's answer every 20 ms) during the burst.
// For the console: the time to the last line on screen from when the stage
// had printed it (the fake stage writes the clock's time after its last line)
// and from its arrival, the bytes each line added, the memory left after
// Clear, the longest frame while scrolling back to the first line and through
// the whole console, and whether Copy Log holds every line.
//
//   cmake --build --preset release
//   VELMORIA_STAGE_DIR=$PWD/build/release/stage xvfb-run -a -s "-screen 0 1280x800x24" \
//     node --experimental-websocket bench/page_console_bench.mjs [ROUNDS] [--compare LABEL=STAGE_DIR]...
//
// BENCH_SIZES=10000,100000 picks the sizes. Goals (docs/PERFORMANCE.md): the
// last line on screen within 1 s, at most 150 MiB more for 10^6 lines, page
// calls answered and frames drawn within 100 ms during the burst, frames
// under 50 ms while scrolling.
import {execFileSync} from 'node:child_process';
import {chmodSync, mkdtempSync, readFileSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {Launcher, eventually, stageDir} from '../tests/e2e/launcher_harness.mjs';
import {benchArguments, descendants, median, memoryKiB, sleep} from './bench_support.mjs';

const SIZES = (process.env.BENCH_SIZES || '10000,100000,1000000').split(',').map(Number);
const WIDTH = 60;
const {positional, compared} = benchArguments();
const stages = [{label: 'launcher', stage: stageDir}, ...compared];
const rounds = Number(positional[0] || 1);
const lineText = (i) => {
  const head = `bench line ${i} `;
  return head + 'x'.repeat(WIDTH - head.length);
};

// A pwsh whose extraction prints the lines; the other stages print nothing.
function fakePwsh(lines) {
  const dir = mkdtempSync(join(tmpdir(), 'velmoria-bench-pwsh-'));
  writeFileSync(join(dir, 'pwsh'), `#!/bin/sh
case "$(basename "$6")" in
  extract-iso.ps1) awk 'BEGIN { pad = sprintf("%${WIDTH}s", ""); gsub(/ /, "x", pad);
    for (i = 0; i < ${lines}; i++) { s = sprintf("bench line %d ", i); printf "%s%s\\n", s, substr(pad, 1, ${WIDTH} - length(s)) } }'
    # When the stage had printed its last line (the clock's milliseconds).
    date +%s%3N > '${dir}/printed' ;;
esac
exit 0
`);
  chmodSync(join(dir, 'pwsh'), 0o755);
  return dir;
}

// Installed in the page: when the first and the last bench line arrive as
// events, when each is on screen (the first frame after it entered the
// console), and the gaps between frames meanwhile. With `countOnly` the
// console's own handler is detached first.
const probe = (lines, countOnly) => `(async () => {
  const probe = window.__bench = {firstArrived: null, lastArrived: null, firstShown: null, lastShown: null,
                                  arrived: 0, maxGap: 0, frames: 0, long: []};
  const firstText = ${JSON.stringify(lineText(0))};
  const lastText = ${JSON.stringify(lineText(lines - 1))};
  await window.__velmoria.listen('build-log', (line) => {
    const now = performance.now();
    probe.arrived += 1;
    if (line === firstText) probe.firstArrived = now;
    if (line === lastText) {
      probe.lastArrived = now;
      probe.lastArrivedClock = performance.timeOrigin + now;
    }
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
  // The console's lines from one end, at most 20 (the stages' own lines may
  // come around the bench lines); a walk, since asking for every line would
  // cost a console of a million lines more than its own frames.
  const nearEnd = (step, edge) => {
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
  const showsFirst = () => nearEnd((n) => n.nextElementSibling, (n) => n.firstElementChild).includes(firstText);
  const showsLast = () => nearEnd((n) => n.previousElementSibling, (n) => n.lastElementChild).includes(lastText);
  let previous = null;
  const frame = (now) => {
    if (probe.firstShown === null && showsFirst()) probe.firstShown = now;
    if (probe.lastShown === null && showsLast()) {
      probe.lastShown = now;
      probe.lastShownClock = performance.timeOrigin + now;
    }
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

// In the page after the burst: back to the first line, then through the
// whole console in 100 jumps (as a drag of the scroll bar does), then 60
// frames of wheel-like steps from the top; the longest frame of each, and
// whether the first line was shown at the top.
const scrollProbe = `(async () => {
  const c = document.getElementById('buildConsole');
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const longest = async (steps) => {
    let worst = 0;
    let previous = await frame();
    for (const step of steps) {
      step();
      const now = await frame();
      worst = Math.max(worst, now - previous);
      previous = now;
    }
    // The frame after the last step draws what it opened.
    worst = Math.max(worst, (await frame()) - previous);
    return worst;
  };
  const toTop = await longest([() => { c.scrollTop = 0; }, () => {}]);
  const first = c.querySelector('.console-line');
  const firstAtTop = first !== null && first.getBoundingClientRect().top >= c.getBoundingClientRect().top - 1 &&
      first.getBoundingClientRect().bottom <= c.getBoundingClientRect().bottom;
  const range = c.scrollHeight - c.clientHeight;
  const jumps = await longest(Array.from({length: 100}, (_, i) => () => { c.scrollTop = (range * (i + 1)) / 100; }));
  c.scrollTop = 0;
  await frame();
  const wheel = await longest(Array.from({length: 60}, () => () => { c.scrollTop += 120; }));
  return {toTop, jumps, wheel, firstAtTop, firstText: first?.textContent ?? null, documentLines: document.querySelectorAll('#buildConsole .console-line').length};
})()`;

const read = (launcher) => launcher.evaluate('JSON.stringify(window.__bench)').then(JSON.parse);

const launcherMemory = (launcher) => memoryKiB(descendants(launcher.child.pid)).pss;
// The launcher's own process alone (the native side's share).
const nativeMemory = (launcher) => memoryKiB([launcher.child.pid]).pss;

async function measure(stage, lines, pwshDir, countOnly) {
  const launcher = await Launcher.start({stage, args: [], env: {PATH: `${pwshDir}:${process.env.PATH}`}});
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    await launcher.evaluate("(document.getElementById('tabBtnBuild').click(), true)");
    await launcher.evaluate(probe(lines, countOnly));
    await sleep(1000);
    const before = launcherMemory(launcher);
    const nativeBefore = nativeMemory(launcher);
    const iso = join(launcher.root, 'bench.iso');
    writeFileSync(iso, 'x');
    await launcher.evaluate(`(document.getElementById('txtIsoPath').value = ${JSON.stringify(iso)}, document.getElementById('btnStartBuild').click(), true)`);
    // Page calls while the lines come: every 20 ms the page asks for a
    // native command's answer, timed from when the call was due, so that a
    // page too busy to make it counts as well.
    await launcher.evaluate(`(() => {
      const bench = window.__bench;
      bench.maxCallMs = 0;
      const next = () => {
        const due = performance.now() + 20;
        setTimeout(() => window.__velmoria.invoke('is_window_maximized', {}).finally(() => {
          if (bench.firstArrived !== null) bench.maxCallMs = Math.max(bench.maxCallMs, performance.now() - due);
          if (!bench.callsDone) next();
        }), 20);
      };
      next();
      return true;
    })()`);
    await eventually(async () => {
      const now = await read(launcher);
      return countOnly ? now.lastArrived !== null : now.lastShown !== null;
    }, 'the last line', 600_000);
    await launcher.evaluate('(window.__bench.callsDone = true)');
    const result = await read(launcher);
    result.printedClock = Number(readFileSync(join(pwshDir, 'printed'), 'utf8'));
    await sleep(1000);
    result.addedKiB = launcherMemory(launcher) - before;
    result.nativeAddedKiB = nativeMemory(launcher) - nativeBefore;
    // What stays once the garbage has been collected: with the lines, and
    // after Clear.
    await collect(launcher);
    result.collectedKiB = launcherMemory(launcher) - before;
    if (!countOnly) {
      result.scroll = await launcher.evaluate(scrollProbe);
      result.copied = await copiedLines(launcher);
      await launcher.evaluate("(document.getElementById('btnClearLog').click(), true)");
      await collect(launcher);
      result.afterClearKiB = launcherMemory(launcher) - before;
    }
    return result;
  } finally {
    await launcher.stop();
  }
}

// A full collection of the page's heap (through the inspector), then a
// while (BENCH_SETTLE_MS) for the engine to sweep and the allocator to give
// the freed pages back.
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS || 3000);
async function collect(launcher) {
  await launcher.send('Heap.gc', {}).catch(() => {});
  await sleep(SETTLE_MS / 2);
  await launcher.send('Heap.gc', {}).catch(() => {});
  await sleep(SETTLE_MS / 2);
}

// The number of lines Copy Log handed to the clipboard and how long the page
// took to make the text (the page's write is watched: the web view neither
// lets the page read the clipboard back nor takes a write without a real
// click, so the button never says "Copied!" here).
async function copiedLines(launcher) {
  return launcher.evaluate(`(async () => {
    const clipboard = navigator.clipboard;
    let lines = null;
    let written = null;
    clipboard.writeText = (text) => {
      written = performance.now();
      lines = 1;
      for (let at = text.indexOf('\\n'); at >= 0; at = text.indexOf('\\n', at + 1)) lines += 1;
      return Promise.resolve();
    };
    const began = performance.now();
    document.getElementById('btnCopyLog').click();
    while (written === null && performance.now() - began < 30000) await new Promise((r) => setTimeout(r, 10));
    return {lines, ms: Math.round(written - began)};
  })()`);
}

const loadBefore = execFileSync('uptime').toString().trim();
const mib = (kib) => (kib / 1024).toFixed(0);
const report = [];
for (const lines of SIZES) {
  const pwshDir = fakePwsh(lines);
  const results = {};
  for (let round = 0; round < rounds; round++) {
    for (const {label, stage} of stages) {
      results[label] ??= {delivery: [], console: []};
      const delivery = await measure(stage, lines, pwshDir, true);
      const shown = await measure(stage, lines, pwshDir, false);
      results[label].delivery.push(delivery);
      results[label].console.push(shown);
      console.error(`${lines} lines, round ${round + 1}/${rounds} ${label}: delivery ${JSON.stringify(delivery)}`);
      console.error(`${lines} lines, round ${round + 1}/${rounds} ${label}: console ${JSON.stringify(shown)}`);
    }
  }
  for (const {label} of stages) {
    const {delivery, console: shown} = results[label];
    const m = (list, pick) => median(list.map(pick));
    const deliveryMs = m(delivery, (d) => d.lastArrived - d.firstArrived);
    report.push(`${lines} lines, ${label}, delivery alone: first to last line ${deliveryMs.toFixed(0)} ms ` +
                `(${(lines / deliveryMs * 1000).toFixed(0)} lines/s), the last ` +
                `${m(delivery, (d) => d.lastArrivedClock - d.printedClock).toFixed(0)} ms after the stage printed it; memory +${mib(m(delivery, (d) => d.addedKiB))} MiB ` +
                `(launcher process +${mib(m(delivery, (d) => d.nativeAddedKiB))}), +${mib(m(delivery, (d) => d.collectedKiB))} MiB after a collection; ` +
                `longest frame gap ${m(delivery, (d) => d.maxGap).toFixed(0)} ms; longest page call ${m(delivery, (d) => d.maxCallMs).toFixed(0)} ms`);
    const added = m(shown, (c) => c.addedKiB);
    const hasScroll = shown.every((c) => c.scroll);
    report.push(`${lines} lines, ${label}, console: lines arrived over ${m(shown, (c) => c.lastArrived - c.firstArrived).toFixed(0)} ms; ` +
                `last line on screen ${m(shown, (c) => c.lastShownClock - c.printedClock).toFixed(0)} ms after the stage printed it, ` +
                `${m(shown, (c) => c.lastShown - c.lastArrived).toFixed(0)} ms after it arrived ` +
                `(${m(shown, (c) => c.lastShown - c.firstArrived).toFixed(0)} ms after the first arrived); ` +
                `memory +${mib(added)} MiB (${(added * 1024 / lines).toFixed(0)} bytes a line; launcher process +${mib(m(shown, (c) => c.nativeAddedKiB))}), ` +
                `+${mib(m(shown, (c) => c.collectedKiB))} MiB after a collection, +${mib(m(shown, (c) => c.afterClearKiB))} MiB after Clear and a collection; ` +
                `longest frame gap ${m(shown, (c) => c.maxGap).toFixed(0)} ms; longest page call ${m(shown, (c) => c.maxCallMs).toFixed(0)} ms` +
                (hasScroll ? `; scrolling: to the top ${m(shown, (c) => c.scroll.toTop).toFixed(0)} ms ` +
                             `(first line at the top: ${shown.every((c) => c.scroll.firstAtTop)}), ` +
                             `through all ${m(shown, (c) => c.scroll.jumps).toFixed(0)} ms, wheel ${m(shown, (c) => c.scroll.wheel).toFixed(0)} ms; ` +
                             `${m(shown, (c) => c.scroll.documentLines)} line elements in the document` : '') +
                `; Copy Log: ${shown.map((c) => `${c.copied.lines} lines, made in ${c.copied.ms} ms`).join(', ')}`);
  }
}
console.log(`${rounds} round(s), medians; load before: ${loadBefore}; after: ${execFileSync('uptime').toString().trim()}`);
for (const line of report) console.log(line);
