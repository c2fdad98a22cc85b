// Which kind of input the user gave last: the pointer, the keyboard or a
// gamepad. The root element carries it as data-input, which shows the focus
// ring for the keyboard and the gamepad and hides it for the pointer.
export type InputMode = 'pointer' | 'keys' | 'pad';

const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'OS']);
const watchers: Array<(mode: InputMode) => void> = [];

export function currentInputMode(): InputMode | undefined {
  return document.documentElement.dataset.input as InputMode | undefined;
}

export function setInputMode(mode: InputMode): void {
  if (currentInputMode() === mode) return;
  document.documentElement.dataset.input = mode;
  for (const watcher of watchers) watcher(mode);
}

export function onInputModeChange(watcher: (mode: InputMode) => void): void {
  watchers.push(watcher);
}

// Pointer moves are left out: the web view sends them on its own when the
// page scrolls under a resting pointer, which the gamepad's scrolling does.
export function installInputModeTracking(): void {
  window.addEventListener(
    'keydown',
    (event) => {
      if (!MODIFIERS.has(event.key)) setInputMode('keys');
    },
    true,
  );
  window.addEventListener('pointerdown', () => setInputMode('pointer'), true);
  window.addEventListener('wheel', () => setInputMode('pointer'), { capture: true, passive: true });
}
