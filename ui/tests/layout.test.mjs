// The page at the window's minimum size (840 x 540): every tab fits its width,
// the header's groups do not run into each other, and the footer stays in view.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnvironment } from './page_harness.mjs';
import { fontStacks } from './layout_check.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

function overflow() {
  const content = document.getElementById('content');
  const header = document.getElementById('appHeader');
  const left = header.querySelector('.header-left').getBoundingClientRect();
  const right = header.querySelector('.header-right').getBoundingClientRect();
  const footer = document.getElementById('btnLaunch').getBoundingClientRect();
  // Elements whose own box pokes out of the content area sideways.
  const box = content.getBoundingClientRect();
  const outside = Array.from(content.querySelectorAll('*'))
    .filter((e) => e.getClientRects().length > 0)
    .filter((e) => {
      const r = e.getBoundingClientRect();
      return r.left < box.left - 0.5 || r.right > box.right + 0.5;
    })
    .map((e) => e.id || e.className || e.tagName);
  return {
    contentScrollsSideways: content.scrollWidth > content.clientWidth,
    bodyScrollsSideways: document.body.scrollWidth > document.body.clientWidth,
    headerGroupsOverlap: left.right > right.left,
    headerOutside: right.right > window.innerWidth,
    footerInView: footer.bottom <= window.innerHeight && footer.top >= 0,
    outside,
  };
}

const FITS = { contentScrollsSideways: false, bodyScrollsSideways: false, headerGroupsOverlap: false, headerOutside: false, footerInView: true, outside: [] };

test('at 840 x 540 every tab fits, in dev mode, with the longest header texts', async () => {
  const session = await env.open({ viewport: { width: 840, height: 540 }, answers: { is_dev_mode: { value: true } } });
  try {
    await session.page.evaluate(() => {
      document.getElementById('btnCheckUpdatesText').textContent = 'Updating (100%)...';
      document.getElementById('gameStatusBadgeText').textContent = 'Checking Status...';
      document.getElementById('setupWarningBanner').hidden = false;
    });
    for (const tab of ['#tabBtnSettings', '#tabBtnFixes', '#tabBtnBuild']) {
      await session.page.click(tab);
      assert.deepEqual(await session.page.evaluate(overflow), FITS, tab);
    }
    // A long path and long console lines wrap or cut inside their boxes.
    await session.page.evaluate(() => {
      document.getElementById('gameDataRoot').value = '/a/very/long/path/'.repeat(20);
      window.__fake.emit('build-log', 'x'.repeat(2000));
      window.__fake.emit('build-stage', { stage: 1, total: 2, description: 'y'.repeat(400) });
    });
    await session.page.waitForFunction(() => document.querySelectorAll('#buildConsole .console-line').length === 2);
    assert.deepEqual(await session.page.evaluate(overflow), FITS, 'long texts');
  } finally {
    await session.close();
  }
});

test('the update dialog fits the minimum window and keeps its buttons reachable with long notes', async () => {
  const session = await env.open({
    viewport: { width: 840, height: 540 },
    answers: { 'shell:updater.check': { value: { rid: 1, version: '9.9.9', body: 'line\n'.repeat(200) } } },
  });
  try {
    await session.page.click('#btnCheckUpdates');
    await session.page.waitForFunction(() => !document.getElementById('updateModal').hidden);
    const panel = await session.page.locator('.modal-panel').boundingBox();
    assert.ok(panel.y >= 0 && panel.y + panel.height <= 540, JSON.stringify(panel));
    assert.ok(panel.width <= 448);
    assert.ok(await session.page.locator('#btnUpdateNow').isVisible());
    assert.ok((await session.page.locator('#updateModalNotesContainer').boundingBox()).height <= 128);
  } finally {
    await session.close();
  }
});

// The Linux shell puts the Linux font stacks in force. They must resolve as
// the page's own stacks do on a machine without the families only macOS and
// Windows have: the same families, in the same order, less those.
test('the Linux font stacks are the page stacks less the macOS and Windows families', async () => {
  const session = await env.open({ viewport: { width: 980, height: 710 } });
  try {
    const stacks = await session.page.evaluate(fontStacks, {
      names: {
        sans: '--fontSans',
        sansLinux: '--fontSansLinux',
        mono: '--fontMono',
        monoLinux: '--fontMonoLinux',
      },
    });
    const elsewhere = new Set([
      '-apple-system',
      'BlinkMacSystemFont',
      'Segoe UI',
      'ui-monospace',
      'SFMono-Regular',
      'Menlo',
      'Monaco',
      'Consolas',
    ]);
    assert.deepEqual(stacks.sansLinux, stacks.sans.filter((family) => !elsewhere.has(family)));
    assert.deepEqual(stacks.monoLinux, stacks.mono.filter((family) => !elsewhere.has(family)));
    assert.ok(stacks.sansLinux.includes('Noto Sans CJK JP') && stacks.monoLinux.at(-1) === 'monospace');
  } finally {
    await session.close();
  }
});
