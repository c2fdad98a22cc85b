// The update button's looks, the update dialog and the download progress.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnvironment } from './page_harness.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const UPDATE = {
  rid: 7,
  currentVersion: '0.1.2',
  version: '0.1.3',
  date: '2026-10-01T12:00:00Z',
  body: 'Faster builds.\n<b>Not bold</b> & <i>not italic</i>\n  indented line',
  rawJson: { version: '0.1.3' },
};

// The page's timers run only when the test moves the clock.
const withPage = (options, body) => env.withPage({ clock: true, ...options }, body,
  (session) => session.page.clock.pauseAt(new Date(Date.now() + 60_000)));

async function button(session) {
  // Away from the button, so that its colour is not the hover colour.
  await session.page.mouse.move(600, 650);
  return session.page.evaluate(() => {
    const element = document.getElementById('btnCheckUpdates');
    const icon = document.getElementById('updateBtnIcon');
    return {
      state: element.dataset.state,
      text: document.getElementById('btnCheckUpdatesText').textContent,
      disabled: element.disabled,
      spinning: icon.classList.contains('spin'),
      icon: icon.querySelectorAll('path').length === 1 ? 'check' : 'arrows',
      colour: getComputedStyle(element).color,
    };
  });
}

function dialog(session) {
  return session.page.evaluate(() => {
    const shown = (id) => !document.getElementById(id).hidden;
    return {
      open: shown('updateModal'),
      version: document.getElementById('updateModalVersion').textContent,
      notes: shown('updateModalNotesContainer') ? document.getElementById('updateModalNotesContainer').textContent : null,
      notesMarkup: document.getElementById('updateModalNotesContainer').children.length,
      progress: shown('updateProgressContainer'),
      actions: shown('updateModalActions'),
    };
  });
}

// Lets the page settle its promise callbacks (the clock is paused, so no timer runs).
const settle = (session) => session.page.evaluate(() => new Promise((resolve) => queueMicrotask(resolve)));
const checkLogs = async (session) => (await session.logLines()).filter((line) => line.startsWith('checkForUpdates'));

describe('checking', { concurrency: 4 }, () => {
  test('no newer release: "Up to Date" with a check mark, back to the default after 4 s', async () => {
    await withPage({ answers: { 'shell:updater.check': { value: null } } }, async (session) => {
      await session.page.click('#btnCheckUpdates');
      await settle(session);
      assert.deepEqual(await button(session), { state: 'up-to-date', text: 'Up to Date', disabled: false, spinning: false, icon: 'check', colour: 'rgb(163, 204, 84)' });
      assert.deepEqual(await checkLogs(session), ['checkForUpdates: start (userClick=true)', 'checkForUpdates: up to date']);
      assert.deepEqual(await session.calls('shell:updater.check'), [{ cmd: 'shell:updater.check', args: {} }]);
      await session.page.clock.runFor(3999);
      assert.equal((await button(session)).state, 'up-to-date');
      await session.page.clock.runFor(2);
      assert.deepEqual(await button(session), { state: 'default', text: 'Check for Updates', disabled: false, spinning: false, icon: 'arrows', colour: 'rgb(203, 213, 225)' });
      assert.equal((await dialog(session)).open, false);
    });
  });

  test('while checking the button spins and is disabled; a second press makes no second check', async () => {
    await withPage({ answers: { 'shell:updater.check': { hold: true } } }, async (session) => {
      await session.page.click('#btnCheckUpdates');
      assert.deepEqual(await button(session), { state: 'checking', text: 'Checking...', disabled: true, spinning: true, icon: 'arrows', colour: 'rgb(148, 163, 184)' });
      await session.page.click('#btnCheckUpdates', { force: true });
      await session.page.evaluate(() => document.getElementById('btnCheckUpdates').dispatchEvent(new MouseEvent('click', { bubbles: true })));
      assert.equal((await session.calls('shell:updater.check')).length, 1);
      await session.release('shell:updater.check', { value: null });
      await settle(session);
      assert.equal((await button(session)).state, 'up-to-date');
    });
  });

  // Failures whose words mean "no release to be had" read as up to date.
  const failures = [
    ['Could not fetch a valid release JSON from the remote', 'up-to-date', 'Up to Date'],
    ['HTTP 404', 'up-to-date', 'Up to Date'],
    ['release Not Found', 'up-to-date', 'Up to Date'],
    ['No Release published', 'up-to-date', 'Up to Date'],
    ['server answered STATUS CODE 500', 'up-to-date', 'Up to Date'],
    ['Network is unreachable', 'up-to-date', 'Up to Date'],
    ['The updater is not part of this build yet.', 'error', 'Check Failed'],
    ['The signature verification failed', 'error', 'Check Failed'],
    ['the platform `windows-x86_64` was not found in the response `platforms` object', 'up-to-date', 'Up to Date'],
  ];
  for (const [message, state, text] of failures) {
    test(`a check failing with "${message}" shows "${text}" and returns to the default after 4 s`, async () => {
      await withPage({ answers: { 'shell:updater.check': { error: message } } }, async (session) => {
        const warnings = [];
        session.page.on('console', (m) => warnings.push(m.text()));
        await session.page.click('#btnCheckUpdates');
        await settle(session);
        const shown = await button(session);
        assert.equal(shown.state, state);
        assert.equal(shown.text, text);
        assert.equal(shown.spinning, false);
        if (state === 'error') assert.equal(shown.colour, 'rgb(251, 113, 133)');
        assert.deepEqual(await checkLogs(session), ['checkForUpdates: start (userClick=true)', `checkForUpdates: error: ${message}`]);
        assert.ok(warnings.some((w) => w.startsWith('Update check response:')));
        assert.equal((await dialog(session)).open, false, 'a failed check never opens the dialog');
        await session.page.clock.runFor(4001);
        assert.equal((await button(session)).text, 'Check for Updates');
      });
    });
  }

  test('a press before the 4 s are over checks again, and the old reset does not cut into it', async () => {
    await withPage({ answers: { 'shell:updater.check': [{ error: 'boom' }, { hold: true }] } }, async (session) => {
      await session.page.click('#btnCheckUpdates');
      await settle(session);
      assert.equal((await button(session)).text, 'Check Failed');
      await session.page.clock.runFor(3000);
      await session.page.click('#btnCheckUpdates');
      await session.page.clock.runFor(2000);
      assert.equal((await button(session)).state, 'checking');
      await session.release('shell:updater.check', { value: null });
      await settle(session);
      assert.equal((await button(session)).state, 'up-to-date');
    });
  });
});

describe('the dialog', () => {
  test('a found update opens the dialog with its version and notes as plain text', async () => {
    await withPage({ answers: { 'shell:updater.check': { value: UPDATE } } }, async (session) => {
      await session.page.click('#btnCheckUpdates');
      await session.page.waitForFunction(() => !document.getElementById('updateModal').hidden);
      assert.deepEqual(await dialog(session), { open: true, version: 'v0.1.3', notes: UPDATE.body, notesMarkup: 0, progress: false, actions: true });
      assert.deepEqual(await button(session), { state: 'available', text: 'Update Available', disabled: false, spinning: false, icon: 'arrows', colour: 'rgb(56, 189, 248)' });
      assert.deepEqual(await checkLogs(session), ['checkForUpdates: start (userClick=true)', 'checkForUpdates: update available: v0.1.3']);
      assert.equal(await session.page.evaluate(() => getComputedStyle(document.getElementById('updateModalNotesContainer')).whiteSpace), 'pre-wrap');
    });
  });

  test('Later and the close button only hide it; Escape and a click beside the panel do nothing; a press reopens it without a check', async () => {
    await withPage({ answers: { 'shell:updater.check': { value: UPDATE } } }, async (session) => {
      await session.page.click('#btnCheckUpdates');
      await session.page.waitForFunction(() => !document.getElementById('updateModal').hidden);
      await session.page.keyboard.press('Escape');
      await session.page.mouse.click(5, 300);
      assert.equal((await dialog(session)).open, true);
      await session.page.click('#btnUpdateLater');
      assert.equal((await dialog(session)).open, false);
      assert.equal((await button(session)).state, 'available');
      await session.page.clock.runFor(5000);
      assert.equal((await button(session)).state, 'available', 'no reset while an update waits');
      await session.page.click('#btnCheckUpdates');
      assert.equal((await dialog(session)).open, true);
      await session.page.click('#btnCloseUpdateModal');
      assert.equal((await dialog(session)).open, false);
      assert.equal((await session.calls('shell:updater.check')).length, 1);
    });
  });

  for (const body of ['   \n\t \n', '', null, undefined]) {
    test(`notes of ${JSON.stringify(body)} leave the notes area hidden`, async () => {
      const update = { ...UPDATE, body };
      if (body === undefined) delete update.body;
      await withPage({ answers: { 'shell:updater.check': { value: update } } }, async (session) => {
        await session.page.click('#btnCheckUpdates');
        await session.page.waitForFunction(() => !document.getElementById('updateModal').hidden);
        assert.equal((await dialog(session)).notes, null);
      });
    });
  }
});

describe('installing', () => {
  async function startInstall(session) {
    await session.page.click('#btnCheckUpdates');
    await session.page.waitForFunction(() => !document.getElementById('updateModal').hidden);
    await session.page.click('#btnUpdateNow');
    await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'shell:updater.download_and_install'));
    const [call] = await session.calls('shell:updater.download_and_install');
    return call.args.channel;
  }

  function progress(session) {
    return session.page.evaluate(() => ({
      status: document.getElementById('updateProgressStatus').textContent,
      percent: document.getElementById('updateProgressPercent').textContent,
      bar: document.getElementById('updateProgressBar').style.width,
      button: document.getElementById('btnCheckUpdatesText').textContent,
    }));
  }

  test('the download subscribes its channel first and shows 30%, 60% and a capped 100%, then "Restarting..."', async () => {
    await withPage({ answers: { 'shell:updater.check': { value: UPDATE }, 'shell:updater.download_and_install': { hold: true } } }, async (session) => {
      const channel = await startInstall(session);
      const calls = await session.calls();
      const listened = calls.findIndex((c) => c.cmd === 'listen' && c.args.event === channel);
      const invoked = calls.findIndex((c) => c.cmd === 'shell:updater.download_and_install');
      assert.ok(listened >= 0 && listened < invoked, 'listen comes before the call');
      assert.deepEqual(calls[invoked].args, { rid: 7, channel });
      assert.deepEqual(await dialog(session), { open: true, version: 'v0.1.3', notes: UPDATE.body, notesMarkup: 0, progress: true, actions: false });
      assert.equal((await progress(session)).button, 'Downloading...');
      assert.equal((await button(session)).state, 'available', 'the look stays');

      await session.emit(channel, { event: 'Started', data: { contentLength: 1000 } });
      assert.equal((await progress(session)).status, 'Downloading update...');
      const seen = [];
      for (const chunkLength of [300, 300, 500]) {
        await session.emit(channel, { event: 'Progress', data: { chunkLength } });
        seen.push(await progress(session));
      }
      assert.deepEqual(seen.map((p) => [p.percent, p.bar, p.button]), [
        ['30%', '30%', 'Updating (30%)...'],
        ['60%', '60%', 'Updating (60%)...'],
        ['100%', '100%', 'Updating (100%)...'],
      ]);
      await session.emit(channel, { event: 'Finished', data: {} });
      assert.deepEqual(await progress(session), { status: 'Installing and restarting launcher...', percent: '100%', bar: '100%', button: 'Restarting...' });
      await session.page.click('#btnUpdateNow', { force: true }).catch(() => {});
      assert.equal((await session.calls('shell:updater.download_and_install')).length, 1, 'one installation at a time');
    });
  });

  test('a download of unknown size stays at 0% until it finishes; odd messages are ignored', async () => {
    await withPage({ answers: { 'shell:updater.check': { value: UPDATE }, 'shell:updater.download_and_install': { hold: true } } }, async (session) => {
      const channel = await startInstall(session);
      await session.emit(channel, { event: 'Started', data: { contentLength: null } });
      for (const odd of [{ event: 'Progress', data: { chunkLength: 4096 } }, { event: 'Progress' }, null, 'Progress', { event: 'Unknown', data: {} }]) {
        await session.emit(channel, odd);
      }
      assert.equal((await progress(session)).percent, '0%');
      assert.equal((await progress(session)).button, 'Updating (0%)...');
      await session.emit(channel, { event: 'Finished' });
      assert.equal((await progress(session)).button, 'Restarting...');
    });
  });

  test('a failed installation shows the error, offers both buttons again and allows a retry on a new channel', async () => {
    await withPage({
      answers: {
        'shell:updater.check': { value: UPDATE },
        'shell:updater.download_and_install': [{ hold: true }, { hold: true }],
      },
    }, async (session) => {
      const errors = [];
      session.page.on('console', (m) => errors.push(m.text()));
      const channel = await startInstall(session);
      await session.emit(channel, { event: 'Started', data: { contentLength: 1000 } });
      await session.emit(channel, { event: 'Progress', data: { chunkLength: 420 } });
      await session.release('shell:updater.download_and_install', { error: 'The signature verification failed' });
      await session.page.waitForFunction(() => !document.getElementById('updateModalActions').hidden);
      assert.deepEqual(await progress(session), {
        status: 'Installation error: The signature verification failed',
        percent: '42%',
        bar: '42%',
        button: 'Updating (42%)...',
      });
      assert.ok(errors.some((e) => e.startsWith('Failed to install update:')));
      assert.deepEqual((await session.calls('unlisten')).length, 1, 'the old channel is let go');
      await session.page.click('#btnUpdateNow');
      await session.page.waitForFunction(() => window.__fake.calls.filter((c) => c.cmd === 'shell:updater.download_and_install').length === 2);
      const [, second] = await session.calls('shell:updater.download_and_install');
      assert.notEqual(second.args.channel, channel);
      // The dialog covers the header; the press goes to the button directly.
      await session.page.dispatchEvent('#btnCheckUpdates', 'click');
      assert.equal((await session.calls('shell:updater.check')).length, 1, 'no check while installing');
    });
  });
});
