// What a gamepad's state means for the page, as plain functions of numbers:
// which control lies next in a direction, when a held direction repeats, where
// a stick's dead zone ends, how fast the right stick scrolls, which hints the
// hint bar shows (its labels in the page's language). The page side
// (gamepad.ts) reads the pads and the document.
import { t } from './i18n';

export type Direction = 'up' | 'down' | 'left' | 'right';

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// The standard mapping's buttons and axes.
export const BUTTON = {
  a: 0,
  b: 1,
  lb: 4,
  rb: 5,
  start: 9,
  up: 12,
  down: 13,
  left: 14,
  right: 15,
} as const;
export const AXIS = { leftX: 0, leftY: 1, rightX: 2, rightY: 3 } as const;

// A sideways step counts this much more than a step along the direction, so
// that the control straight ahead wins over a nearer one off to the side;
// more so left and right, which keep to the row.
const SIDEWAYS_WEIGHT = { vertical: 2, horizontal: 4 };
// Boxes that overlap by less than this along the direction still count as
// lying beyond (borders and outlines touch).
const EDGE_SLACK_PX = 1;
const TIE_PX = 0.5;

function along(box: Box, direction: Direction): { near: number; far: number } {
  switch (direction) {
    case 'down':
      return { near: box.top, far: box.bottom };
    case 'up':
      return { near: -box.bottom, far: -box.top };
    case 'right':
      return { near: box.left, far: box.right };
    case 'left':
      return { near: -box.right, far: -box.left };
  }
}

function across(box: Box, direction: Direction): { start: number; end: number } {
  return direction === 'up' || direction === 'down'
    ? { start: box.left, end: box.right }
    : { start: box.top, end: box.bottom };
}

const centre = (start: number, end: number): number => (start + end) / 2;

interface Score {
  index: number;
  distance: number;
  offset: number;
}

function better(a: Score, b: Score | null): boolean {
  if (!b) return true;
  if (Math.abs(a.distance - b.distance) > TIE_PX) return a.distance < b.distance;
  if (Math.abs(a.offset - b.offset) > TIE_PX) return a.offset < b.offset;
  return a.index < b.index;
}

// The index of the box nearest to `from` in `direction`, or -1 when none lies
// that way: one that begins where `from` ends or beyond. Nearest: the gap
// along the direction plus the weighted gap sideways (none while the two
// overlap sideways), then the smaller offset of the centres sideways, then the
// earlier box.
export function nearestInDirection(from: Box, boxes: readonly Box[], direction: Direction): number {
  const source = along(from, direction);
  const sourceAcross = across(from, direction);
  const weight =
    direction === 'up' || direction === 'down'
      ? SIDEWAYS_WEIGHT.vertical
      : SIDEWAYS_WEIGHT.horizontal;
  let best: Score | null = null;
  boxes.forEach((box, index) => {
    if (box === from) return;
    const ahead = along(box, direction);
    if (ahead.near < source.far - EDGE_SLACK_PX) return;
    const side = across(box, direction);
    const sideways = Math.max(0, side.start - sourceAcross.end, sourceAcross.start - side.end);
    const score: Score = {
      index,
      distance: Math.max(0, ahead.near - source.far) + weight * sideways,
      offset: Math.abs(centre(side.start, side.end) - centre(sourceAcross.start, sourceAcross.end)),
    };
    if (better(score, best)) best = score;
  });
  return best === null ? -1 : (best as Score).index;
}

// A held direction acts at once, again after a first delay, then at a steady
// rate, as a held key does. Late frames do not bunch up repeats.
export const REPEAT_DELAY_MS = 400;
export const REPEAT_INTERVAL_MS = 100;

export interface Repeat {
  held: Direction | null;
  nextAt: number;
}

export const NOT_HELD: Repeat = { held: null, nextAt: 0 };

export function stepRepeat(
  state: Repeat,
  held: Direction | null,
  now: number,
): { state: Repeat; fire: Direction | null } {
  if (held === null) return { state: NOT_HELD, fire: null };
  if (held !== state.held) return { state: { held, nextAt: now + REPEAT_DELAY_MS }, fire: held };
  if (now < state.nextAt) return { state, fire: null };
  const scheduled = state.nextAt + REPEAT_INTERVAL_MS;
  return {
    state: { held, nextAt: scheduled > now ? scheduled : now + REPEAT_INTERVAL_MS },
    fire: held,
  };
}

// The left stick moves the focus once it is pushed this far from the centre
// (a round dead zone), in the direction of its larger axis; a direction held
// stays until the stick falls back below the release mark along it, so that a
// stick pushed at a slant does not flip between two directions.
export const STICK_DEAD_ZONE = 0.5;
export const STICK_RELEASE = 0.35;

export function stickDirection(
  x: number,
  y: number,
  previous: Direction | null = null,
): Direction | null {
  const fx = Number.isFinite(x) ? x : 0;
  const fy = Number.isFinite(y) ? y : 0;
  if (previous !== null) {
    const push = { left: -fx, right: fx, up: -fy, down: fy }[previous];
    if (push >= STICK_RELEASE) {
      // Another direction takes over only once its axis is pushed twice as far.
      const other = stickDirection(fx, fy);
      if (other !== null && other !== previous && Math.max(Math.abs(fx), Math.abs(fy)) > 2 * push)
        return other;
      return previous;
    }
  }
  if (Math.hypot(fx, fy) < STICK_DEAD_ZONE) return null;
  if (Math.abs(fx) > Math.abs(fy)) return fx > 0 ? 'right' : 'left';
  return fy > 0 ? 'down' : 'up';
}

// The right stick scrolls with a speed that grows with the square of the push
// beyond its dead zone: fine at the edge of the zone, fast at the rim.
export const SCROLL_DEAD_ZONE = 0.2;
export const SCROLL_MAX_PX_PER_S = 1600;

export function scrollSpeed(axis: number): number {
  if (!Number.isFinite(axis)) return 0;
  const push = Math.min(1, Math.abs(axis));
  if (push <= SCROLL_DEAD_ZONE) return 0;
  const scaled = (push - SCROLL_DEAD_ZONE) / (1 - SCROLL_DEAD_ZONE);
  return Math.sign(axis) * scaled * scaled * SCROLL_MAX_PX_PER_S;
}

// Every connected pad counts: buttons pressed on any, each axis as the pad
// that pushes it furthest.
export interface PadLike {
  connected: boolean;
  buttons: ReadonlyArray<{ pressed: boolean; value: number }>;
  axes: readonly number[];
}

export interface PadState {
  buttons: boolean[];
  axes: number[];
}

const BUTTONS_READ = 17;
const AXES_READ = 4;
const PRESSED_VALUE = 0.5;

export function combinePads(pads: ReadonlyArray<PadLike | null | undefined>): PadState {
  const buttons = new Array<boolean>(BUTTONS_READ).fill(false);
  const axes = new Array<number>(AXES_READ).fill(0);
  for (const pad of pads) {
    if (!pad || !pad.connected) continue;
    for (let i = 0; i < BUTTONS_READ; i += 1) {
      const button = pad.buttons[i];
      if (button && (button.pressed || button.value > PRESSED_VALUE)) buttons[i] = true;
    }
    for (let i = 0; i < AXES_READ; i += 1) {
      const value = pad.axes[i];
      if (
        typeof value === 'number' &&
        Number.isFinite(value) &&
        Math.abs(value) > Math.abs(axes[i] as number)
      ) {
        axes[i] = value;
      }
    }
  }
  return { buttons, axes };
}

export const RELEASED: PadState = combinePads([]);

// The direction the pads hold now: the D-pad before the left stick.
export function heldDirection(state: PadState, previous: Direction | null): Direction | null {
  const b = state.buttons;
  if (b[BUTTON.up]) return 'up';
  if (b[BUTTON.down]) return 'down';
  if (b[BUTTON.left]) return 'left';
  if (b[BUTTON.right]) return 'right';
  return stickDirection(state.axes[AXIS.leftX] ?? 0, state.axes[AXIS.leftY] ?? 0, previous);
}

// Whether the pads do anything at all now: a button held or a stick out of its dead zone.
export function padActive(state: PadState): boolean {
  if (state.buttons.some(Boolean)) return true;
  const [lx = 0, ly = 0, rx = 0, ry = 0] = state.axes;
  return Math.hypot(lx, ly) >= STICK_DEAD_ZONE || scrollSpeed(rx) !== 0 || scrollSpeed(ry) !== 0;
}

// What the hint bar offers, given where the focus is and what is open.
export type FocusKind = 'none' | 'button' | 'dropdown' | 'checkbox' | 'slider' | 'text';

export interface HintContext {
  focus: FocusKind;
  listOpen: boolean;
  dialogOpen: boolean;
  launchEnabled: boolean;
  // Whether the launch button launches, or leads to Setup Game first.
  gameReady: boolean;
}

export interface Hint {
  button: 'A' | 'B' | 'LB RB' | 'START' | '◀ ▶' | 'RS';
  label: string;
}

// The keys of the A button's labels.
const A_LABELS: Record<FocusKind, string | null> = {
  none: null,
  button: 'pad.press',
  dropdown: 'pad.open',
  checkbox: 'pad.toggle',
  slider: null,
  text: null,
};

export function hintsFor(context: HintContext): Hint[] {
  const hints: Hint[] = [];
  if (context.listOpen) {
    hints.push({ button: 'A', label: t('pad.choose') }, { button: 'B', label: t('pad.close') });
    return hints;
  }
  const press = A_LABELS[context.focus];
  if (press) hints.push({ button: 'A', label: t(press) });
  if (context.focus === 'slider') hints.push({ button: '◀ ▶', label: t('pad.adjust') });
  if (context.dialogOpen) {
    hints.push({ button: 'B', label: t('pad.close') });
  } else {
    hints.push({ button: 'LB RB', label: t('pad.switchTab') });
    if (context.launchEnabled)
      hints.push({ button: 'START', label: t(context.gameReady ? 'pad.launch' : 'pad.setUp') });
  }
  hints.push({ button: 'RS', label: t('pad.scroll') });
  return hints;
}
