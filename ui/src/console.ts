// The build console. Lines are queued and put on screen once per animation
// frame, so that a build streaming thousands of lines a second costs one layout
// and one scroll per frame instead of one per line.
import { byId } from './dom';

const FRAME_BUDGET_MS = 8;
// A frame may not come while the window is hidden; the lines still land.
const FALLBACK_DELAY_MS = 250;

const pending: string[] = [];
let frameRequest = 0;
let fallbackTimer = 0;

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
  frameRequest = window.requestAnimationFrame(() => drain(true));
  fallbackTimer = window.setTimeout(() => drain(true), FALLBACK_DELAY_MS);
}

function drain(budgeted: boolean): void {
  cancelScheduled();
  if (pending.length === 0) return;
  const consoleElement = byId('buildConsole');
  const fragment = document.createDocumentFragment();
  const started = performance.now();
  let taken = 0;
  while (taken < pending.length) {
    const text = pending[taken] as string;
    const line = document.createElement('div');
    line.className = consoleLineClass(text);
    line.textContent = text;
    fragment.append(line);
    taken += 1;
    // Checking the clock every 256 lines keeps its own cost out of the way.
    if (budgeted && (taken & 255) === 0 && performance.now() - started > FRAME_BUDGET_MS) break;
  }
  pending.splice(0, taken);
  consoleElement.append(fragment);
  consoleElement.scrollTop = consoleElement.scrollHeight;
  if (pending.length > 0) schedule();
}

export function appendConsoleLine(text: string): void {
  pending.push(text);
  schedule();
}

// Puts every queued line on screen now (before the console is read).
export function flushConsole(): void {
  drain(false);
}

export function clearConsole(): void {
  pending.length = 0;
  cancelScheduled();
  byId('buildConsole').replaceChildren();
}
