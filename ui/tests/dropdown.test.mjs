// The page's own drop-down: trigger text, placement, and when a list closes.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnvironment } from './page_harness.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const withPage = (options, body) => env.withPage(options, body);

const trigger = (id) => `.custom-select:has(#${id}) .custom-select-trigger`;
const lists = (session) => session.page.locator('.custom-select-list');

// Brings the trigger into view first and lets the scroll event pass: a scroll
// closes an open list, and the automation's own scrolling must not count.
async function open(session, id) {
  await session.page.locator(trigger(id)).scrollIntoViewIfNeeded();
  await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await session.page.click(trigger(id));
}

// The open list's box and the trigger's, in CSS pixels of the viewport.
function geometry(session, id) {
  return session.page.evaluate((selectId) => {
    const list = document.querySelector('.custom-select-list');
    const triggerBox = document.getElementById(selectId).parentElement.querySelector('.custom-select-trigger').getBoundingClientRect();
    const box = list.getBoundingClientRect();
    return {
      list: { top: box.top, bottom: box.bottom, left: box.left, width: box.width, height: box.height },
      trigger: { top: triggerBox.top, bottom: triggerBox.bottom, left: triggerBox.left, width: triggerBox.width },
      scrollable: list.scrollHeight > list.clientHeight,
      innerHeight: window.innerHeight,
      entries: Array.from(list.children, (entry) => ({ text: entry.textContent, selected: entry.classList.contains('selected') })),
    };
  }, id);
}

describe('placement', () => {
  test('with room below, the list opens downward under the trigger, as wide as it', async () => {
    await withPage({}, async (session) => {
      await open(session, 'windowSize');
      const g = await geometry(session, 'windowSize');
      assert.equal(g.list.top, g.trigger.bottom + 2);
      assert.equal(g.list.left, g.trigger.left);
      assert.equal(g.list.width, g.trigger.width);
      assert.deepEqual(g.entries, [
        { text: '1280x720 (720p - Native)', selected: true },
        { text: '1920x1080 (1080p)', selected: false },
        { text: '2560x1440 (1440p)', selected: false },
        { text: '3840x2160 (4K)', selected: false },
      ]);
    });
  });

  test('near the bottom of the window with more room above, the list opens upward', async () => {
    await withPage({ viewport: { width: 840, height: 420 } }, async (session) => {
      await open(session, 'cutsceneSpeed');
      const g = await geometry(session, 'cutsceneSpeed');
      const roomBelow = g.innerHeight - g.trigger.bottom - 6;
      assert.ok(roomBelow < g.list.height, `too little room below (${roomBelow}) for the list (${g.list.height})`);
      assert.equal(g.list.bottom, g.trigger.top - 2, 'the bottom edge sits 2 px above the trigger');
      assert.equal(g.entries.length, 4, 'the whole list fits above');
    });
  });

  test('a long list never grows beyond 220 px and scrolls; its own scrolling keeps it open', async () => {
    await withPage({ viewport: { width: 840, height: 540 } }, async (session) => {
      await open(session, 'language');
      const g = await geometry(session, 'language');
      assert.equal(g.entries.length, 8);
      assert.ok(g.list.height <= 220, `height ${g.list.height}`);
      assert.ok(g.scrollable);
      await session.page.locator('.custom-select-list').hover();
      await session.page.mouse.wheel(0, 80);
      await session.page.waitForFunction(() => document.querySelector('.custom-select-list').scrollTop > 0);
      assert.equal(await lists(session).count(), 1);
    });
  });

  test('with little room on both sides the list keeps to the larger side and shrinks to fit', async () => {
    await withPage({ viewport: { width: 840, height: 300 } }, async (session) => {
      await open(session, 'windowSize');
      const g = await geometry(session, 'windowSize');
      const roomBelow = g.innerHeight - g.trigger.bottom - 6;
      const roomAbove = g.trigger.top - 6;
      if (roomAbove > roomBelow) assert.equal(g.list.bottom, g.trigger.top - 2);
      else assert.equal(g.list.top, g.trigger.bottom + 2);
      assert.ok(g.list.height <= Math.max(roomAbove, roomBelow) + 0.5);
    });
  });
});

describe('opening and closing', { concurrency: 4 }, () => {
  test('one list at a time: opening another closes the first; the trigger toggles its own', async () => {
    await withPage({}, async (session) => {
      await open(session, 'windowSize');
      await open(session, 'fullscreen');
      assert.equal(await lists(session).count(), 1);
      assert.equal(await lists(session).getAttribute('data-for'), 'fullscreen');
      await open(session, 'fullscreen');
      assert.equal(await lists(session).count(), 0);
    });
  });

  // What happens while a list is open; `closes` says whether it must close.
  const rules = [
    { what: 'a press on empty space', closes: true, act: (s) => s.page.mouse.click(500, 600) },
    { what: 'a press on a label', closes: true, act: (s) => s.page.getByText('Internal Render Scale').click() },
    { what: 'a press on a button (a tab)', closes: false, act: (s) => s.page.dispatchEvent('#tabBtnFixes', 'mousedown') },
    { what: 'switching to another tab', closes: true, act: (s) => s.page.click('#tabBtnFixes') },
    { what: 'a click on the tab already shown', closes: false, act: (s) => s.page.click('#tabBtnSettings') },
    { what: 'a press inside the list but not on an entry', closes: false, act: (s) => s.page.dispatchEvent('.custom-select-list', 'mousedown') },
    { what: 'scrolling the content area', closes: true, act: (s) => s.page.evaluate(() => { const c = document.getElementById('content'); c.scrollTop = 40; }) },
    { what: 'a window resize', closes: true, act: (s) => s.page.setViewportSize({ width: 900, height: 600 }) },
    { what: 'the window losing focus', closes: true, act: (s) => s.page.evaluate(() => window.dispatchEvent(new Event('blur'))) },
    { what: 'Escape with the trigger focused', closes: true, act: (s) => s.page.keyboard.press('Escape') },
  ];
  for (const { what, closes, act } of rules) {
    test(`${what} ${closes ? 'closes' : 'keeps'} the open list`, async () => {
      await withPage({ viewport: { width: 840, height: 540 } }, async (session) => {
        await open(session, 'renderScale');
        assert.equal(await lists(session).count(), 1);
        await act(session);
        await session.page.waitForTimeout(50);
        assert.equal(await lists(session).count(), closes ? 0 : 1);
      });
    });
  }

  test('choosing an entry updates the trigger and fires one bubbling change; the keyboard opens the list', async () => {
    await withPage({}, async (session) => {
      await session.page.evaluate(() => {
        window.__changes = [];
        document.addEventListener('change', (event) => window.__changes.push(event.target.id));
      });
      await session.page.focus(trigger('upscaler'));
      await session.page.keyboard.press('Enter');
      assert.equal(await lists(session).count(), 1);
      await session.page.locator('.custom-select-option', { hasText: 'AMD FSR' }).click();
      assert.equal(await session.text(`${trigger('upscaler')} .custom-select-text`), 'AMD FSR');
      assert.equal(await session.page.evaluate(() => document.getElementById('upscaler').value), 'fsr');
      assert.deepEqual(await session.page.evaluate(() => window.__changes), ['upscaler']);
      await open(session, 'upscaler');
      assert.deepEqual((await geometry(session, 'upscaler')).entries.map((e) => e.selected), [false, true, false]);
    });
  });

  test('a trigger click is not logged as a click; other clicks are', async () => {
    await withPage({}, async (session) => {
      await open(session, 'windowSize');
      await session.page.mouse.click(500, 600);
      const clicks = (await session.logLines()).filter((line) => line.startsWith('User Click'));
      assert.equal(clicks.length, 1);
      assert.match(clicks[0], /^User Click at \(500, 600\) on <\w+> id='\w*'$/);
    });
  });

  test('the enhancement runs once per select and keeps the select as the holder of the value', async () => {
    await withPage({}, async (session) => {
      const shape = await session.page.evaluate(() => ({
        triggers: document.querySelectorAll('.custom-select-trigger').length,
        selects: document.querySelectorAll('select').length,
        marked: document.querySelectorAll('select[data-custom-select="1"]').length,
        hidden: Array.from(document.querySelectorAll('select')).every((s) => getComputedStyle(s).display === 'none'),
      }));
      assert.deepEqual(shape, { triggers: 11, selects: 11, marked: 11, hidden: true });
    });
  });
});

// The keyboard on a focused trigger. Keys are pressed in order ('wait' lets the
// type-ahead forget what was typed); the state after the last key is compared.
describe('keyboard', { concurrency: 4 }, () => {
  // Cutscene speed shows "4x Fast-Forward" as loaded.
  const SPEEDS = ['1x (Normal Speed)', '2x Speed', '4x Fast-Forward', '8x Hyper Speed'];
  const opened = (active) => ({ open: true, active, value: '4', changes: 0, focus: 'trigger' });
  const closed = (value, changes, focus = 'trigger') => ({ open: false, active: null, value, changes, focus });
  const cases = [
    { keys: ['Enter'], expect: opened(SPEEDS[2]) },
    { keys: [' '], expect: opened(SPEEDS[2]) },
    { keys: ['ArrowDown'], expect: opened(SPEEDS[2]) },
    { keys: ['ArrowUp'], expect: opened(SPEEDS[2]) },
    { keys: ['Home'], expect: opened(SPEEDS[0]) },
    { keys: ['End'], expect: opened(SPEEDS[3]) },
    { keys: ['Enter', 'ArrowDown'], expect: opened(SPEEDS[3]) },
    { keys: ['Enter', 'ArrowDown', 'ArrowDown'], expect: opened(SPEEDS[3]) },
    { keys: ['Enter', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp'], expect: opened(SPEEDS[0]) },
    { keys: ['Enter', 'Home', 'ArrowDown'], expect: opened(SPEEDS[1]) },
    { keys: ['Enter', 'End', 'ArrowUp'], expect: opened(SPEEDS[2]) },
    { keys: ['Enter', 'PageUp'], expect: opened(SPEEDS[0]) },
    { keys: ['Enter', 'ArrowUp', 'Enter'], expect: { ...closed('2', 1), shown: SPEEDS[1] } },
    { keys: ['Enter', 'ArrowUp', ' '], expect: { ...closed('2', 1), shown: SPEEDS[1] } },
    { keys: ['Enter', 'ArrowDown', 'Alt+ArrowUp'], expect: { ...closed('8', 1), shown: SPEEDS[3] } },
    { keys: ['Enter', 'Enter'], expect: { ...closed('4', 0), shown: SPEEDS[2] } },
    { keys: ['Enter', 'ArrowDown', 'Escape'], expect: { ...closed('4', 0), shown: SPEEDS[2] } },
    { keys: ['Escape'], expect: closed('4', 0) },
    { keys: ['Enter', 'ArrowDown', 'Tab'], expect: { ...closed('8', 1, 'mouseSensitivity'), shown: SPEEDS[3] } },
    { keys: ['Tab'], expect: closed('4', 0, 'mouseSensitivity') },
    { keys: ['Enter', 'ArrowUp', 'Shift+Tab'], expect: { ...closed('2', 1, 'language'), shown: SPEEDS[1] } },
    { keys: ['8'], expect: opened(SPEEDS[3]) },
    { keys: ['1', 'Enter'], expect: { ...closed('1', 1), shown: SPEEDS[0] } },
    { keys: ['Enter', '9'], expect: opened(SPEEDS[2]) },
  ].map((c) => ({ id: 'cutsceneSpeed', ...c }));

  // Type-ahead by first letters, case ignored; a list taller than its box
  // scrolls to keep the highlighted entry in view.
  cases.push(
    { id: 'language', keys: ['Enter', 'k'], expect: { open: true, active: 'Korean (한국어)', value: 'English', changes: 0, focus: 'trigger' } },
    { id: 'language', keys: ['J'], expect: { open: true, active: 'Japanese (日本語)', value: 'English', changes: 0, focus: 'trigger' } },
    { id: 'language', keys: ['Enter', 'End'], expect: { open: true, active: 'Portuguese (Português)', value: 'English', changes: 0, focus: 'trigger' } },
    { id: 'language', keys: ['Enter', 'End', 'Home'], expect: { open: true, active: 'English (US)', value: 'English', changes: 0, focus: 'trigger' } },
    { id: 'language', keys: ['Enter', 'PageDown'], expect: { open: true, active: 'Portuguese (Português)', value: 'English', changes: 0, focus: 'trigger' } },
    { id: 'language', keys: ['Enter', 'e'], expect: { open: true, active: 'English (US)', value: 'English', changes: 0, focus: 'trigger' } },
    { id: 'language', keys: ['Enter', 'g', 'Enter'], expect: { open: false, active: null, value: 'German', changes: 1, focus: 'trigger', shown: 'German (Deutsch)' } },
    { id: 'renderingPath', keys: ['Enter', 'd'], expect: { open: true, active: 'D3D12 (Native RTV)', value: 'Vulkan', changes: 0, focus: 'trigger' } },
    { id: 'renderingPath', keys: ['Enter', 'd', 'd'], expect: { open: true, active: 'D3D12 (ROV Interlock)', value: 'Vulkan', changes: 0, focus: 'trigger' } },
    { id: 'renderingPath', keys: ['Enter', 'd', 'd', 'd', 'd'], expect: { open: true, active: 'D3D12 (Native RTV)', value: 'Vulkan', changes: 0, focus: 'trigger' } },
    { id: 'renderingPath', keys: ['Enter', ...'d3d12 (rt'], expect: { open: true, active: 'D3D12 (RTV Direct)', value: 'Vulkan', changes: 0, focus: 'trigger' } },
    { id: 'renderingPath', keys: ['Enter', ...'D3D12 (R', 'Enter'], expect: { open: false, active: null, value: 'ROV', changes: 1, focus: 'trigger', shown: 'D3D12 (ROV Interlock)' } },
    { id: 'renderingPath', keys: ['Enter', 'd', 'wait', 'v'], expect: { open: true, active: 'Vulkan (FBO - Recommended)', value: 'Vulkan', changes: 0, focus: 'trigger' } },
  );

  for (const { id, keys, expect } of cases) {
    test(`${id}: ${keys.map((k) => (k === ' ' ? 'Space' : k)).join(' ')}`, async () => {
      await withPage({ viewport: { width: 840, height: 540 } }, async (session) => {
        await session.page.evaluate(() => {
          window.__changes = 0;
          document.addEventListener('change', () => (window.__changes += 1));
        });
        await session.page.locator(trigger(id)).scrollIntoViewIfNeeded();
        await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        await session.page.focus(trigger(id));
        for (const key of keys) {
          if (key === 'wait') await session.page.waitForTimeout(700);
          else await session.page.keyboard.press(key === ' ' ? 'Space' : key);
        }
        const state = await session.page.evaluate((selectId) => {
          const select = document.getElementById(selectId);
          const own = select.parentElement.querySelector('.custom-select-trigger');
          const list = document.querySelector('.custom-select-list');
          const active = list?.querySelector('.custom-select-option.active') ?? null;
          const focused = document.activeElement;
          const focusedSelect = focused.closest('.custom-select')?.querySelector('select');
          const view = {
            open: list !== null && list.dataset.for === selectId,
            active: active?.textContent ?? null,
            value: select.value,
            changes: window.__changes,
            focus: focused === own ? 'trigger' : focusedSelect?.id ?? (focused.id || focused.tagName),
            expanded: own.getAttribute('aria-expanded'),
            shown: own.querySelector('.custom-select-text').textContent,
          };
          if (active) {
            const box = list.getBoundingClientRect();
            const entry = active.getBoundingClientRect();
            view.inView = entry.top >= box.top - 0.5 && entry.bottom <= box.bottom + 0.5;
            view.descendant = own.getAttribute('aria-activedescendant') === active.id;
            view.highlighted = list.querySelectorAll('.active').length;
          }
          return view;
        }, id);
        const want = { ...expect, expanded: String(expect.open) };
        if (!('shown' in expect)) delete state.shown;
        if (expect.open) Object.assign(want, { inView: true, descendant: true, highlighted: 1 });
        assert.deepEqual(state, want);
      });
    });
  }

  test('a list opened from the keyboard while another is open replaces it', async () => {
    await withPage({}, async (session) => {
      await open(session, 'windowSize');
      await session.page.evaluate(() => document.getElementById('fullscreen').parentElement.querySelector('.custom-select-trigger').focus());
      await session.page.keyboard.press('Enter');
      assert.equal(await lists(session).count(), 1);
      assert.equal(await lists(session).getAttribute('data-for'), 'fullscreen');
      assert.equal(await session.page.locator(trigger('windowSize')).getAttribute('aria-expanded'), 'false');
    });
  });

  test('keys that move the highlight do not scroll the page, so the list stays open', async () => {
    await withPage({ viewport: { width: 840, height: 420 } }, async (session) => {
      await session.page.locator(trigger('cutsceneSpeed')).scrollIntoViewIfNeeded();
      await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await session.page.focus(trigger('cutsceneSpeed'));
      const before = await session.page.evaluate(() => document.getElementById('content').scrollTop);
      for (const key of ['ArrowDown', 'ArrowDown', 'End', 'PageDown', 'Home', 'Space', 'ArrowUp']) await session.page.keyboard.press(key);
      await session.page.waitForTimeout(50);
      assert.equal(await lists(session).count(), 1);
      assert.equal(await session.page.evaluate(() => document.getElementById('content').scrollTop), before);
    });
  });

  test('keys pressed in a drop-down are still logged, one line each', async () => {
    await withPage({}, async (session) => {
      await session.page.focus(trigger('windowSize'));
      for (const key of ['Enter', 'ArrowDown', 'Enter']) await session.page.keyboard.press(key);
      const keys = (await session.logLines()).filter((line) => line.startsWith('JS KeyDown'));
      assert.deepEqual(keys.map((line) => line.match(/key='(\w+)'/)[1]), ['Enter', 'ArrowDown', 'Enter']);
    });
  });

  test('the pointer moves the highlight with it, and a press still chooses the entry under it', async () => {
    await withPage({}, async (session) => {
      await session.page.focus(trigger('upscaler'));
      await session.page.keyboard.press('Enter');
      await session.page.locator('.custom-select-option', { hasText: 'AMD CAS' }).hover();
      assert.deepEqual(await session.page.locator('.custom-select-option.active').allTextContents(), ['AMD CAS']);
      await session.page.keyboard.press('ArrowUp');
      assert.deepEqual(await session.page.locator('.custom-select-option.active').allTextContents(), ['AMD FSR']);
      await session.page.locator('.custom-select-option', { hasText: 'AMD CAS' }).click();
      assert.equal(await session.page.evaluate(() => document.getElementById('upscaler').value), 'cas');
    });
  });
});

describe('accessible names and roles', () => {
  const LABELS = {
    windowSize: 'Window Size',
    fullscreen: 'Display Mode',
    renderScale: 'Internal Render Scale',
    frameRateMode: 'Frame Rate Limit',
    renderingPath: 'Render Path',
    upscaler: 'Upscaler',
    postEffect: 'Anti-Aliasing',
    inputMode: 'Input Device',
    language: 'Game Language',
    cutsceneSpeed: 'Cutscene Speed',
    fovScale: 'FOV Multiplier',
  };

  test('every trigger is a combobox named by its label; the open list is a listbox of options', async () => {
    await withPage({}, async (session) => {
      // Only what is shown counts: the hidden select elements stay out of it.
      for (const [id, name] of Object.entries(LABELS)) {
        await session.page.click(id === 'fovScale' ? '#tabBtnFixes' : '#tabBtnSettings');
        const combobox = session.page.getByRole('combobox', { name, exact: true });
        assert.equal(await combobox.count(), 1, name);
        assert.equal(await combobox.evaluate((element) => element.parentElement.querySelector('select').id), id);
        assert.equal(await combobox.getAttribute('aria-expanded'), 'false', name);
      }
      await session.page.click('#tabBtnSettings');
      await open(session, 'language');
      const combobox = session.page.getByRole('combobox', { name: 'Game Language', exact: true });
      assert.equal(await combobox.getAttribute('aria-expanded'), 'true');
      const listbox = session.page.getByRole('listbox', { name: 'Game Language', exact: true });
      assert.equal(await listbox.count(), 1);
      assert.equal(await combobox.getAttribute('aria-controls'), await listbox.getAttribute('id'));
      const options = listbox.getByRole('option');
      assert.equal(await options.count(), 8);
      assert.deepEqual(
        await listbox.getByRole('option', { selected: true }).allTextContents(),
        ['English (US)'],
        'the chosen entry is the selected option',
      );
      await session.page.keyboard.press('End');
      const activeId = await combobox.getAttribute('aria-activedescendant');
      assert.equal(await session.page.locator(`#${activeId}`).textContent(), 'Portuguese (Português)');
      await session.page.keyboard.press('Escape');
      assert.equal(await combobox.getAttribute('aria-expanded'), 'false');
      assert.equal(await combobox.getAttribute('aria-activedescendant'), null);
    });
  });
});
