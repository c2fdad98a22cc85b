// The build console. A build can print a million lines, and a line in the
// document costs many times its text, so the document holds only what the
// screen needs: every line is kept as text in chunks of 100 lines (a full
// chunk packed into one string), and only the newest chunks and those near
// the view have their line elements. A chunk without them keeps its height
// (measured when it was shown, else estimated), so the scroll bar covers the
// whole console. The document is brought up to the stored lines in one step
// now and then (below), so a build streaming thousands of lines a second
// costs a layout and a scroll per step instead of one per line. Figures:
// docs/PERFORMANCE.md.
//
// Lines are read as a terminal would show them (terminal-text.ts): colours
// and styles become spans, every other control sequence goes.
import { byId } from './dom';
import {
  PLAIN,
  type Span,
  type Style,
  type TerminalLine,
  TerminalReader,
  colourRgb,
  readableOnDark,
} from './terminal-text';

const LINES_PER_CHUNK = 100;
const CHUNKS_PER_GROUP = 25;
// Chunks at the end that keep their lines shown while lines come in: the
// open one and the one before it fill the view several times.
const LIVE_CHUNKS = 2;
// A line of 11 px text at 1.625 and the 2 px below it; wrapped lines are taller.
const ESTIMATED_LINE_PX = 19.875;
// How near the view, in pixels, a chunk shows its lines, and how far away it
// lets them go again (the gap keeps a chunk at the edge from flickering).
const OPEN_MARGIN_PX = 1000;
const CLOSE_MARGIN_PX = 3000;
// Packed lines are joined by a character no line can hold (the reader removes
// every control character but tab and line feed).
const SEPARATOR = '\u0000';
const STDERR_PREFIX = '[stderr] ';

// A frame may not come while the window is hidden; the lines still land.
const FALLBACK_DELAY_MS = 250;
// In a burst (a chunk's worth of lines or more since the last step) the
// document is brought up to date at most every DRAIN_INTERVAL_MS, and less
// often when a step costs more than DRAIN_SHARE of the time between steps. A
// step costs a layout and a paint whatever it changed, and the page's main
// thread spends them instead of taking in the next lines: with a
// step in every frame a burst of lines reached the page several times slower
// than the events came (docs/PERFORMANCE.md). Fewer lines go on screen at
// the next frame.
const DRAIN_INTERVAL_MS = 100;
const DRAIN_SHARE = 0.2;

export type ConsoleLook = 'error';

// What a line has beyond its text; most lines have nothing.
interface LineExtra {
  spans: readonly Span[] | null;
  look: ConsoleLook | null;
}

interface Chunk {
  // Until full: the lines; then null and `packed` holds them.
  texts: string[] | null;
  packed: string | null;
  count: number;
  extras: Map<number, LineExtra> | null;
  element: HTMLElement | null;
  shownLines: number;
  height: number | null;
}

let chunks: Chunk[] = [];
let chunksInDocument = 0;
const shown = new Set<Chunk>();
let readers = { out: new TerminalReader(), err: new TerminalReader() };
let frameRequest = 0;
let fallbackTimer = 0;
let waitTimer = 0;
let lastDrain = Number.NEGATIVE_INFINITY;
let drainInterval = DRAIN_INTERVAL_MS;
let linesSinceDrain = 0;
let watchingScroll = false;
// Layout can change the console's height after a drain has scrolled it to its
// end: a group not rendered before has no height when the drain measures the
// console and takes its real one only a frame later, once the frame has found
// it on screen (in WebKitGTK the view then stayed thousands of pixels short of
// the newest line). So for a few frames after a drain a change in a group's
// size scrolls the console to its end again; later changes (the user scrolling
// back, chunks showing their lines) leave the view where it is.
const PIN_FRAMES = 3;
let pinFrames = 0;
let unpinRequest = 0;
let groupSizes: ResizeObserver | null = null;

function consoleLineClass(text: string): string {
  if (text.startsWith('ERROR') || text.startsWith('[stderr]')) return 'console-line error';
  if (text.startsWith('===')) return 'console-line header';
  return 'console-line';
}

function chunkTexts(chunk: Chunk): readonly string[] {
  return chunk.texts ?? (chunk.packed as string).split(SEPARATOR);
}

function store(line: TerminalLine, look: ConsoleLook | null): void {
  let chunk = chunks.at(-1);
  if (!chunk || chunk.count === LINES_PER_CHUNK) {
    chunk = {
      texts: [],
      packed: null,
      count: 0,
      extras: null,
      element: null,
      shownLines: 0,
      height: null,
    };
    chunks.push(chunk);
  }
  const texts = chunk.texts as string[];
  if (line.spans || look)
    (chunk.extras ??= new Map()).set(chunk.count, { spans: line.spans, look });
  texts.push(line.text);
  chunk.count += 1;
  linesSinceDrain += 1;
  if (chunk.count === LINES_PER_CHUNK) {
    chunk.packed = texts.join(SEPARATOR);
    chunk.texts = null;
  }
}

// The stage's standard error comes with its prefix in front: the prefix is
// the launcher's, so a redraw or a style in the line leaves it alone.
function read(text: string): TerminalLine {
  if (!text.startsWith(STDERR_PREFIX)) return readers.out.read(text);
  const line = readers.err.read(text.slice(STDERR_PREFIX.length));
  return {
    text: STDERR_PREFIX + line.text,
    spans: line.spans ? [{ text: STDERR_PREFIX, style: PLAIN }, ...line.spans] : null,
  };
}

const PALETTE_SIZE = 16;

function applyStyle(span: HTMLElement, style: Style): void {
  const classes: string[] = [];
  if (style.fg !== null) {
    if (style.fg < PALETTE_SIZE) classes.push(`fg-${style.fg}`);
    else span.style.color = `rgb(${readableOnDark(colourRgb(style.fg)).join(', ')})`;
  }
  if (style.bg !== null) {
    if (style.bg < PALETTE_SIZE) classes.push(`bg-${style.bg}`);
    else span.style.backgroundColor = `rgb(${colourRgb(style.bg).join(', ')})`;
  }
  if (style.bold) classes.push('sgr-bold');
  if (style.dim) classes.push('sgr-dim');
  if (style.italic) classes.push('sgr-italic');
  if (style.underline) classes.push('sgr-underline');
  if (style.strike) classes.push('sgr-strike');
  span.className = classes.join(' ');
}

function lineElement(text: string, extra: LineExtra | undefined): HTMLElement {
  const line = document.createElement('div');
  line.className = extra?.look === 'error' ? 'console-line error' : consoleLineClass(text);
  if (!extra?.spans) {
    line.textContent = text;
    return line;
  }
  for (const span of extra.spans) {
    if (span.text === '') continue;
    if (span.style.fg === null && span.style.bg === null && !hasAttributes(span.style)) {
      line.append(document.createTextNode(span.text));
      continue;
    }
    const element = document.createElement('span');
    applyStyle(element, span.style);
    element.textContent = span.text;
    line.append(element);
  }
  return line;
}

function hasAttributes(style: Style): boolean {
  return style.bold || style.dim || style.italic || style.underline || style.strike;
}

function cancelScheduled(): void {
  if (frameRequest) window.cancelAnimationFrame(frameRequest);
  if (fallbackTimer) window.clearTimeout(fallbackTimer);
  if (waitTimer) window.clearTimeout(waitTimer);
  frameRequest = 0;
  fallbackTimer = 0;
  waitTimer = 0;
}

function requestDrain(): void {
  waitTimer = 0;
  frameRequest = window.requestAnimationFrame(drainWhenDue);
  fallbackTimer = window.setTimeout(() => drain(), FALLBACK_DELAY_MS);
}

// A few lines go on screen at the next frame; a burst waits for its step.
function drainWhenDue(): void {
  frameRequest = 0;
  const wait = lastDrain + drainInterval - performance.now();
  if (wait > 0 && linesSinceDrain >= LINES_PER_CHUNK) {
    cancelScheduled();
    waitTimer = window.setTimeout(requestDrain, wait);
    return;
  }
  drain();
}

function schedule(): void {
  if (frameRequest || fallbackTimer || waitTimer) return;
  requestDrain();
}

// Shows the chunk's lines from `shownLines` on.
function showLines(chunk: Chunk): void {
  const element = chunk.element as HTMLElement;
  if (chunk.shownLines === 0) element.style.removeProperty('height');
  if (chunk.shownLines === chunk.count) {
    shown.add(chunk);
    return;
  }
  const texts = chunkTexts(chunk);
  const fragment = document.createDocumentFragment();
  for (let index = chunk.shownLines; index < chunk.count; index += 1) {
    fragment.append(lineElement(texts[index] as string, chunk.extras?.get(index)));
  }
  element.append(fragment);
  chunk.shownLines = chunk.count;
  shown.add(chunk);
}

function hideLines(chunk: Chunk): void {
  const element = chunk.element as HTMLElement;
  element.replaceChildren();
  element.style.height = `${chunk.height ?? chunk.count * ESTIMATED_LINE_PX}px`;
  chunk.shownLines = 0;
  shown.delete(chunk);
}

function isLive(chunk: Chunk): boolean {
  return chunks.indexOf(chunk, chunks.length - LIVE_CHUNKS) >= 0;
}

// Heights of shown full chunks, read while the layout is still the last
// frame's (reading it after this frame's changes would lay them out now).
function measureShown(): void {
  for (const chunk of shown) {
    if (chunk.count < LINES_PER_CHUNK) continue;
    const height = (chunk.element as HTMLElement).getBoundingClientRect().height;
    if (height > 0) chunk.height = height;
  }
}

function addToDocument(consoleElement: HTMLElement, chunk: Chunk): void {
  const element = document.createElement('div');
  element.className = 'console-chunk';
  element.style.height = `${chunk.count * ESTIMATED_LINE_PX}px`;
  chunk.element = element;
  const last = consoleElement.lastElementChild;
  if (
    last instanceof HTMLElement &&
    last.classList.contains('console-group') &&
    last.childElementCount < CHUNKS_PER_GROUP
  ) {
    last.append(element);
  } else {
    const group = document.createElement('div');
    group.className = 'console-group';
    group.append(element);
    consoleElement.append(group);
    watchSize(group);
  }
}

// Brings the document up to the stored lines: new chunks join it, the live
// ones show their lines, the ones that fell behind let theirs go.
function drain(): void {
  cancelScheduled();
  lastDrain = performance.now();
  linesSinceDrain = 0;
  const consoleElement = byId('buildConsole');
  measureShown();
  for (; chunksInDocument < chunks.length; chunksInDocument += 1)
    addToDocument(consoleElement, chunks[chunksInDocument] as Chunk);
  for (const chunk of chunks.slice(-LIVE_CHUNKS)) showLines(chunk);
  // The drain ends at the newest line, so whatever fell behind is out of view.
  for (const chunk of shown)
    if (!isLive(chunk) && chunk.count === LINES_PER_CHUNK) hideLines(chunk);
  if (!watchingScroll && chunks.length > LIVE_CHUNKS) {
    consoleElement.addEventListener('scroll', onScroll, { passive: true });
    watchingScroll = true;
  }
  // Reading the console's height to scroll it lays it out: the time taken
  // so far is most of what the frame costs.
  pinToEnd(consoleElement);
  drainInterval = Math.max(DRAIN_INTERVAL_MS, (performance.now() - lastDrain) / DRAIN_SHARE);
}

// Shows the chunks within reach of the view and lets the far ones go. Chunks
// are in document order, so a binary search finds the first one near the
// view. (An intersection observer on every chunk made each frame of a long
// console cost a hundred milliseconds.) Every position is read before
// anything changes.
function onScroll(): void {
  const consoleElement = byId('buildConsole');
  const view = consoleElement.getBoundingClientRect();
  const top = view.top - OPEN_MARGIN_PX;
  const bottom = view.bottom + OPEN_MARGIN_PX;
  const far: Chunk[] = [];
  for (const chunk of shown) {
    if (isLive(chunk)) continue;
    const box = (chunk.element as HTMLElement).getBoundingClientRect();
    if (box.height > 0 && chunk.count === LINES_PER_CHUNK) chunk.height = box.height;
    if (box.bottom < view.top - CLOSE_MARGIN_PX || box.top > view.bottom + CLOSE_MARGIN_PX)
      far.push(chunk);
  }
  let low = 0;
  let high = chunksInDocument;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (((chunks[middle] as Chunk).element as HTMLElement).getBoundingClientRect().bottom < top)
      low = middle + 1;
    else high = middle;
  }
  const near: Chunk[] = [];
  for (let index = low; index < chunksInDocument; index += 1) {
    const chunk = chunks[index] as Chunk;
    if ((chunk.element as HTMLElement).getBoundingClientRect().top > bottom) break;
    near.push(chunk);
  }
  for (const chunk of far) hideLines(chunk);
  for (const chunk of near) showLines(chunk);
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

// `look` gives the line the error look whatever it begins with (the page's
// own error lines).
export function appendConsoleLine(text: string, look: ConsoleLook | null = null): void {
  store(read(text), look);
  schedule();
}

// The console's text, one line of text per console line: the lines the page
// was loaded with, then every stored one.
export function consoleText(): string {
  const lines = Array.from(
    byId('buildConsole').querySelectorAll(':scope > .console-line'),
    (line) => line.textContent ?? '',
  );
  for (const chunk of chunks) lines.push(...chunkTexts(chunk));
  return lines.join('\n');
}

export function clearConsole(): void {
  cancelScheduled();
  chunks = [];
  chunksInDocument = 0;
  linesSinceDrain = 0;
  shown.clear();
  readers = { out: new TerminalReader(), err: new TerminalReader() };
  groupSizes?.disconnect();
  byId('buildConsole').replaceChildren();
}
