// The real launcher in the pseudo-language (every text 40 % longer, accented),
// chosen from the locale environment: at its default and its minimum window
// size no text is cut or runs out of its box, no two controls overlap and the
// header stays one line, on every tab and in the update dialog. The check is
// the page test's (ui/tests/layout_check.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { eventually, withLauncher } from './launcher_harness.mjs';
import {
  DEFAULT_SIZE,
  INTENTIONAL_CUTS,
  MINIMUM_SIZE,
  TABS,
  layoutProblems,
  measureLayout,
} from '../../ui/tests/layout_check.mjs';

const MAIN_WINDOW = 'Velmoria Zozizo - Launcher';
const twoFrames = 'new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))';

async function resizeTo(launcher, { width, height }) {
  execFileSync('xdotool', ['search', '--sync', '--name', MAIN_WINDOW, 'windowsize', String(width), String(height)]);
  await eventually(
    async () => JSON.stringify(await launcher.evaluate('[window.innerWidth, window.innerHeight]')) ===
      JSON.stringify([width, height]),
    `the page at ${width} x ${height}`,
  );
}

const measure = async (launcher) => {
  await launcher.evaluate(twoFrames);
  return launcher.evaluate(`(${measureLayout})(${JSON.stringify({ cuts: INTENTIONAL_CUTS })})`);
};

test('under LANGUAGE=qps_PLOC every tab and the update dialog hold at the default and the minimum size', async () => {
  await withLauncher({ env: { LANGUAGE: 'qps_PLOC' } }, async (launcher) => {
    assert.equal(await launcher.evaluate('document.documentElement.lang'), 'qps-ploc');
    // The page shows the pseudo-language, not English, or the check checks nothing.
    assert.match(await launcher.evaluate("document.querySelector('#tabBtnSettings span').textContent"), /^\[.*\]$/);
    // A running build's Cancel button is the longest the progress row gets.
    await launcher.evaluate("document.getElementById('btnCancelBuild').hidden = false");
    const found = {};
    for (const size of [DEFAULT_SIZE, MINIMUM_SIZE]) {
      await resizeTo(launcher, size);
      const note = (where, result) => {
        const wrong = layoutProblems(result);
        if (Object.keys(wrong).length) found[`${size.width} x ${size.height} ${where}`] = wrong;
      };
      for (const tab of TABS) {
        await launcher.evaluate(`document.querySelector('${tab.button}').click()`);
        note(tab.name, await measure(launcher));
      }
      // The dialog as it offers an update, then as it downloads.
      await launcher.evaluate(`(() => {
        document.getElementById('updateModalVersion').textContent = 'v9.9.9';
        document.getElementById('updateModal').hidden = false;
      })()`);
      note('update dialog', await measure(launcher));
      await launcher.evaluate(`(() => {
        document.getElementById('updateProgressContainer').hidden = false;
        document.getElementById('updateModalActions').hidden = true;
      })()`);
      note('update dialog downloading', await measure(launcher));
      await launcher.evaluate(`(() => {
        document.getElementById('updateProgressContainer').hidden = true;
        document.getElementById('updateModalActions').hidden = false;
        document.getElementById('updateModal').hidden = true;
      })()`);
    }
    assert.deepEqual(found, {});
  });
});
