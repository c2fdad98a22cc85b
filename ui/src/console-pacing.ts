// How many queued console lines go on screen in one animation frame.
//
// The batch follows what putting a line into the console costs on this
// machine: the time a batch takes to be made and inserted, per line, smoothed
// over frames. Layout, painting and compositing cost about the same for any
// batch (only the newest lines are laid out and the visible end of the console
// is drawn), so the time between frames is no guide: on a busy machine it grows whatever the batch, and a batch steered by
// it shrinks until the console falls minutes behind the build.

export const FIRST_BATCH = 100;
export const MIN_BATCH = 10;
export const MAX_BATCH = 5000;
// The console's share of a frame. Each frame also costs a layout and a paint
// of 15-40 ms whatever the batch, so a smaller share spends most of a burst
// on frames (10 ms left 100,000 lines showing 1.1 s after the last arrived,
// 20 ms: 50-210 ms), while frames stay under the 100 ms a person would notice
// as a stall (the longest gaps measured for 100,000 lines: 76-92 ms).
export const FRAME_BUDGET_MS = 20;
// Fewer lines than this measure the clock more than the lines.
const MIN_SAMPLE = 10;
const SMOOTHING = 0.3;

export interface Pacing {
  batch: number;
  msPerLine: number | null;
}

export function startPacing(): Pacing {
  return { batch: FIRST_BATCH, msPerLine: null };
}

// Learns from a batch of `lines` that took `spentMs` to insert and lay out.
// The batch at most doubles per frame, since a coarse clock can read a small
// batch as free.
export function learnPacing(pacing: Pacing, lines: number, spentMs: number): Pacing {
  if (lines < MIN_SAMPLE || !Number.isFinite(spentMs) || spentMs < 0) return pacing;
  const sample = spentMs / lines;
  const msPerLine = pacing.msPerLine === null ? sample : pacing.msPerLine * (1 - SMOOTHING) + sample * SMOOTHING;
  const affordable = msPerLine > 0 ? FRAME_BUDGET_MS / msPerLine : MAX_BATCH;
  const batch = Math.round(Math.min(MAX_BATCH, pacing.batch * 2, Math.max(MIN_BATCH, affordable)));
  return { batch, msPerLine };
}
