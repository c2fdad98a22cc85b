// A gamepad played by a script, for the page tests and the end-to-end tests:
// `installScriptedGamepad` runs inside the page (it is passed by its text) and
// puts a fake `navigator.getGamepads` and window.__pad there. The pads follow
// the standard mapping; events fire as the browser fires them.
export function installScriptedGamepad() {
  if (window.__pad) return true;
  const pads = [];
  let reads = 0;
  const makePad = (index, id) => ({
    id,
    index,
    connected: true,
    mapping: 'standard',
    timestamp: performance.now(),
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    axes: [0, 0, 0, 0],
  });
  // Each read gets a snapshot, as the browser's are.
  const snapshot = (pad) =>
    pad && { ...pad, buttons: pad.buttons.map((button) => ({ ...button })), axes: [...pad.axes] };
  Object.defineProperty(navigator, 'getGamepads', {
    configurable: true,
    value: () => {
      reads += 1;
      return pads.map(snapshot);
    },
  });
  const fire = (type, pad) => {
    const event = new Event(type);
    Object.defineProperty(event, 'gamepad', { value: pad });
    window.dispatchEvent(event);
  };
  const frames = (count) =>
    new Promise((resolve) => {
      const step = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => step(left - 1)));
      step(count);
    });
  const pad = (index) => {
    const found = pads[index];
    if (!found) throw new Error(`no scripted gamepad ${index}`);
    return found;
  };
  window.__pad = {
    BUTTON: { a: 0, b: 1, x: 2, y: 3, lb: 4, rb: 5, start: 9, up: 12, down: 13, left: 14, right: 15 },
    // `held`: buttons already down as it connects.
    connect(id = 'Scripted Gamepad (STANDARD GAMEPAD Vendor: 0000 Product: 0000)', index = 0, held = []) {
      pads[index] = makePad(index, id);
      for (const button of held) Object.assign(pads[index].buttons[button], { pressed: true, value: 1 });
      fire('gamepadconnected', snapshot(pads[index]));
    },
    disconnect(index = 0) {
      const gone = pad(index);
      pads[index] = null;
      fire('gamepaddisconnected', { ...snapshot(gone), connected: false });
    },
    hold(button, held = true, index = 0) {
      const target = pad(index).buttons[button];
      target.pressed = held;
      target.value = held ? 1 : 0;
      pad(index).timestamp = performance.now();
    },
    axis(axis, value, index = 0) {
      pad(index).axes[axis] = value;
      pad(index).timestamp = performance.now();
    },
    frames,
    // Presses and lets go, a few frames each (70 ms or so down), as a quick thumb does.
    async press(button, index = 0) {
      this.hold(button, true, index);
      await frames(4);
      this.hold(button, false, index);
      await frames(3);
    },
    async sequence(buttons) {
      for (const button of buttons) await this.press(typeof button === 'string' ? this.BUTTON[button] : button);
    },
    reads: () => reads,
    // Every control the page shows (enabled, with a box), and those of them
    // that the directions do not reach from the focused one.
    async walk() {
      const name = (element) =>
        element.classList.contains('custom-select-trigger')
          ? `▼${element.parentElement.querySelector('select').id}`
          : element.id || element.tagName;
      const shown = Array.from(document.querySelectorAll('button, input, textarea, select')).filter(
        (element) => !element.disabled && element.getClientRects().length > 0,
      );
      const start = document.activeElement;
      const seen = new Set([start]);
      const queue = [start];
      while (queue.length > 0) {
        const node = queue.shift();
        for (const direction of ['up', 'down', 'left', 'right']) {
          node.focus();
          await this.press(this.BUTTON[direction]);
          const reached = document.activeElement;
          if (!seen.has(reached)) {
            seen.add(reached);
            queue.push(reached);
          }
        }
      }
      return { shown: shown.map(name), missing: shown.filter((element) => !seen.has(element)).map(name) };
    },
  };
  return true;
}
