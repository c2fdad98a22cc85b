// The build console. Lines are queued and put on screen once per animation
// frame, so that a build streaming thousands of lines a second costs one layout
// and one scroll per frame instead of one per line. Each line is its own block;
// lines are grouped in chunks, and chunks in groups, that the browser skips
// laying out while they are off screen (content-visibility), so a console of
// 100,000 lines costs no more per frame than an empty one.
//
// Laying a line out is what costs (tens of microseconds for shaping its
// text), and in a burst most lines scroll out of view before anyone sees
// them. So only the newest chunks are live: a chunk that falls further behind
// is sealed, keeping an estimated height while its lines are not rendered at
// all (not even styled). A sealed chunk opens again as it comes near the view,
// when the user scrolls back. Sealed or not, every line stays in the document.
import { byId } from './dom';
import { learnPacing, startPacing } from './console-pacing';

const LINES_PER_CHUNK = 100;
const CHUNKS_PER_GROUP = 25;
// Live chunks behind the open one; with it they fill the view several times.
const LIVE_BEHIND = 1;
// A line of 11 px text at 1.625 and the 2 px below it; wrapped lines are taller.
const ESTIMATED_LINE_PX = 19.875;
// How near the view, in pixels, a sealed chunk opens.
const OPEN_MARGIN_PX = 1000;

// A frame may not come while the window is hidden; the lines still land.
const FALLBACK_DELAY_MS = 250;

interface Chunk {
  element: HTMLElement;
  lines: HTMLElement;
  sealed: boolean;
}

// Queued lines are pending[head..]; the taken front is dropped now and then,
// not on every frame, so that a long queue is not copied over and over.
let pending: string[] = [];
let head = 0;
let frameRequest = 0;
let fallbackTimer = 0;
let pacing = startPacing();
let chunks: Chunk[] = [];
let watchingScroll = false;
// Layout can change the console's height after a drain has scrolled it to its
// end: a group not rendered before has no height when the drain measures the
// console and takes its real one only a frame later, once the frame has found
// it on screen (in WebKitGTK the view then stayed thousands of pixels short of
// the newest line). So for a few frames after a drain a change in a group's
// size scrolls the console to its end again; later changes (the user scrolling
// back, sealed chunks opening) leave the view where it is.
const PIN_FRAMES = 3;
let pinFrames = 0;
let unpinRequest = 0;
let groupSizes: ResizeObserver | null = null;

export function consoleLineClass(text: string): string {
  if (text.startsWith('ERROR') || text.startsWith('[stderr]')) return 'console-line error';
  if (text.startsWith('===')) return 'console-line header';
  return 'console-line';
}

function cancelScheduled(): void {
  if (frameRequest) window.cancelAnimationFrame(frameRequest);
  if (fallbackTimer) window.clearTimeout(fallbackTimer);
  frameRequest = 0;
  fallbackTimer = 0;
}

function schedule(): void {
  if (frameRequest || fallbackTimer) return;
  frameRequest = window.requestAnimationFrame(() => drain('frame'));
  fallbackTimer = window.setTimeout(() => drain('timer'), FALLBACK_DELAY_MS);
}

// Opens the sealed chunks within reach of the view. Chunks are in document
// order, so a binary search finds the first one near the view. (An
// intersection observer on every sealed chunk made each frame of a long
// console cost a hundred milliseconds.)
function openNearView(): void {
  const view = byId('buildConsole').getBoundingClientRect();
  const top = view.top - OPEN_MARGIN_PX;
  const bottom = view.bottom + OPEN_MARGIN_PX;
  let low = 0;
  let high = chunks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if ((chunks[middle] as Chunk).element.getBoundingClientRect().bottom < top) low = middle + 1;
    else high = middle;
  }
  for (let index = low; index < chunks.length; index += 1) {
    const chunk = chunks[index] as Chunk;
    if (chunk.element.getBoundingClientRect().top > bottom) break;
    if (!chunk.sealed) continue;
    chunk.sealed = false;
    chunk.element.classList.remove('sealed');
    chunk.element.style.removeProperty('height');
  }
}

function seal(chunk: Chunk, consoleElement: HTMLElement): void {
  chunk.sealed = true;
  chunk.element.style.height = `${chunk.lines.childElementCount * ESTIMATED_LINE_PX}px`;
  chunk.element.classList.add('sealed');
  if (!watchingScroll) {
    consoleElement.addEventListener('scroll', openNearView, { passive: true });
    watchingScroll = true;
  }
}

// A new chunk at the end, made with its lines before it joins the document:
// filling a chunk outside the document costs a third less, and a chunk that
// the same batch pushes out of the live ones is sealed before it goes in, so
// its lines are never styled or laid out.
function appendChunk(consoleElement: HTMLElement, texts: readonly string[], from: number, to: number, sealNow: boolean): void {
  const element = document.createElement('div');
  element.className = 'console-chunk';
  const lines = document.createElement('div');
  lines.className = 'console-lines';
  for (let index = from; index < to; index += 1) lines.append(consoleLine(texts[index] as string));
  element.append(lines);
  const chunk = { element, lines, sealed: false };
  if (sealNow) seal(chunk, consoleElement);
  const last = consoleElement.lastElementChild;
  if (last instanceof HTMLElement && last.classList.contains('console-group') && last.childElementCount < CHUNKS_PER_GROUP) {
    last.append(element);
  } else {
    const group = document.createElement('div');
    group.className = 'console-group';
    group.append(element);
    consoleElement.append(group);
    watchSize(group);
  }
  chunks.push(chunk);
  const behind = chunks[chunks.length - 2 - LIVE_BEHIND];
  if (behind && !behind.sealed) seal(behind, consoleElement);
}

function watchSize(group: Element): void {
  groupSizes ??= new ResizeObserver(() => {
    if (pinFrames > 0) scrollToEnd(byId('buildConsole'));
  });
  groupSizes.observe(group);
}

function scrollToEnd(consoleElement: HTMLElement): void {
  consoleElement.scrollTop = consoleElement.scrollHeight;
}

// Scrolls to the end now, and again if the next frames' layout moves the end.
function pinToEnd(consoleElement: HTMLElement): void {
  scrollToEnd(consoleElement);
  pinFrames = PIN_FRAMES;
  if (unpinRequest) return;
  const countDown = (): void => {
    pinFrames -= 1;
    unpinRequest = pinFrames > 0 ? window.requestAnimationFrame(countDown) : 0;
  };
  unpinRequest = window.requestAnimationFrame(countDown);
}

function consoleLine(text: string): HTMLElement {
  const line = document.createElement('div');
  line.className = consoleLineClass(text);
  line.textContent = text;
  return line;
}

// 'frame': one batch in an animation frame; 'timer': one batch without frames
// (a hidden window); 'all': everything now. Paced batches also measure what
// making a line costs, which sizes the next one; laying out the live chunks
// costs the same for any batch.
function drain(how: 'frame' | 'timer' | 'all'): void {
  cancelScheduled();
  const queued = pending.length - head;
  if (queued === 0) return;
  const startedAt = performance.now();
  const taken = how === 'all' ? queued : Math.min(pacing.batch, queued);
  const consoleElement = byId('buildConsole');
  let index = head;
  const end = head + taken;
  // The open chunk's room first, then whole new chunks.
  const open = chunks.at(-1);
  if (open) {
    for (; index < end && open.lines.childElementCount < LINES_PER_CHUNK; index += 1) open.lines.append(consoleLine(pending[index] as string));
  }
  while (index < end) {
    const to = Math.min(end, index + LINES_PER_CHUNK);
    // Sealed by the chunks still to come in this batch anyway.
    const sealNow = Math.ceil((end - to) / LINES_PER_CHUNK) > LIVE_BEHIND;
    appendChunk(consoleElement, pending, index, to, sealNow);
    index = to;
  }
  head += taken;
  if (head === pending.length) {
    pending = [];
    head = 0;
  } else if (head > 65536) {
    pending = pending.slice(head);
    head = 0;
  }
  if (how !== 'all') pacing = learnPacing(pacing, taken, performance.now() - startedAt);
  pinToEnd(consoleElement);
  if (pending.length > head) schedule();
}

export function appendConsoleLine(text: string): void {
  pending.push(text);
  schedule();
}

// Puts every queued line on screen now (before the console is read).
export function flushConsole(): void {
  drain('all');
}

// The console's text, one line of text per console line. Read from the lines
// themselves: the rendered text of a chunk that is off screen is not there.
export function consoleText(): string {
  flushConsole();
  return Array.from(byId('buildConsole').querySelectorAll('.console-line'), (line) => line.textContent ?? '').join('\n');
}

export function clearConsole(): void {
  pending = [];
  head = 0;
  cancelScheduled();
  chunks = [];
  groupSizes?.disconnect();
  byId('buildConsole').replaceChildren();
}
