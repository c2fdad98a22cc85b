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
