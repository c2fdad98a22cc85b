// The build console. Lines are queued and put on screen once per animation
// frame, so that a build streaming thousands of lines a second costs one layout
// and one scroll per frame instead of one per line. Each line is its own block;
// lines are grouped in chunks, and chunks in groups, that the browser skips
// laying out while they are off screen (content-visibility). Two levels keep
// the work per frame flat: a console of 100,000 lines costs no more per frame
// than an empty one.
import { byId } from './dom';
import { learnPacing, startPacing } from './console-pacing';

const LINES_PER_CHUNK = 200;
const CHUNKS_PER_GROUP = 25;

// A frame may not come while the window is hidden; the lines still land.
const FALLBACK_DELAY_MS = 250;

// Queued lines are pending[head..]; the taken front is dropped now and then,
// not on every frame, so that a long queue is not copied over and over.
let pending: string[] = [];
let head = 0;
let frameRequest = 0;
let fallbackTimer = 0;
let pacing = startPacing();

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

function newChunk(consoleElement: HTMLElement): HTMLElement {
  const last = consoleElement.lastElementChild;
  let group: Element;
  if (last instanceof HTMLElement && last.classList.contains('console-group') && last.childElementCount < CHUNKS_PER_GROUP) {
    group = last;
  } else {
    group = document.createElement('div');
    group.className = 'console-group';
    consoleElement.append(group);
  }
  const chunk = document.createElement('div');
  chunk.className = 'console-chunk';
  group.append(chunk);
  return chunk;
}

// The last chunk while it has room, else a new one.
function openChunk(consoleElement: HTMLElement): HTMLElement {
  const chunk = consoleElement.lastElementChild?.lastElementChild;
  if (chunk instanceof HTMLElement && chunk.classList.contains('console-chunk') && chunk.childElementCount < LINES_PER_CHUNK) {
    return chunk;
  }
  return newChunk(consoleElement);
}

// 'frame': one batch in an animation frame; 'timer': one batch without frames
// (a hidden window); 'all': everything now. Paced batches also measure what a
// line costs, which sizes the next one.
function drain(how: 'frame' | 'timer' | 'all'): void {
  cancelScheduled();
  const queued = pending.length - head;
  if (queued === 0) return;
  const startedAt = performance.now();
  const taken = how === 'all' ? queued : Math.min(pacing.batch, queued);
  const consoleElement = byId('buildConsole');
  let chunk = openChunk(consoleElement);
  for (let index = head; index < head + taken; index += 1) {
    const text = pending[index] as string;
    const line = document.createElement('div');
    line.className = consoleLineClass(text);
    line.textContent = text;
    if (chunk.childElementCount >= LINES_PER_CHUNK) chunk = newChunk(consoleElement);
    chunk.append(line);
  }
  head += taken;
  if (head === pending.length) {
    pending = [];
    head = 0;
  } else if (head > 65536) {
    pending = pending.slice(head);
    head = 0;
  }
  // Reading the height lays the new lines out, so the time below includes it.
  consoleElement.scrollTop = consoleElement.scrollHeight;
  if (how !== 'all') pacing = learnPacing(pacing, taken, performance.now() - startedAt);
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
  byId('buildConsole').replaceChildren();
}
