// Announcements for assistive technology: visually hidden live regions for
// what the page says once (a refused build start, the update check's outcome).
// The text is cleared and set again a moment later, so that the same message
// twice is read twice.
import { byId } from './dom';

const timers = new Map<string, number>();

export function announce(text: string, urgent = false): void {
  const id = urgent ? 'a11yAlert' : 'a11yStatus';
  const region = byId(id);
  region.textContent = '';
  window.clearTimeout(timers.get(id));
  timers.set(
    id,
    window.setTimeout(() => {
      region.textContent = text;
    }, 50),
  );
}
