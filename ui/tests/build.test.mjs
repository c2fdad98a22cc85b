// The Setup Game tab: browse actions, the build start, the four build events,
// the console's colours and its Copy Log and Clear buttons.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULTS, READY, startPageEnvironment } from './page_harness.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const withPage = (options, body) => env.withPage(options, body, (session) => session.page.click('#tabBtnBuild'));

// The console as shown, once queued lines have reached the screen.
async function consoleLines(session) {
  await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  return session.page.evaluate(() =>
    Array.from(document.querySelectorAll('#buildConsole .console-line'), (line) => ({
      text: line.textContent,
      look: line.className.replace('console-line', '').trim() || 'plain',
      elements: line.children.length,
    })),
  );
}

// What Copy Log puts on the clipboard.
async function copied(session) {
  await session.page.click('#btnCopyLog');
  await session.page.waitForFunction(() => document.getElementById('btnCopyLogText').textContent === 'Copied!');
  return session.page.evaluate(() => navigator.clipboard.readText());
}

function display(session) {
  return session.page.evaluate(() => ({
    stage: document.getElementById('buildStageText').textContent,
    stageIsError: document.getElementById('buildStageText').classList.contains('error'),
    percent: document.getElementById('buildPercentText').textContent,
    bar: document.getElementById('buildProgressBar').style.width,
    spinner: !document.getElementById('buildSpinner').hasAttribute('hidden'),
    buildEnabled: !document.getElementById('btnStartBuild').disabled,
    isoEnabled: !document.getElementById('btnBrowseIso').disabled,
  }));
}

async function pickIso(session, path) {
  await session.setAnswer('select_iso_file', { value: path });
  await session.page.click('#btnBrowseIso');
  await session.page.waitForFunction((p) => document.getElementById('txtIsoPath').value === p, path);
}

describe('choosing files', () => {
  test('the ISO field cannot be typed into; a picked path shows, a cancelled pick changes nothing', async () => {
    await withPage({}, async (session) => {
      await session.page.locator('#txtIsoPath').click();
      await session.page.keyboard.type('typed');
      assert.equal(await session.page.inputValue('#txtIsoPath'), '');
      await pickIso(session, '/discs/grendo.iso');
      for (const cancelled of [null, '']) {
        await session.setAnswer('select_iso_file', { value: cancelled });
        await session.page.click('#btnBrowseIso');
        await session.page.waitForTimeout(50);
        assert.equal(await session.page.inputValue('#txtIsoPath'), '/discs/grendo.iso');
      }
      // Each pick tells the picker where the current disc image is, so it opens there.
      assert.deepEqual((await session.calls('select_iso_file')).map((c) => c.args),
                       [{ isoPath: '' }, { isoPath: '/discs/grendo.iso' }, { isoPath: '/discs/grendo.iso' }]);
      assert.deepEqual(await session.calls('save_settings'), [], 'the ISO path is never saved');
    });
  });

  test('a failing ISO picker shows its alert', async () => {
    await withPage({ answers: { select_iso_file: { error: 'Failed to open file picker: No such file or directory (os error 2)' } } }, async (session) => {
      await session.page.click('#btnBrowseIso');
      assert.deepEqual(await session.waitForDialogs(1), [
        { type: 'alert', message: 'Error selecting ISO file: Failed to open file picker: No such file or directory (os error 2)' },
      ]);
    });
  });

  test('a chosen game data folder goes into the field, is saved at once and refreshes the status', async () => {
    await withPage({ answers: { select_game_data_folder: { value: '/games/grendo' } } }, async (session) => {
      await session.setAnswer('check_game_status', { value: READY });
      await session.page.click('#btnBrowseGameData');
      await session.page.waitForFunction(() => document.getElementById('statusBinary').textContent === 'Compiled (Ready)');
      assert.equal(await session.page.inputValue('#gameDataRoot'), '/games/grendo');
      assert.deepEqual((await session.calls('save_settings')).map((c) => c.args.settings), [{ ...DEFAULTS, GameDataRoot: '/games/grendo' }]);
      assert.equal(await session.text('#gameStatusBadgeText'), 'Game Ready');
    });
  });

  for (const [what, answers, alert] of [
    ['the folder picker fails', { select_game_data_folder: { error: 'Failed to open folder picker: gone' } }, 'Error selecting folder: Failed to open folder picker: gone'],
    ['the save after it fails', { select_game_data_folder: { value: '/x' }, save_settings: { error: 'Disk full (os error 28)' } }, 'Error selecting folder: Disk full (os error 28)'],
  ]) {
    test(`when ${what}, the alert names the error`, async () => {
      await withPage({ answers }, async (session) => {
        await session.page.click('#btnBrowseGameData');
        assert.deepEqual(await session.waitForDialogs(1), [{ type: 'alert', message: alert }]);
      });
    });
  }

  test('a cancelled folder dialog leaves the field and saves nothing', async () => {
    await withPage({ answers: { select_game_data_folder: { value: null } } }, async (session) => {
      await session.page.click('#btnBrowseGameData');
      await session.page.waitForTimeout(50);
      assert.equal(await session.page.inputValue('#gameDataRoot'), 'game-data');
      assert.deepEqual(await session.calls('save_settings'), []);
    });
  });
});

describe('starting a build', () => {
  for (const iso of ['', '   ']) {
    test(`with the ISO field ${iso ? 'holding only blanks' : 'empty'} the page asks for an ISO and starts nothing`, async () => {
      await withPage({}, async (session) => {
        if (iso) await pickIso(session, iso);
        await session.page.click('#btnStartBuild');
        assert.deepEqual(await session.waitForDialogs(1), [{ type: 'alert', message: 'Please select your game disc image (.iso) first.' }]);
        assert.deepEqual(await session.calls('start_game_build'), []);
        assert.equal((await display(session)).stage, 'Ready to extract and build');
      });
    });
  }

  test('a start sends the trimmed path, empties the console and shows the running state', async () => {
    await withPage({}, async (session) => {
      await pickIso(session, '  /discs/grendo.iso ');
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'start_game_build'));
      assert.deepEqual((await session.calls('start_game_build')).map((c) => c.args), [{ isoPath: '/discs/grendo.iso', compileBinary: false }]);
      assert.deepEqual(await display(session), {
        stage: 'Starting pipeline...',
        stageIsError: false,
        percent: '5%',
        bar: '5%',
        spinner: true,
        buildEnabled: false,
        isoEnabled: false,
      });
      assert.deepEqual((await consoleLines(session)).map((l) => l.text), [
        '[Setup] Target ISO: /discs/grendo.iso',
        '[Setup] Compile Native Executable: NO',
      ]);
      assert.equal(await session.page.isEnabled('#btnBrowseGameData'), true, 'the folder stays changeable');
    });
  });

  test('outside dev mode there is no compile row, so the build never compiles', async () => {
    await withPage({}, async (session) => {
      assert.equal(await session.page.locator('#chkCompileBinary, [data-dev-only]').count(), 0);
    });
  });

  test('in dev mode a compile build asks first; Cancel unchecks the box and starts nothing', async () => {
    await withPage({ answers: { is_dev_mode: { value: true } } }, async (session) => {
      await pickIso(session, '/discs/grendo.iso');
      await session.page.check('#chkCompileBinary');
      await session.page.click('#btnStartBuild');
      assert.deepEqual(await session.waitForDialogs(1), [{
        type: 'confirm',
        message:
          'Recompiling the game binary requires Visual Studio 2022 with C++ x64 tools installed on this PC.\n\n' +
          'If you only want to extract and play using the included precompiled executable (grendo.exe), click Cancel and leave this checkbox unchecked.\n\n' +
          'Proceed with C++ source compilation?',
      }]);
      assert.equal(await session.page.isChecked('#chkCompileBinary'), false);
      assert.deepEqual(await session.calls('start_game_build'), []);

      session.confirmAnswer = true;
      await session.page.check('#chkCompileBinary');
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'start_game_build'));
      assert.deepEqual((await session.calls('start_game_build')).map((c) => c.args), [{ isoPath: '/discs/grendo.iso', compileBinary: true }]);
      assert.equal((await consoleLines(session))[1].text, '[Setup] Compile Native Executable: YES');
    });
  });

  test('a refused start shows a red console line and gives the buttons back; the bar stays at 5%', async () => {
    await withPage({ answers: { start_game_build: { error: 'Selected ISO file does not exist: /gone.iso' } } }, async (session) => {
      await pickIso(session, '/gone.iso');
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => !document.getElementById('btnStartBuild').disabled);
      assert.deepEqual((await consoleLines(session)).at(-1), {
        text: 'ERROR starting build: Selected ISO file does not exist: /gone.iso',
        look: 'error',
        elements: 0,
      });
      assert.deepEqual(await display(session), {
        stage: 'Starting pipeline...',
        stageIsError: false,
        percent: '5%',
        bar: '5%',
        spinner: false,
        buildEnabled: true,
        isoEnabled: true,
      });
    });
  });
});

describe('build events', () => {
  const stages = [
    { payload: { stage: 1, total: 2, description: 'Extracting ISO files to game-data...' }, percent: '33%', stage: '[1/2] Extracting ISO files to game-data...' },
    { payload: { stage: 2, total: 2, description: 'Unpacking default.xex executable...' }, percent: '67%', stage: '[2/2] Unpacking default.xex executable...' },
    { payload: { stage: 1, total: 3, description: 'D' }, percent: '25%', stage: '[1/3] D' },
    { payload: { stage: 2, total: 3, description: 'D' }, percent: '50%', stage: '[2/3] D' },
    { payload: { stage: 3, total: 3, description: 'Compiling native game executable (grendo.exe)...' }, percent: '75%', stage: '[3/3] Compiling native game executable (grendo.exe)...' },
    { payload: { stage: 0, total: 2, description: 'odd' }, percent: '0%', stage: '[0/2] odd' },
  ];
  for (const { payload, percent, stage } of stages) {
    test(`build-stage ${payload.stage} of ${payload.total} shows ${percent}`, async () => {
      await withPage({}, async (session) => {
        await session.emit('build-stage', payload);
        const shown = await display(session);
        assert.equal(shown.percent, percent);
        assert.equal(shown.bar, percent);
        assert.equal(shown.stage, stage);
      });
    });
  }

  test('odd payloads never break the page and leave the bar where it was', async () => {
    await withPage({}, async (session) => {
      await session.emit('build-stage', { stage: 1, total: 2, description: 'first' });
      for (const odd of [null, 'stage two', 7, [], { stage: '2', total: 2 }, { description: 'only text' }]) {
        await session.emit('build-stage', odd);
        assert.equal((await display(session)).percent, '33%', JSON.stringify(odd));
      }
      assert.equal((await display(session)).stage, '[?/?] only text');
      for (const odd of [null, undefined, 12, { line: 'x' }]) await session.emit('build-log', odd);
      await session.emit('build-error', null);
      assert.equal((await display(session)).stage, 'Error: ');
      assert.deepEqual((await consoleLines(session)).map((l) => l.text).slice(1), ['12', '{"line":"x"}']);
      await session.page.click('#tabBtnSettings');
      assert.equal(await session.visible('#tabSettings'), true, 'the page still answers');
    });
  });

  test('a whole build: stages, streamed lines, completion at 100% and a status refresh', async () => {
    await withPage({}, async (session) => {
      await pickIso(session, '/discs/grendo.iso');
      await session.page.click('#btnStartBuild');
      await session.setAnswer('check_game_status', { value: READY });
      const before = (await session.calls('check_game_status')).length;
      await session.emit('build-stage', { stage: 1, total: 2, description: 'Extracting ISO files to game-data...' });
      for (const line of ['=== STAGE 1/2: EXTRACTING ISO ===', 'Source ISO: /discs/grendo.iso', '[stderr] WARNING: placeholder']) {
        await session.emit('build-log', line);
      }
      await session.emit('build-stage', { stage: 2, total: 2, description: 'Unpacking default.xex executable...' });
      assert.equal((await display(session)).percent, '67%');
      await session.emit('build-complete', true);
      assert.deepEqual(await display(session), {
        stage: 'Build Pipeline Completed Successfully!',
        stageIsError: false,
        percent: '100%',
        bar: '100%',
        spinner: false,
        buildEnabled: true,
        isoEnabled: true,
      });
      await session.until((count) => window.__fake.calls.filter((c) => c.cmd === 'check_game_status').length > count, before);
      await session.page.waitForFunction(() => document.getElementById('btnLaunchText').textContent === 'LAUNCH GAME');
      assert.equal((await consoleLines(session)).length, 5);
    });
  });

  test('a failed build shows the error in red and keeps the bar; the next start is white again', async () => {
    await withPage({}, async (session) => {
      await pickIso(session, '/discs/grendo.iso');
      await session.page.click('#btnStartBuild');
      await session.emit('build-stage', { stage: 2, total: 2, description: 'Unpacking default.xex executable...' });
      await session.emit('build-log', 'ERROR in Stage 2: unpack-xex-usa.ps1 exited with status: exit code: 1');
      await session.emit('build-error', 'Unpacking XEX failed: unpack-xex-usa.ps1 exited with status: exit code: 1');
      assert.deepEqual(await display(session), {
        stage: 'Error: Unpacking XEX failed: unpack-xex-usa.ps1 exited with status: exit code: 1',
        stageIsError: true,
        percent: '67%',
        bar: '67%',
        spinner: false,
        buildEnabled: true,
        isoEnabled: true,
      });
      await session.page.click('#btnStartBuild');
      const again = await display(session);
      assert.equal(again.stage, 'Starting pipeline...');
      assert.equal(again.stageIsError, false);
      assert.equal(await session.page.evaluate(() => getComputedStyle(document.getElementById('buildStageText')).color), 'rgb(255, 255, 255)');
    });
  });
});

describe('the console', () => {
  test('lines are coloured by how they start, case-sensitively, and markup stays text', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#btnClearLog');
      const lines = [
        ['ERROR in Stage 1: boom', 'error'],
        ['[stderr] warning text', 'error'],
        ['=== STAGE 1/2: EXTRACTING ISO ===', 'header'],
        ['Error in mixed case', 'plain'],
        [' ERROR after a blank', 'plain'],
        ['== two signs', 'plain'],
        ['stderr without brackets', 'plain'],
        ['<b>bold</b><img src=x onerror="window.__pwned=1">', 'plain'],
        ['ERROR <script>window.__pwned=2</script>', 'error'],
        ['', 'plain'],
      ];
      for (const [line] of lines) await session.emit('build-log', line);
      const shown = await consoleLines(session);
      assert.deepEqual(shown, lines.map(([text, look]) => ({ text, look, elements: 0 })));
      assert.equal(await session.page.evaluate(() => window.__pwned), undefined);
      const colours = await session.page.evaluate(() =>
        Array.from(document.querySelectorAll('#buildConsole .console-line'), (line) => getComputedStyle(line).color).slice(0, 4),
      );
      assert.deepEqual(colours, ['rgb(251, 113, 133)', 'rgb(251, 113, 133)', 'rgb(125, 211, 252)', 'rgb(203, 213, 225)']);
    });
  });

  test('the console keeps every line and follows the newest; only the lines near the view are in the document', async () => {
    await withPage({}, async (session) => {
      await session.page.evaluate(() => {
        for (let i = 0; i < 3000; i += 1) window.__fake.emit('build-log', `line ${i}`);
      });
      // Lines reach the screen in per-frame batches.
      await session.page.waitForFunction(() => Array.from(document.querySelectorAll('#buildConsole .console-line')).at(-1)?.textContent === 'line 2999');
      const shown = await consoleLines(session);
      assert.ok(shown.length < 1000, `${shown.length} line elements for 3001 lines`);
      assert.deepEqual(shown.slice(-3), ['line 2997', 'line 2998', 'line 2999'].map((text) => ({ text, look: 'plain', elements: 0 })));
      const atBottom = await session.page.evaluate(() => {
        const c = document.getElementById('buildConsole');
        return c.scrollHeight - c.scrollTop - c.clientHeight < 2;
      });
      assert.ok(atBottom);
      assert.equal(await copied(session), ['[Launcher Ready] Select an ISO to start extraction and compilation.', ...Array.from({ length: 3000 }, (_, i) => `line ${i}`)].join('\n'));
    });
  });

  test('a long burst keeps every line in order; scrolled back, far lines are shown again with their looks', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#btnClearLog');
      await session.page.evaluate(() => {
        for (let i = 0; i < 20000; i += 1) window.__fake.emit('build-log', i % 1000 === 0 ? `=== part ${i}` : i === 7 ? '\x1b[32mgreen 7\x1b[0m' : `line ${i}`);
      });
      await session.page.waitForFunction(() => Array.from(document.querySelectorAll('#buildConsole .console-line')).at(-1)?.textContent === 'line 19999');
      const expected = Array.from({ length: 20000 }, (_, i) => (i % 1000 === 0 ? `=== part ${i}` : i === 7 ? 'green 7' : `line ${i}`));
      const inDocument = (text) =>
        session.page.evaluate((t) => Array.from(document.querySelectorAll('#buildConsole .console-line')).some((l) => l.textContent === t), text);
      assert.equal(await inDocument('line 1'), false, 'a line far behind is not in the document');
      // Scrolled to `fraction` of the console, the first line fully in view
      // once the frames have shown it.
      const scrollTo = (fraction) =>
        session.page.evaluate(
          (f) =>
            new Promise((resolve) => {
              const c = document.getElementById('buildConsole');
              c.scrollTop = (c.scrollHeight - c.clientHeight) * f;
              const settle = (tries) =>
                requestAnimationFrame(() => {
                  const box = c.getBoundingClientRect();
                  const first = Array.from(c.querySelectorAll('.console-line')).find((line) => line.getBoundingClientRect().top >= box.top - 1);
                  if ((first && first.getBoundingClientRect().height > 0) || tries === 0) {
                    resolve(first && { text: first.textContent, colour: getComputedStyle(first).color, lines: c.querySelectorAll('.console-line').length });
                  } else settle(tries - 1);
                });
              settle(20);
            }),
          fraction,
        );
      const top = await scrollTo(0);
      assert.equal(top.text, '=== part 0', 'scrolled back, the first line is in view');
      assert.equal(top.colour, 'rgb(125, 211, 252)');
      assert.ok(top.lines < 1000, `${top.lines} line elements at the top`);
      assert.equal(
        await session.page.evaluate(() => {
          const line = Array.from(document.querySelectorAll('#buildConsole .console-line')).find((l) => l.textContent === 'green 7');
          return getComputedStyle(line.firstElementChild).color;
        }),
        'rgb(74, 222, 128)',
        'a styled line keeps its colours when it is shown again',
      );
      const middle = await scrollTo(0.5);
      assert.match(middle.text, /^(line |=== part )(9|10)\d{3}/);
      assert.equal(await inDocument('=== part 0'), false, 'the lines at the top have left the document again');
      assert.equal(await copied(session), expected.join('\n'));
      await session.page.click('#btnClearLog');
      assert.deepEqual(await consoleLines(session), []);
      assert.equal(await session.page.evaluate(() => document.getElementById('buildConsole').childElementCount), 0);
      await session.emit('build-log', 'after clearing');
      assert.deepEqual((await consoleLines(session)).map((line) => line.text), ['after clearing']);
    });
  });

  test('terminal colours become styled spans of plain text; other sequences and redrawn states go', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#btnClearLog');
      const E = '\x1b';
      for (const line of [
        `[stderr] ${E}[31;1mWrite-Error: ${E}[31;1mcannot read the disc${E}[0m`,
        `${E}]0;title\x07${E}[38;5;33m<b>blue</b>${E}[0m tail`,
        'Downloading 10%\r Downloading 55%\r Downloading 100%',
        `${E}[38;2;0;0;0mblack${E}[0m`,
      ]) {
        await session.emit('build-log', line);
      }
      const lines = await session.page.evaluate(async () => {
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        return Array.from(document.querySelectorAll('#buildConsole .console-line'), (line) => ({
          text: line.textContent,
          look: line.className,
          parts: Array.from(line.childNodes, (node) =>
            node.nodeType === Node.TEXT_NODE ? ['text', node.textContent] : [node.tagName, node.textContent, getComputedStyle(node).color, getComputedStyle(node).fontWeight, node.children.length],
          ),
        }));
      });
      assert.deepEqual(lines, [
        {
          text: '[stderr] Write-Error: cannot read the disc',
          look: 'console-line error',
          parts: [['text', '[stderr] '], ['SPAN', 'Write-Error: cannot read the disc', 'rgb(248, 113, 113)', '700', 0]],
        },
        { text: '<b>blue</b> tail', look: 'console-line', parts: [['SPAN', '<b>blue</b>', 'rgb(0, 135, 255)', '400', 0], ['text', ' tail']] },
        { text: ' Downloading 100%', look: 'console-line', parts: [['text', ' Downloading 100%']] },
        lines[3],
      ]);
      const [r, g, b] = lines[3].parts[0][2].match(/\d+/g).map(Number);
      assert.ok(r > 100 && r === g && g === b, `black text is lifted to a readable grey (${lines[3].parts[0][2]})`);
      assert.doesNotMatch(await copied(session), /\x1b|\r/);
    });
  });

  test('Copy Log copies the console as shown and reads "Copied!" until two seconds after each press', async () => {
    await withPage({ clock: true }, async (session) => {
      const { clock } = session.page;
      await clock.pauseAt(new Date(Date.now() + 60_000));
      const label = () => session.text('#btnCopyLogText');
      // Polled from here: the page's own timers stand still on the paused clock.
      const labelBecomes = async (text) => {
        for (let i = 0; i < 100 && (await label()) !== text; i += 1) await new Promise((r) => setTimeout(r, 20));
        assert.equal(await label(), text);
      };
      await session.emit('build-log', 'first line');
      await session.emit('build-log', 'ERROR second line');
      await session.page.click('#btnCopyLog');
      await labelBecomes('Copied!');
      assert.equal(
        await session.page.evaluate(() => navigator.clipboard.readText()),
        '[Launcher Ready] Select an ISO to start extraction and compilation.\nfirst line\nERROR second line',
      );
      assert.equal(await session.page.evaluate(() => document.getElementById('btnCopyLog').classList.contains('copied')), true);
      await clock.runFor(1000);
      await session.page.click('#btnCopyLog');
      await labelBecomes('Copied!');
      await clock.runFor(999);
      assert.equal(await label(), 'Copied!');
      await clock.runFor(2);
      assert.equal(await label(), 'Copy Log', "the first press's two seconds are over");
      await clock.runFor(1000);
      assert.equal(await label(), 'Copy Log', 'two presses end on "Copy Log"');
      assert.equal(await session.page.evaluate(() => document.getElementById('btnCopyLog').classList.contains('copied')), false);
    });
  });

  test('Copy Log takes every line, also those scrolled far out of view', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#btnClearLog');
      await session.page.evaluate(() => {
        for (let i = 0; i < 1500; i += 1) window.__fake.emit('build-log', `line ${i}`);
      });
      await session.page.click('#btnCopyLog');
      await session.page.waitForFunction(() => document.getElementById('btnCopyLogText').textContent === 'Copied!');
      const copied = await session.page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied, Array.from({ length: 1500 }, (_, i) => `line ${i}`).join('\n'));
    });
  });

  test('the copied look is light green', async () => {
    await withPage({}, async (session) => {
      await session.page.click('#btnCopyLog');
      await session.page.waitForFunction(() => getComputedStyle(document.getElementById('btnCopyLog')).color === 'rgb(163, 204, 84)');
    });
  });

  test('Clear removes every line, the idle line too; Copy Log then copies an empty text', async () => {
    await withPage({}, async (session) => {
      await session.page.evaluate(() => navigator.clipboard.writeText('something older'));
      await session.emit('build-log', 'a line');
      await session.page.click('#btnClearLog');
      assert.deepEqual(await consoleLines(session), []);
      await session.page.click('#btnCopyLog');
      await session.page.waitForFunction(() => document.getElementById('btnCopyLogText').textContent === 'Copied!');
      assert.equal(await session.page.evaluate(() => navigator.clipboard.readText()), '');
    });
  });

  test('a refused clipboard changes nothing visible', async () => {
    await withPage({}, async (session) => {
      await session.page.evaluate(() => {
        navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
      });
      const warnings = [];
      session.page.on('console', (message) => warnings.push(message.text()));
      await session.page.click('#btnCopyLog');
      await session.page.waitForTimeout(100);
      assert.equal(await session.text('#btnCopyLogText'), 'Copy Log');
      assert.ok(warnings.some((text) => text.startsWith('Failed to copy log to clipboard:')), warnings.join('|'));
    });
  });
});

describe('cancelling a build', () => {
  const cancelView = (session) =>
    session.page.evaluate(() => ({
      shown: !document.getElementById('btnCancelBuild').hidden,
      enabled: !document.getElementById('btnCancelBuild').disabled,
    }));

  test('Cancel is offered once the build runs; the build ends on build-cancelled with a red line and the buttons back', async () => {
    await withPage({ answers: { check_game_status: { value: READY }, start_game_build: { hold: true }, cancel_game_build: { hold: true } } }, async (session) => {
      assert.deepEqual(await cancelView(session), { shown: false, enabled: true }, 'not offered as loaded');
      await pickIso(session, '/discs/grendo.iso');
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => window.__fake.heldCount('start_game_build') === 1);
      assert.equal((await cancelView(session)).shown, false, 'not before the build was accepted');
      await session.release('start_game_build', { value: null });
      await session.page.waitForFunction(() => !document.getElementById('btnCancelBuild').hidden);
      await session.emit('build-stage', { stage: 1, total: 2, description: 'Extracting ISO files to game-data...' });
      await session.emit('build-log', 'Extracting: data/level1.pak');

      await session.page.click('#btnCancelBuild');
      await session.page.waitForFunction(() => window.__fake.heldCount('cancel_game_build') === 1);
      assert.deepEqual((await session.calls('cancel_game_build')).map((c) => c.args), [{}]);
      assert.deepEqual(await cancelView(session), { shown: true, enabled: false }, 'pressed until the build has ended');
      await session.release('cancel_game_build', { value: null });
      await session.emit('build-stage', { stage: 1, total: 2, description: 'a late stage event' });
      await session.page.waitForTimeout(50);
      assert.equal((await display(session)).buildEnabled, false, 'the build runs until build-cancelled');
      assert.deepEqual(await cancelView(session), { shown: true, enabled: false });

      const refreshes = (await session.calls('check_game_status')).length;
      await session.emit('build-cancelled', null);
      assert.deepEqual(await display(session), {
        stage: 'Build cancelled by the user.',
        stageIsError: true,
        percent: '33%',
        bar: '33%',
        spinner: false,
        buildEnabled: true,
        isoEnabled: true,
      });
      assert.equal((await cancelView(session)).shown, false);
      assert.equal(await session.page.isEnabled('#btnLaunch'), true);
      const lines = await consoleLines(session);
      assert.deepEqual(lines.at(-1), { text: 'Build cancelled by the user.', look: 'error', elements: 0 });
      assert.equal(
        await session.page.evaluate(() => getComputedStyle(Array.from(document.querySelectorAll('#buildConsole .console-line')).at(-1)).color),
        'rgb(251, 113, 133)',
      );
      assert.deepEqual(lines.map((line) => line.text).slice(0, 3), [
        '[Setup] Target ISO: /discs/grendo.iso',
        '[Setup] Compile Native Executable: NO',
        'Extracting: data/level1.pak',
      ]);
      await session.until((count) => window.__fake.calls.filter((c) => c.cmd === 'check_game_status').length > count, refreshes);
    });
  });

  test('a build that ended before its start was answered offers no Cancel', async () => {
    await withPage({ answers: { start_game_build: { hold: true } } }, async (session) => {
      await pickIso(session, '/discs/grendo.iso');
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => window.__fake.heldCount('start_game_build') === 1);
      await session.emit('build-error', 'Extracting ISO failed: extract-iso.ps1 not found');
      await session.release('start_game_build', { value: null });
      await session.page.waitForTimeout(50);
      assert.equal((await cancelView(session)).shown, false);
      assert.equal((await display(session)).buildEnabled, true);
    });
  });

  test('a refused start offers no Cancel', async () => {
    await withPage({ answers: { start_game_build: { error: 'Selected ISO file does not exist: /gone.iso' } } }, async (session) => {
      await pickIso(session, '/gone.iso');
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => !document.getElementById('btnStartBuild').disabled);
      assert.equal((await cancelView(session)).shown, false);
    });
  });

  const refusals = [
    // Nothing runs any more: waiting for an end event would leave the page stuck.
    { error: 'No build is running.', ended: true },
    { error: 'Failed to stop the build: Operation not permitted (os error 1)', ended: false },
  ];
  for (const { error, ended } of refusals) {
    test(`a refused cancel ("${error}") is written to the console${ended ? ' and ends the build on the page' : '; the build goes on and Cancel can be pressed again'}`, async () => {
      await withPage({ answers: { cancel_game_build: { error } } }, async (session) => {
        await pickIso(session, '/discs/grendo.iso');
        await session.page.click('#btnStartBuild');
        await session.page.waitForFunction(() => !document.getElementById('btnCancelBuild').hidden);
        await session.page.click('#btnCancelBuild');
        await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'cancel_game_build'));
        await session.page.waitForTimeout(50);
        assert.deepEqual((await consoleLines(session)).at(-1), { text: `ERROR cancelling build: ${error}`, look: 'error', elements: 0 });
        assert.equal((await display(session)).buildEnabled, ended);
        assert.equal(await session.page.isEnabled('#btnLaunch'), ended);
        assert.deepEqual(await cancelView(session), ended ? { shown: false, enabled: true } : { shown: true, enabled: true });
      });
    });
  }
});

describe('files dropped on the window', () => {
  // Starts on the Settings tab, as the page loads.
  const onSettings = (options, body) => env.withPage(options, body);
  const view = (session) =>
    session.page.evaluate(() => ({
      tab: document.querySelector('.tab-button.active').id,
      iso: document.getElementById('txtIsoPath').value,
      lines: Array.from(document.querySelectorAll('#buildConsole .console-line'), (line) => line.textContent),
    }));
  const IDLE = '[Launcher Ready] Select an ISO to start extraction and compilation.';
  const REFUSED = 'Only .iso files can be used: drop one game disc image (.iso file) on the window.';

  const drops = [
    { what: 'one .iso file', paths: ['/discs/My Game #1.iso'], iso: '/discs/My Game #1.iso' },
    { what: 'one .ISO file in capitals', paths: ['/discs/GRENDO.ISO'], iso: '/discs/GRENDO.ISO' },
    { what: 'one .Iso file in mixed case', paths: ['/discs/grendo.Iso'], iso: '/discs/grendo.Iso' },
    { what: 'two .iso files', paths: ['/discs/a.iso', '/discs/b.iso'], refused: true },
    { what: 'a file of another kind', paths: ['/discs/readme.txt'], refused: true },
    { what: 'a name that only contains .iso', paths: ['/discs/grendo.iso.zip'], refused: true },
    { what: 'a name without the dot', paths: ['/discs/grendoiso'], refused: true },
    { what: 'a path that is not text', paths: [42], refused: true },
  ];
  for (const { what, paths, iso, refused } of drops) {
    test(`dropping ${what} ${refused ? 'writes that only .iso files can be used' : 'chooses it on the Setup Game tab'}`, async () => {
      await onSettings({}, async (session) => {
        await session.emit('files-dropped', paths);
        await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
        const shown = await view(session);
        assert.deepEqual(shown, {
          tab: 'tabBtnBuild',
          iso: refused ? '' : iso,
          lines: refused ? [IDLE, REFUSED] : [IDLE],
        });
        if (refused) assert.equal((await consoleLines(session)).at(-1).look, 'error');
        assert.deepEqual(await session.calls('save_settings'), [], 'the ISO path is never saved');
      });
    });
  }

  test('odd payloads without any path change nothing', async () => {
    await onSettings({}, async (session) => {
      for (const odd of [[], null, '/discs/grendo.iso', { path: '/discs/grendo.iso' }]) await session.emit('files-dropped', odd);
      assert.deepEqual(await view(session), { tab: 'tabBtnSettings', iso: '', lines: [IDLE] });
    });
  });

  test('a dropped ISO replaces a picked one and is what the next build gets', async () => {
    await withPage({}, async (session) => {
      await pickIso(session, '/discs/picked.iso');
      await session.emit('files-dropped', ['/discs/dropped.iso']);
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'start_game_build'));
      assert.deepEqual((await session.calls('start_game_build')).map((c) => c.args), [{ isoPath: '/discs/dropped.iso', compileBinary: false }]);
    });
  });

  test('while a build runs a dropped ISO is refused, as the ISO picker is', async () => {
    await withPage({}, async (session) => {
      await pickIso(session, '/discs/grendo.iso');
      await session.page.click('#btnStartBuild');
      await session.page.waitForFunction(() => !document.getElementById('btnCancelBuild').hidden);
      await session.emit('files-dropped', ['/discs/other.iso']);
      assert.deepEqual((await consoleLines(session)).at(-1), { text: 'A disc image cannot be chosen while a build is running.', look: 'error', elements: 0 });
      assert.equal(await session.page.inputValue('#txtIsoPath'), '/discs/grendo.iso');
    });
  });
});

describe('a build the native side keeps', () => {
  // The stage's line and, while it runs, the time beside it.
  const stageText = async (session) =>
    [await session.text('#buildStageText'), await session.text('#buildStageClock')].filter(Boolean).join(' ');

  test('a running stage shows its elapsed time, from 0:00 again at each stage, and the bar moves within it', async () => {
    await withPage({ clock: true }, async (session) => {
      const { clock } = session.page;
      await clock.pauseAt(new Date(Date.now() + 60_000));
      await session.emit('build-stage', { stage: 1, total: 2, description: 'Extracting ISO files to game-data...' });
      assert.equal(await stageText(session), '[1/2] Extracting ISO files to game-data... 0:00');
      await session.emit('build-stage-progress', { stage: 1, percent: 48 });
      await clock.runFor(134_000);
      assert.equal(await stageText(session), '[1/2] Extracting ISO files to game-data... 2:14');
      assert.equal((await display(session)).percent, '48%');
      for (const odd of [null, { percent: 'x' }, 7]) await session.emit('build-stage-progress', odd);
      assert.equal((await display(session)).percent, '48%');

      await session.emit('build-stage', { stage: 2, total: 2, description: 'Unpacking default.xex executable...' });
      assert.equal((await display(session)).percent, '67%', 'a stage starts at its own share');
      await clock.runFor(3_725_000);
      assert.equal(await stageText(session), '[2/2] Unpacking default.xex executable... 1:02:05');
      await session.emit('build-complete', true);
      await clock.runFor(5_000);
      assert.equal(await stageText(session), 'Build Pipeline Completed Successfully!');
      await session.emit('build-stage-progress', { stage: 1, percent: 50 });
      assert.equal((await display(session)).percent, '100%', 'no progress after the end');
    });
  });

  test('after a reload the page shows the running build as it stands and holds the launch until it ends', async () => {
    const running = {
      running: true, stage: 1, total: 2, description: 'Extracting ISO files to game-data...', percent: 45,
      stageElapsedMs: 134_500, cancelling: false, lines: ['=== STAGE 1/2: EXTRACTING ISO ===', '[stderr] slow disc'],
    };
    await withPage({ answers: { check_game_status: { value: READY }, get_build_session: { value: running } } }, async (session) => {
      await session.page.waitForFunction(() => document.getElementById('btnLaunch').disabled);
      assert.deepEqual(await display(session), {
        stage: '[1/2] Extracting ISO files to game-data...', stageIsError: false, percent: '45%', bar: '45%',
        spinner: true, buildEnabled: false, isoEnabled: false,
      });
      assert.match(await stageText(session), / 2:1[4-9]$/);
      assert.deepEqual((await consoleLines(session)).map((l) => [l.text, l.look]),
                       [['=== STAGE 1/2: EXTRACTING ISO ===', 'header'], ['[stderr] slow disc', 'error']]);
      assert.equal(await session.page.evaluate(() => document.getElementById('btnCancelBuild').hidden), false);
      assert.equal(await session.text('#btnLaunchText'), 'LAUNCH GAME');

      await session.emit('build-log', 'a later line');
      await session.emit('build-complete', true);
      assert.equal((await consoleLines(session)).at(-1).text, 'a later line');
      await session.page.waitForFunction(() => !document.getElementById('btnLaunch').disabled);
    });
  });

  test('a build being cancelled keeps Cancel pressed; one not at its first stage shows its start', async () => {
    const answers = {
      get_build_session: { value: { running: true, stage: 0, total: 0, description: '', percent: 5, stageElapsedMs: 10, cancelling: true, lines: [] } },
    };
    await withPage({ answers }, async (session) => {
      await session.page.waitForFunction(() => !document.getElementById('btnCancelBuild').hidden);
      assert.equal(await session.page.evaluate(() => document.getElementById('btnCancelBuild').disabled), true);
      assert.equal(await stageText(session), 'Starting pipeline...');
      assert.deepEqual(await consoleLines(session), []);
    });
  });

  test('no build running, or no answer, leaves the idle display', async () => {
    for (const answer of [{ value: { running: false } }, { error: 'gone' }, { value: 'odd' }]) {
      await withPage({ answers: { get_build_session: answer } }, async (session) => {
        const shown = await display(session);
        assert.equal(shown.stage, 'Ready to extract and build', JSON.stringify(answer));
        assert.equal(shown.buildEnabled, true);
      });
    }
  });

  test('Open Log and Open Folder ask the native side; a failure shows an alert', async () => {
    const answers = { open_build_log: [{ value: null }, { error: 'No build log has been written yet.' }], open_game_data_folder: { error: 'The game data folder does not exist yet: /x/game-data' } };
    await withPage({ answers }, async (session) => {
      await session.page.click('#btnOpenLog');
      await session.page.click('#btnOpenLog');
      await session.page.click('#btnOpenGameData');
      const dialogs = await session.waitForDialogs(2);
      assert.deepEqual(dialogs.map((d) => d.message), [
        'Could not open the build log: No build log has been written yet.',
        'Could not open the game data folder: The game data folder does not exist yet: /x/game-data',
      ]);
      assert.equal((await session.calls('open_build_log')).length, 2);
      assert.deepEqual((await session.calls('open_game_data_folder')).map((c) => c.args), [{}]);
    });
  });
});
