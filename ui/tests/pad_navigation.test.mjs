// What a gamepad's state means, as plain functions: the next control in a
// direction, repeats of a held direction, the sticks' dead zones, several pads
// at once, and the hints. Compiled from the TypeScript source and imported
// without a browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const compiled = await build({
  entryPoints: [fileURLToPath(new URL('../src/pad-navigation.ts', import.meta.url))],
  bundle: true,
  format: 'esm',
  write: false,
  logLevel: 'warning',
});
const nav = await import(`data:text/javascript;base64,${Buffer.from(compiled.outputFiles[0].text).toString('base64')}`);
const { nearestInDirection, stepRepeat, NOT_HELD, REPEAT_DELAY_MS, REPEAT_INTERVAL_MS, stickDirection, scrollSpeed } = nav;

const box = (left, top, width, height) => ({ left, top, right: left + width, bottom: top + height });

// Layouts as named boxes; each case: from, direction, expected name (null: none).
const LAYOUTS = {
  'a 2 x 2 grid': {
    boxes: { a: box(0, 0, 100, 30), b: box(120, 0, 100, 30), c: box(0, 50, 100, 30), d: box(120, 50, 100, 30) },
    moves: [
      ['a', 'right', 'b'], ['a', 'down', 'c'], ['a', 'left', null], ['a', 'up', null],
      ['d', 'up', 'b'], ['d', 'left', 'c'], ['d', 'right', null], ['d', 'down', null],
    ],
  },
  // Two drop-downs above three (the Display card): the one below whose centre is nearest.
  'a row of two above a row of three': {
    boxes: {
      left2: box(0, 0, 145, 30), right2: box(155, 0, 145, 30),
      a3: box(0, 50, 93, 30), b3: box(103, 50, 94, 30), c3: box(207, 50, 93, 30),
    },
    moves: [
      ['right2', 'down', 'c3'], ['left2', 'down', 'a3'], ['b3', 'up', 'left2'], ['c3', 'up', 'right2'],
      ['a3', 'right', 'b3'], ['b3', 'right', 'c3'],
    ],
  },
  // Two columns of cards whose rows do not line up: across goes to the row at the same height.
  'two columns with rows of other heights': {
    boxes: {
      l1: box(0, 0, 200, 30), l2: box(0, 40, 200, 30), l3: box(0, 80, 200, 30), l4: box(0, 120, 200, 30),
      r1: box(220, 0, 200, 50), r2: box(220, 70, 200, 50), r3: box(220, 140, 200, 20),
    },
    moves: [
      ['l1', 'right', 'r1'], ['l2', 'right', 'r1'], ['l3', 'right', 'r2'], ['l4', 'right', 'r3'],
      ['r2', 'left', 'l3'], ['r3', 'left', 'l4'], ['r1', 'down', 'r2'], ['l4', 'down', null], ['l4', 'right', 'r3'],
    ],
  },
  // The control straight ahead wins over a nearer one far off to the side.
  'straight ahead before near aside': {
    boxes: { from: box(0, 0, 100, 30), below: box(0, 200, 100, 30), aside: box(400, 40, 100, 30) },
    moves: [['from', 'down', 'below'], ['from', 'right', 'aside'], ['aside', 'left', 'from']],
  },
  // A box that reaches back past the start of the way is beside it, not ahead.
  'overlapping along the direction': {
    boxes: { tall: box(0, 0, 100, 120), short: box(110, 90, 100, 60), touching: box(0, 119.5, 100, 20) },
    moves: [['tall', 'down', 'touching'], ['short', 'up', null], ['tall', 'right', 'short'], ['short', 'left', 'touching']],
  },
  // The header above the tab bar above the content; the footer's wide button below.
  'header, tabs, content, footer': {
    boxes: {
      update: box(200, 20, 120, 24), close: box(940, 18, 28, 28),
      tab1: box(24, 70, 90, 32), tab2: box(122, 70, 120, 32),
      first: box(32, 140, 200, 30), far: box(700, 140, 200, 30),
      launch: box(200, 660, 384, 36),
    },
    moves: [
      ['tab1', 'up', 'update'], ['tab2', 'up', 'update'], ['tab1', 'down', 'first'], ['update', 'down', 'tab2'],
      ['close', 'down', 'far'], ['first', 'down', 'launch'], ['launch', 'up', 'first'], ['update', 'right', 'close'],
    ],
  },
};

describe('the nearest control in a direction', () => {
  for (const [name, { boxes, moves }] of Object.entries(LAYOUTS)) {
    test(name, () => {
      const names = Object.keys(boxes);
      const list = Object.values(boxes);
      for (const [from, direction, expected] of moves) {
        const found = nearestInDirection(boxes[from], list, direction);
        assert.equal(found < 0 ? null : names[found], expected, `${from} ${direction}`);
      }
    });
  }

  test('equal candidates go to the earlier one; a box not in the list is a start like any other', () => {
    const list = [box(0, 100, 50, 20), box(100, 100, 50, 20)];
    assert.equal(nearestInDirection(box(50, 0, 50, 20), list, 'down'), 0);
    assert.equal(nearestInDirection(box(0, 0, 10, 10), [], 'down'), -1);
  });
});

describe('a held direction repeats', () => {
  // Frames as [time, held]; `fires` lists the frames' times that act.
  const run = (frames) => {
    let state = NOT_HELD;
    const fired = [];
    for (const [now, held] of frames) {
      const step = stepRepeat(state, held, now);
      state = step.state;
      if (step.fire) fired.push([now, step.fire]);
    }
    return fired;
  };
  const frames = (from, to, every, held) => {
    const list = [];
    for (let now = from; now <= to; now += every) list.push([now, held]);
    return list;
  };

  test('at once, after the first delay, then at a steady rate', () => {
    const fired = run(frames(0, 1000, 10, 'down')).map(([now]) => now);
    const expected = [0];
    for (let at = REPEAT_DELAY_MS; at <= 1000; at += REPEAT_INTERVAL_MS) expected.push(at);
    assert.deepEqual(fired, expected);
  });

  test('the rate holds over frames that do not fall on the beat', () => {
    const list = frames(0, 2000, 16.7, 'right');
    const fired = run(list).map(([now]) => now);
    const gaps = fired.slice(2).map((now, i) => now - fired[i + 1]);
    const last = list.at(-1)[0];
    assert.equal(fired.length, 2 + Math.floor((last - REPEAT_DELAY_MS) / REPEAT_INTERVAL_MS));
    for (const gap of gaps) assert.ok(gap > 80 && gap < 120, `gap ${gap}`);
  });

  const cases = [
    {
      what: 'a late frame acts once and the rate goes on from it, without a burst',
      frames: [[0, 'up'], [400, 'up'], [850, 'up'], [860, 'up'], [900, 'up'], [950, 'up']],
      fires: [0, 400, 850, 950],
    },
    {
      what: 'a release and a new press act at once, with a new first delay',
      frames: [[0, 'up'], [100, null], [150, 'up'], [400, 'up'], [550, 'up']],
      fires: [0, 150, 550],
    },
    {
      what: 'another direction acts at once',
      frames: [[0, 'up'], [50, 'left'], [300, 'left'], [450, 'left']],
      fires: [0, 50, 450],
    },
    { what: 'nothing held does nothing', frames: [[0, null], [500, null]], fires: [] },
  ];
  for (const { what, frames: list, fires } of cases) {
    test(what, () => assert.deepEqual(run(list).map(([now]) => now), fires));
  }
});

describe('the sticks', () => {
  test('the left stick: a round dead zone, then the larger axis', () => {
    for (const [x, y, expected] of [
      [0, 0, null],
      [0.3, 0.3, null],         // 0.42 from the centre
      [0.49, 0, null],
      [0.5, 0, 'right'],
      [-0.6, 0.1, 'left'],
      [0.1, -0.7, 'up'],
      [0, 1, 'down'],
      [0.4, 0.4, 'down'],       // a slant at the rim: the vertical wins ties
      [Number.NaN, 0.9, 'down'],
    ]) {
      assert.equal(stickDirection(x, y), expected, `(${x}, ${y})`);
    }
  });

  test('a held direction stays until the stick falls back, and gives way only to a much larger push', () => {
    for (const [x, y, previous, expected] of [
      [0.4, 0, 'right', 'right'],   // inside the dead zone, above the release mark
      [0.3, 0, 'right', null],
      [0.45, 0.7, 'right', 'right'], // a slant: stays
      [0.36, 0.9, 'right', 'down'],  // down pushed more than twice as far
      [-0.8, 0, 'right', 'left'],
      [0.4, 0, 'left', null],        // pushed the other way, inside the dead zone
    ]) {
      assert.equal(stickDirection(x, y, previous), expected, `(${x}, ${y}) after ${previous}`);
    }
  });

  test('the right stick scrolls beyond its dead zone, slowly at first', () => {
    const max = nav.SCROLL_MAX_PX_PER_S;
    for (const [axis, expected] of [
      [0, 0], [0.15, 0], [-0.2, 0], [0.6, 0.25 * max], [-0.6, -0.25 * max], [1, max], [-1.7, -max], [Number.NaN, 0],
    ]) {
      assert.ok(Math.abs(scrollSpeed(axis) - expected) < 1e-9, `${axis}: ${scrollSpeed(axis)}`);
    }
    assert.ok(scrollSpeed(0.3) > 0 && scrollSpeed(0.3) < scrollSpeed(0.4));
  });
});

describe('the pads together', () => {
  const pad = ({ pressed = [], values = {}, axes = [0, 0, 0, 0], connected = true } = {}) => ({
    connected,
    axes,
    buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: pressed.includes(i), value: values[i] ?? (pressed.includes(i) ? 1 : 0) })),
  });

  test('a button pressed on any pad counts; each axis follows the pad that pushes it furthest', () => {
    const state = nav.combinePads([
      pad({ pressed: [0], axes: [0.2, -0.9, 0, 0.1] }),
      null,
      pad({ pressed: [5], values: { 7: 0.8 }, axes: [-0.6, 0.3, 0, -0.4] }),
      pad({ pressed: [1], axes: [1, 1, 1, 1], connected: false }),
    ]);
    assert.deepEqual(state.buttons.flatMap((on, i) => (on ? [i] : [])), [0, 5, 7], 'an analogue trigger past half way counts');
    assert.deepEqual(state.axes, [-0.6, -0.9, 0, -0.4]);
  });

  test('the D-pad before the left stick; a stick within its dead zone is no input', () => {
    const held = (state) => nav.heldDirection(nav.combinePads([state]), null);
    assert.equal(held(pad({ pressed: [nav.BUTTON.left], axes: [0, 1, 0, 0] })), 'left');
    assert.equal(held(pad({ axes: [0, 1, 0, 0] })), 'down');
    assert.equal(held(pad({ axes: [0.2, 0.1, 0, 0] })), null);
    assert.equal(nav.padActive(nav.combinePads([pad({ axes: [0.2, 0.1, 0.15, -0.1] })])), false, 'a resting stick drifts a little');
    assert.equal(nav.padActive(nav.combinePads([pad({ axes: [0, 0, 0, 0.5] })])), true);
    assert.equal(nav.padActive(nav.combinePads([pad({ pressed: [9] })])), true);
  });
});

describe('hints', () => {
  const base = { focus: 'none', listOpen: false, dialogOpen: false, launchEnabled: true, gameReady: true };
  const shown = (context) => nav.hintsFor({ ...base, ...context }).map((hint) => `${hint.button} ${hint.label}`);
  for (const [context, expected] of [
    [{}, ['LB RB Switch tab', 'START Launch', 'RS Scroll']],
    [{ focus: 'button', launchEnabled: false }, ['A Press', 'LB RB Switch tab', 'RS Scroll']],
    [{ focus: 'button', gameReady: false }, ['A Press', 'LB RB Switch tab', 'START Set up game', 'RS Scroll']],
    [{ focus: 'dropdown' }, ['A Open', 'LB RB Switch tab', 'START Launch', 'RS Scroll']],
    [{ focus: 'checkbox' }, ['A Toggle', 'LB RB Switch tab', 'START Launch', 'RS Scroll']],
    [{ focus: 'slider' }, ['◀ ▶ Adjust', 'LB RB Switch tab', 'START Launch', 'RS Scroll']],
    [{ focus: 'dropdown', listOpen: true }, ['A Choose', 'B Close']],
    [{ focus: 'button', dialogOpen: true }, ['A Press', 'B Close', 'RS Scroll']],
  ]) {
    test(JSON.stringify(context), () => assert.deepEqual(shown(context), expected));
  }
});
