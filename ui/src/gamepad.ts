// The page with a gamepad: the D-pad and the left stick move the focus to the
// nearest control in their direction, A presses, B goes back, LB and RB switch
// tabs, Start presses the launch button, the right stick scrolls. The pads are
// read only while one is connected (every animation frame while in use, by a
// slower timer at rest): without one the page keeps no frame loop and no
// timer for them.
import { currentTab, switchTab, TAB_ORDER, tabPanel } from './chrome';
import { byId } from './dom';
import {
  chooseDropdownHighlight,
  closeOpenDropdown,
  dropdownIsOpen,
  moveDropdownHighlight,
  scrollOpenDropdown,
} from './dropdown';
import { currentInputMode, onInputModeChange, setInputMode } from './input-mode';
import { logToNative } from './logging';
import {
  AXIS,
  BUTTON,
  combinePads,
  type Direction,
  type FocusKind,
  heldDirection,
  hintsFor,
  nearestInDirection,
  NOT_HELD,
  padActive,
  type PadLike,
  type PadState,
  RELEASED,
  type Repeat,
  scrollSpeed,
  stepRepeat,
} from './pad-navigation';
import { page } from './state';
import { hideUpdateModal } from './update';

const FOCUSABLE = 'button, input, textarea, select, a[href], [tabindex]';
// A frame that comes later than this (a busy or hidden window) scrolls as if
// it had come this soon, so the view does not jump.
const LONGEST_FRAME_MS = 100;

// Pads at rest this long are read by a timer instead of every frame.
const REST_AFTER_MS = 2000;
// Short enough that no press of a thumb falls between two reads.
const RESTING_READ_MS = 40;

const connected = new Map<number, string>();
let polling = false;
let frameRequest = 0;
let restTimer = 0;
let activeAt = 0;
let lastFrameAt = 0;
let previous: PadState = RELEASED;
let repeat: Repeat = NOT_HELD;
let scrollCarry = 0;
let hintBar: HTMLElement | null = null;
let lastFocused: HTMLElement | null = null;
let shownHints = '';

function readPads(): Array<PadLike | null> {
  try {
    return typeof navigator.getGamepads === 'function' ? Array.from(navigator.getGamepads()) : [];
  } catch {
    return [];
  }
}

function dialog(): HTMLElement | null {
  const modal = byId('updateModal');
  return modal.hidden ? null : (modal.querySelector<HTMLElement>('.modal-panel') ?? modal);
}

// Where the focus may go: the update dialog while it is shown, else the page.
function scope(): HTMLElement {
  return dialog() ?? document.body;
}

function usable(element: Element, within: HTMLElement): element is HTMLElement {
  if (!(element instanceof HTMLElement) || !within.contains(element)) return false;
  if (!element.matches(FOCUSABLE) || element.getAttribute('tabindex') === '-1') return false;
  if ((element as HTMLButtonElement).disabled) return false;
  if (element.getClientRects().length === 0) return false;
  return window.getComputedStyle(element).visibility === 'visible';
}

function focusables(within: HTMLElement): HTMLElement[] {
  return Array.from(within.querySelectorAll(FOCUSABLE)).filter((element): element is HTMLElement =>
    usable(element, within),
  );
}

// The focused control, when the gamepad may move on from it.
function currentFocus(): HTMLElement | null {
  const active = document.activeElement;
  if (!active || active === document.body) return null;
  return usable(active, scope()) ? (active as HTMLElement) : null;
}

function kindOf(element: Element | null): FocusKind {
  if (!(element instanceof HTMLElement) || element === document.body) return 'none';
  if (element instanceof HTMLInputElement) {
    if (element.type === 'checkbox') return 'checkbox';
    if (element.type === 'range') return 'slider';
    return 'text';
  }
  if (element instanceof HTMLTextAreaElement) return 'text';
  if (element.classList.contains('custom-select-trigger')) return 'dropdown';
  return element.matches(FOCUSABLE) ? 'button' : 'none';
}

// Where a control is on screen for the way between controls: a checkbox is
// the whole label it sits in, its title included, as the pointer sees it.
function boxOf(element: HTMLElement): DOMRect {
  const label =
    element instanceof HTMLInputElement && element.type === 'checkbox'
      ? element.closest('label')
      : null;
  return (label ?? element).getBoundingClientRect();
}

// The focus moves without the browser's own scrolling, which would centre the
// control; the control's row comes into view by the shortest scroll instead.
function focusControl(element: HTMLElement): void {
  element.focus({ preventScroll: true });
  const row = element.closest('.tile, .field, .check-row, .path-row') ?? element;
  row.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

// Where the focus starts: Update Now in the dialog, else the first control of
// the tab shown.
function focusEntry(): void {
  const shown = dialog();
  const preferred = shown ? shown.querySelector('#btnUpdateNow') : null;
  if (preferred && usable(preferred, shown as HTMLElement)) {
    focusControl(preferred);
    return;
  }
  const first = focusables(shown ?? tabPanel(currentTab()))[0] ?? focusables(document.body)[0];
  if (first) focusControl(first);
}

function stepSlider(slider: HTMLInputElement, direction: 'left' | 'right'): void {
  const before = slider.value;
  try {
    if (direction === 'right') slider.stepUp();
    else slider.stepDown();
  } catch {
    return;
  }
  if (slider.value === before) return;
  // As an arrow key does: the label follows and the change is saved.
  slider.dispatchEvent(new Event('input', { bubbles: true }));
  slider.dispatchEvent(new Event('change', { bubbles: true }));
}

function move(direction: Direction): void {
  if (dropdownIsOpen()) {
    if (direction === 'up' || direction === 'down')
      moveDropdownHighlight(direction === 'down' ? 1 : -1);
    return;
  }
  const focused = currentFocus();
  if (
    focused instanceof HTMLInputElement &&
    focused.type === 'range' &&
    (direction === 'left' || direction === 'right')
  ) {
    stepSlider(focused, direction);
    return;
  }
  // A control that became disabled under the focus (the build button once
  // the build runs; the browser may have let the focus go) is still where the
  // way starts.
  const start =
    focused ??
    (lastFocused &&
    lastFocused.isConnected &&
    scope().contains(lastFocused) &&
    lastFocused.getClientRects().length > 0
      ? lastFocused
      : null);
  if (!start) {
    focusEntry();
    return;
  }
  const candidates = focusables(scope());
  const boxes = candidates.map(boxOf);
  const from = candidates.indexOf(start);
  const fromBox = from >= 0 ? (boxes[from] as DOMRect) : boxOf(start);
  const next = nearestInDirection(fromBox, boxes, direction);
  if (next >= 0) focusControl(candidates[next] as HTMLElement);
  else if (!focused) focusEntry();
}

function activate(): void {
  if (dropdownIsOpen()) {
    chooseDropdownHighlight();
    return;
  }
  const focused = currentFocus();
  if (!focused) {
    // Nothing to press yet, or the press would land behind the dialog.
    focusEntry();
    return;
  }
  const kind = kindOf(focused);
  if (kind === 'text' || kind === 'slider') return;
  focused.click();
}

function back(): void {
  if (dropdownIsOpen()) {
    closeOpenDropdown();
    return;
  }
  if (dialog()) {
    hideUpdateModal();
    const opener = byId('btnCheckUpdates');
    if (usable(opener, document.body)) focusControl(opener);
  }
}

function stepTab(step: number): void {
  if (dialog()) return;
  closeOpenDropdown();
  const index = TAB_ORDER.indexOf(currentTab());
  const next = Math.max(0, Math.min(TAB_ORDER.length - 1, index + step));
  if (next === index) return;
  switchTab(TAB_ORDER[next] as string);
  focusEntry();
}

function launch(): void {
  if (dialog()) return;
  const button = byId<HTMLButtonElement>('btnLaunch');
  if (button.disabled) return;
  closeOpenDropdown();
  button.click();
}

// The open list, the dialog's notes, the build console while the focus is on
// its card, else the content area.
function scrollTarget(): HTMLElement | null {
  const shown = dialog();
  if (shown) {
    const notes = byId('updateModalNotesContainer');
    return notes.hidden ? null : notes;
  }
  const focused = document.activeElement;
  if (focused && byId('buildProgressSection').contains(focused)) return byId('buildConsole');
  return byId('content');
}

function scroll(axis: number, elapsedMs: number): void {
  const speed = scrollSpeed(axis);
  if (speed === 0) {
    scrollCarry = 0;
    return;
  }
  scrollCarry += (speed * elapsedMs) / 1000;
  const pixels = Math.trunc(scrollCarry);
  if (pixels === 0) return;
  scrollCarry -= pixels;
  if (dropdownIsOpen()) scrollOpenDropdown(pixels);
  else scrollTarget()?.scrollBy({ top: pixels });
}

function react(state: PadState, now: number, elapsedMs: number): void {
  const pressed = (button: number): boolean =>
    state.buttons[button] === true && previous.buttons[button] !== true;
  const step = stepRepeat(repeat, heldDirection(state, repeat.held), now);
  repeat = step.state;
  if (step.fire) move(step.fire);
  if (pressed(BUTTON.a)) activate();
  if (pressed(BUTTON.b)) back();
  if (pressed(BUTTON.lb)) stepTab(-1);
  if (pressed(BUTTON.rb)) stepTab(1);
  if (pressed(BUTTON.start)) launch();
  scroll(state.axes[AXIS.rightY] ?? 0, elapsedMs);
}

// Read every animation frame while the pads are in use, for smooth scrolling
// and at once; after a while at rest a timer reads them, at a fraction of a
// frame loop's cost to the web process.
function schedule(now: number): void {
  if (!polling) return;
  if (now - activeAt >= REST_AFTER_MS)
    restTimer = window.setTimeout(() => poll(performance.now()), RESTING_READ_MS);
  else frameRequest = window.requestAnimationFrame(poll);
}

function poll(now: number): void {
  frameRequest = 0;
  restTimer = 0;
  if (!polling) return;
  try {
    const state = combinePads(readPads());
    const elapsed =
      lastFrameAt === 0 ? 0 : Math.min(LONGEST_FRAME_MS, Math.max(0, now - lastFrameAt));
    lastFrameAt = now;
    if (padActive(state)) {
      activeAt = now;
      setInputMode('pad');
    }
    // A dialog that opened meanwhile takes the focus, as its overlay takes the pointer.
    const shown = dialog();
    if (shown && currentInputMode() === 'pad' && !shown.contains(document.activeElement))
      focusEntry();
    react(state, now, elapsed);
    previous = state;
    refreshHints();
  } finally {
    schedule(now);
  }
}

function startPolling(): void {
  if (polling) return;
  polling = true;
  // What is held at the connection (the press that made the pad known) waits
  // for its release.
  previous = combinePads(readPads());
  repeat = NOT_HELD;
  lastFrameAt = 0;
  scrollCarry = 0;
  activeAt = performance.now();
  schedule(activeAt);
}

function stopPolling(): void {
  polling = false;
  if (frameRequest) window.cancelAnimationFrame(frameRequest);
  if (restTimer) window.clearTimeout(restTimer);
  frameRequest = 0;
  restTimer = 0;
  previous = RELEASED;
  repeat = NOT_HELD;
}

function makeHintBar(): HTMLElement {
  const bar = document.createElement('div');
  bar.id = 'padHints';
  bar.className = 'pad-hints';
  bar.hidden = true;
  byId('appFooter').after(bar);
  return bar;
}

// Shown while a gamepad is connected and was the last input; rebuilt only
// when what it offers changes.
function refreshHints(): void {
  const wanted = connected.size > 0 && currentInputMode() === 'pad';
  if (!wanted) {
    if (hintBar && !hintBar.hidden) hintBar.hidden = true;
    return;
  }
  hintBar ??= makeHintBar();
  const hints = hintsFor({
    focus: kindOf(document.activeElement),
    listOpen: dropdownIsOpen(),
    dialogOpen: dialog() !== null,
    launchEnabled: !byId<HTMLButtonElement>('btnLaunch').disabled,
    gameReady: page.lastStatus.isReady === true,
  });
  const text = hints.map((hint) => `${hint.button}:${hint.label}`).join('|');
  if (text !== shownHints) {
    shownHints = text;
    hintBar.replaceChildren(
      ...hints.map((hint) => {
        const item = document.createElement('span');
        item.className = 'pad-hint';
        const button = document.createElement('span');
        button.className = 'pad-button';
        button.dataset.button = hint.button;
        button.textContent = hint.button;
        const label = document.createElement('span');
        label.textContent = hint.label;
        item.append(button, label);
        return item;
      }),
    );
  }
  // Written only when it changes: even the same value restyles the page.
  if (hintBar.hidden) hintBar.hidden = false;
}

function padFromEvent(event: Event): Gamepad | null {
  const pad = (event as GamepadEvent).gamepad as Gamepad | null | undefined;
  return pad && typeof pad.index === 'number' ? pad : null;
}

function connect(index: number, id: string): void {
  if (connected.get(index) === id) return;
  connected.set(index, id);
  logToNative(`Gamepad connected: ${id}`);
  startPolling();
  setInputMode('pad');
  if (!currentFocus() && !dropdownIsOpen()) focusEntry();
  refreshHints();
}

function disconnect(index: number, id: string): void {
  if (!connected.has(index)) return;
  connected.delete(index);
  logToNative(`Gamepad disconnected: ${id}`);
  if (connected.size === 0) stopPolling();
  refreshHints();
}

export function installGamepadNavigation(): void {
  window.addEventListener('gamepadconnected', (event) => {
    const pad = padFromEvent(event);
    if (pad) connect(pad.index, String(pad.id));
  });
  window.addEventListener('gamepaddisconnected', (event) => {
    const pad = padFromEvent(event);
    if (pad) disconnect(pad.index, connected.get(pad.index) ?? String(pad.id));
  });
  onInputModeChange(() => refreshHints());
  document.addEventListener('focusin', (event) => {
    if (event.target instanceof HTMLElement) lastFocused = event.target;
  });
  // Pads the page may already see (one connected before a reload).
  for (const pad of readPads()) {
    if (pad && pad.connected) connect((pad as Gamepad).index, String((pad as Gamepad).id));
  }
}
