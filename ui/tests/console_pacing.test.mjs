// The console's lines-per-frame pacing, as a plain module: compiled from its
// TypeScript source here and imported without a browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const compiled = await build({
  entryPoints: [fileURLToPath(new URL('../src/console-pacing.ts', import.meta.url))],
  bundle: true,
  format: 'esm',
  write: false,
  logLevel: 'warning',
});
const source = compiled.outputFiles[0].text;
const { FIRST_BATCH, FRAME_BUDGET_MS, MAX_BATCH, MIN_BATCH, learnPacing, startPacing } =
  await import(`data:text/javascript;base64,${Buffer.from(source).toString('base64')}`);

// Frames of a console whose lines cost `msPerLine` each to insert and lay out.
function run(msPerLine, frames, pacing = startPacing()) {
  const batches = [];
  for (let frame = 0; frame < frames; frame += 1) {
    pacing = learnPacing(pacing, pacing.batch, pacing.batch * msPerLine(frame));
    batches.push(pacing.batch);
  }
  return { pacing, batches };
}

describe('console pacing', () => {
  test('the batch settles where a frame\'s lines fit the budget, whatever the line costs', () => {
    for (const [msPerLine, settled] of [
      [0.07, Math.round(FRAME_BUDGET_MS / 0.07)],
      [0.2, Math.round(FRAME_BUDGET_MS / 0.2)],
      [0.001, MAX_BATCH],
      [0, MAX_BATCH],  // too quick for the clock
      [5, MIN_BATCH],  // a very slow machine still moves on
    ]) {
      const { batches } = run(() => msPerLine, 30);
      assert.equal(batches.at(-1), settled, `${msPerLine} ms a line`);
    }
  });

  test('a batch grows at most twofold a frame and falls at once when lines get dear', () => {
    const { batches } = run(() => 0, 4);
    assert.deepEqual(batches, [FIRST_BATCH * 2, FIRST_BATCH * 4, FIRST_BATCH * 8, FIRST_BATCH * 16]);

    // Lines turn ten times dearer: the next batch is cut, the ones after follow
    // the smoothed cost down, and the budget holds again within a few frames.
    const cheap = run(() => 0.02, 30).pacing;
    const { batches: after } = run(() => 0.2, 10, cheap);
    assert.ok(after[0] < cheap.batch / 2, `first batch after the change: ${after[0]}`);
    assert.ok(after[6] * 0.2 <= FRAME_BUDGET_MS * 1.2, `batch ${after[6]} after six frames`);
  });

  test('one slow frame does not throw the pacing far off; tiny or broken samples teach nothing', () => {
    const settled = run(() => 0.07, 30).pacing;
    const { batches } = run((frame) => (frame === 0 ? 0.7 : 0.07), 30, settled);
    assert.ok(batches[0] > settled.batch / 4, `after a spike: ${batches[0]} (was ${settled.batch})`);
    assert.equal(batches.at(-1), settled.batch);

    for (const [lines, spent] of [[3, 50], [100, Number.NaN], [100, -1], [0, 0]]) {
      assert.deepEqual(learnPacing(settled, lines, spent), settled, `${lines} lines in ${spent} ms`);
    }
  });
});
