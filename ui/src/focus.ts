// Keeps the keyboard focus on something sensible when the control holding it
// is disabled or hidden (the browser would drop it to the page's body, where a
// screen reader and the Tab key start again from the top).
import { currentInputMode, setInputMode } from './input-mode';

// The focus is on `element`, or was until `element` lost it by being disabled
// or hidden (the browser then leaves it on the body).
export function focusIsOn(element: Element | null): boolean {
  const active = document.activeElement;
  return element !== null && (active === element || (element.contains(active) && active !== null));
}

export function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || active === document.documentElement;
}

// Moves the focus and shows the ring as the keyboard's focus does: the user
// has to see where it went, whatever input came last. A control not shown
// (on another tab) or disabled cannot take it: false, and nothing changes.
export function moveFocusTo(element: HTMLElement): boolean {
  if (element.getClientRects().length === 0 || (element as HTMLButtonElement).disabled) return false;
  if (currentInputMode() !== 'pad') setInputMode('keys');
  element.focus({ preventScroll: true });
  element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  return true;
}
