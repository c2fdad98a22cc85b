// How the page keeps up with a chatty build, in the real launcher: a build
// whose first script prints 100,000 lines. Measured in the page: the time from
// the first line shown in the console to the last, and the longest gap between
// animation frames meanwhile. Baseline in the same run: the same lines handed
// to the page's own build-log handler from a local array, with no native side.
//
//   cmake --build --preset release
//   VELMORIA_STAGE_DIR=$PWD/build/release/stage xvfb-run -a -s "-screen 0 1280x800x24" \
//     node --experimental-websocket bench/page_console_bench.mjs
//
// Goal: within 3x of the baseline, and no gap between frames above 100 ms.
import { chmodSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Launcher, eventually } from '../tests/e2e/launcher_harness.mjs';

const LINES = Number(process.env.BENCH_LINES || 100_000);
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

// Installed in the page: watches the console for the first and the last bench
// line and measures the gaps between animation frames in between.
const PROBE = `(() => {
  const probe = window.__bench = {first: null, last: null, maxGap: 0, frames: 0, long: []};
  const consoleElement = document.getElementById('buildConsole');
  const firstText = ${JSON.stringify(lineText(0))};
  const lastText = ${JSON.stringify(lineText(LINES - 1))};
  new MutationObserver((records) => {
    const now = performance.now();
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (probe.first === null && node.textContent === firstText) probe.first = now;
        if (probe.last === null && node.textContent === lastText) probe.last = now;
      }
    }
  }).observe(consoleElement, {childList: true, subtree: true});
  let previous = null;
  const frame = (now) => {
    if (probe.first !== null && probe.last === null && previous !== null) {
      probe.maxGap = Math.max(probe.maxGap, now - previous);
      if (now - previous > 100) probe.long.push([Math.round(previous - probe.first), Math.round(now - previous)]);
      probe.frames += 1;
    }
    previous = now;
    if (probe.last === null) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()`;

const result = (launcher) => launcher.evaluate('JSON.stringify(window.__bench)').then(JSON.parse);

async function measure(body) {
  const launcher = await Launcher.start({ args: [], env: { PATH: `${pwshDir}:${process.env.PATH}` } });
  try {
    await launcher.connect();
    await launcher.waitUntilReady();
    await launcher.evaluate("(document.getElementById('tabBtnBuild').click(), true)");
    await launcher.evaluate(PROBE);
    await body(launcher);
    await eventually(async () => (await result(launcher)).last !== null, 'the last line', 600_000);
    const probe = await result(launcher);
    const shown = await launcher.evaluate("document.querySelectorAll('#buildConsole .console-line').length");
    return { ms: probe.last - probe.first, maxGap: probe.maxGap, frames: probe.frames, shown, long: probe.long };
  } finally {
    await launcher.stop();
  }
}

// Baseline: the page's own handler, fed from a local array in bursts of 1000
// lines per task, as events arrive when the native side is quick.
const baseline = await measure((launcher) => launcher.evaluate(`(() => {
  const lines = Array.from({length: ${LINES}}, (_, i) => (${lineText.toString()})(i));
  let next = 0;
  const burst = () => {
    for (const end = Math.min(next + 1000, lines.length); next < end; next += 1) window.__velmoria._dispatch('build-log', lines[next]);
    if (next < lines.length) setTimeout(burst, 0);
  };
  window.__velmoria.listen('build-log', () => {}).then(() => setTimeout(burst, 0));
  return true;
})()`));

const real = await measure(async (launcher) => {
  const iso = join(launcher.root, 'bench.iso');
  writeFileSync(iso, 'x');
  await launcher.evaluate(`(document.getElementById('txtIsoPath').value = ${JSON.stringify(iso)}, document.getElementById('btnStartBuild').click(), true)`);
});

const fmt = (m) => `${m.ms.toFixed(0)} ms first-to-last, longest frame gap ${m.maxGap.toFixed(1)} ms over ${m.frames} frames, ${m.shown} console lines` +
  (m.long.length ? `; gaps over 100 ms (at ms, length): ${m.long.slice(0, 10).map(([at, gap]) => `${at}:${gap}`).join(' ')}` : '');
console.log(`baseline (page alone): ${fmt(baseline)}`);
console.log(`real launcher build:   ${fmt(real)}`);
console.log(`ratio real / baseline: ${(real.ms / baseline.ms).toFixed(2)}x (goal <= 3x); longest gap ${real.maxGap.toFixed(1)} ms (goal <= 100 ms)`);
