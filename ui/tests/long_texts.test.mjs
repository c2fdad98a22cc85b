// Longer and other-script texts keep the layout whole: with every text in the
// pseudo-language (40 % longer, accented) and with long German and French and
// Japanese and Korean samples, at the window's minimum and default sizes, no
// text is cut or runs out of its box, no two controls overlap and the header
// stays one line, on every tab and in the update dialog.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startPageEnvironment } from './page_harness.mjs';
import {
  DEFAULT_SIZE,
  MINIMUM_SIZE,
  TABS,
  fontStacks,
  layoutProblems,
  loadPseudoText,
} from './layout_check.mjs';
import {
  measure,
  openInLanguage,
  openUpdateDialog,
  showUpdateProgress,
} from './long_texts_page.mjs';

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

test('the pseudo-language lengthens every text, accents its letters and keeps its placeholders', async () => {
  const { pseudoText } = await loadPseudoText();
  const cases = [
    { english: 'Clear', placeholders: [] },
    { english: 'OK', placeholders: [] },
    { english: 'LAUNCH GAME', placeholders: [] },
    { english: 'Downloading update... {percent}', placeholders: ['{percent}'] },
    { english: '{count} lines', placeholders: ['{count}'] },
    {
      english: 'Extracting {folder} from {image} ({percent})',
      placeholders: ['{folder}', '{image}', '{percent}'],
    },
    {
      english:
        'Game assets or executable are missing. Extract your legally owned game disc to play!',
      placeholders: [],
    },
  ];
  for (const { english, placeholders } of cases) {
    const pseudo = pseudoText(english);
    assert.ok(
      pseudo.length >= Math.ceil(english.length * 1.4),
      `${pseudo} is 40 % longer than ${english}`,
    );
    assert.ok(pseudo.length >= english.length + 4, `${pseudo} grows a short text too`);
    assert.match(pseudo, /^\[.*\]$/s, 'the start and the end show');
    assert.deepEqual(pseudo.match(/\{[A-Za-z0-9_]+\}/g) ?? [], placeholders, pseudo);
    // No letter of the English text outside its placeholders stays plain.
    assert.doesNotMatch(pseudo.replace(/\{[A-Za-z0-9_]+\}/g, ''), /[A-Za-z]/, pseudo);
  }
  // An upper-case text stays upper case; whitespace around it stays outside.
  assert.doesNotMatch(pseudoText('TERMINAL LOG'), /\p{Ll}/u);
  assert.match(pseudoText('\n    Settings  '), /^\n {4}\[\S.*\] {2}$/s);
  assert.equal(pseudoText(' \n '), ' \n ');
  assert.equal(pseudoText(''), '');
});

// Everything that does not hold, on every tab and in the dialog, as one list.
async function problems(lang, size, transform) {
  const session = await openInLanguage(env, { lang, size, transform });
  const found = {};
  const note = (where, result) => {
    const wrong = layoutProblems(result, session.englishHeaderHeight);
    if (Object.keys(wrong).length) found[where] = wrong;
  };
  try {
    for (const tab of TABS) {
      await session.page.click(tab.button);
      note(tab.name, await measure(session));
    }
    await openUpdateDialog(session);
    note('update dialog', await measure(session));
    await showUpdateProgress(session);
    note('update dialog downloading', await measure(session));
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.close();
  }
  return found;
}

async function holds(lang, transform) {
  const found = {};
  for (const size of [MINIMUM_SIZE, DEFAULT_SIZE]) {
    const wrong = await problems(lang, size, transform);
    if (Object.keys(wrong).length) found[`${size.width} x ${size.height}`] = wrong;
  }
  assert.deepEqual(found, {});
}

// The test's own texts in place of the English ones.
for (const lang of ['en', 'qps-ploc', 'de', 'fr', 'ja', 'ko']) {
  test(`${lang} (the test's texts): at the minimum and the default size every text fits and no controls overlap`, () =>
    holds(lang, true));
}

// The page's own languages: its pseudo-language once its script has one, and
// each language whose catalog has texts.
const script = readFileSync(
  fileURLToPath(new URL('../dist/index-BLo46hFx.js', import.meta.url)),
  'utf8',
);
const catalogs = fileURLToPath(new URL('../locales/page/', import.meta.url));
const translated = readdirSync(catalogs)
  .filter((file) => file.endsWith('.json') && file !== 'en.json')
  .filter((file) => {
    try {
      return Object.keys(JSON.parse(readFileSync(join(catalogs, file), 'utf8'))).length > 0;
    } catch {
      return false;
    }
  })
  .map((file) => file.replace(/\.json$/, ''));
for (const lang of ['qps-ploc', ...translated]) {
  const skip =
    lang === 'qps-ploc' && !script.includes('qps-ploc') && 'the page has no pseudo-language yet';
  test(
    `${lang} (the page's texts): at the minimum and the default size every text fits and no controls overlap`,
    { skip },
    () => holds(lang, false),
  );
}

// The check itself finds each kind of fault it is there for, and passes over
// the boxes that cut their text on purpose.
test('the layout check finds cut texts, overlapping controls and a header on two lines', async () => {
  const cases = [
    {
      what: 'a button of fixed width that cuts its text',
      breaks: () =>
        Object.assign(document.getElementById('btnLaunch').style, {
          width: '40px',
          whiteSpace: 'nowrap',
          overflow: 'hidden',
        }),
      finds: { clipped: [/^button#btnLaunch /] },
    },
    {
      what: 'an update button text too long for the title bar (it gives way, cut short)',
      breaks: () => {
        document.getElementById('btnCheckUpdatesText').textContent =
          'Nach Aktualisierungen suchen, herunterladen und danach installieren';
      },
      finds: { clipped: [/^span#btnCheckUpdatesText /] },
    },
    {
      what: 'a status text that pushes the window buttons out of the window',
      breaks: () => {
        document.getElementById('gameStatusBadgeText').textContent =
          'Einrichtung erforderlich '.repeat(6);
      },
      finds: {
        clipped: [
          /^header#appHeader /,
          /^div\.window-buttons: .* outside the window$/,
          /^button#btnWindowClose: .* outside the window$/,
        ],
      },
    },
    {
      what: 'a header button that wraps its text',
      breaks: () => {
        Object.assign(document.getElementById('btnCheckUpdates').style, {
          whiteSpace: 'normal',
          height: 'auto',
          width: '90px',
        });
      },
      finds: { headerWrapped: [/^span#btnCheckUpdatesText /] },
    },
    {
      what: 'two tabs on top of each other',
      breaks: () => {
        document.getElementById('tabBtnBuild').style.marginLeft = '-60px';
      },
      finds: { overlapping: [/^button#tabBtnFixes .* \/ button#tabBtnBuild /] },
    },
    {
      what: 'a placeholder wider than its field',
      breaks: () => {
        document.querySelector('#tabBtnBuild').click();
        document.getElementById('txtIsoPath').placeholder =
          'Select the .iso file of the game disc you own and have extracted to this computer...';
      },
      finds: { placeholders: [/^input#txtIsoPath/] },
    },
    {
      what: 'a long running stage line (it ends in an ellipsis on purpose)',
      breaks: () => {
        document.querySelector('#tabBtnBuild').click();
        document.getElementById('buildStageText').textContent = 'Extracting '.repeat(40);
      },
      finds: {},
    },
  ];
  for (const { what, breaks, finds } of cases) {
    const session = await openInLanguage(env, { lang: 'en', size: MINIMUM_SIZE, transform: false });
    try {
      await session.page.evaluate(breaks);
      const wrong = layoutProblems(await measure(session), session.englishHeaderHeight);
      assert.deepEqual(
        Object.keys(wrong).sort(),
        Object.keys(finds).sort(),
        `${what}: ${JSON.stringify(wrong)}`,
      );
      // Each named fault is among those found.
      for (const [kind, patterns] of Object.entries(finds)) {
        for (const pattern of patterns) {
          assert.ok(
            wrong[kind].some((entry) => pattern.test(entry)),
            `${what}: ${pattern} in ${wrong[kind].join('; ')}`,
          );
        }
      }
    } finally {
      await session.close();
    }
  }
});

// Japanese and Korean take their own faces first (Windows' UI faces, then
// their own Noto face); as in English, the Linux stacks are the same less the
// families only Windows and macOS have.
test('the Japanese and Korean font stacks', async () => {
  const session = await env.open({ viewport: DEFAULT_SIZE });
  try {
    const stacks = {};
    for (const lang of ['en', 'ja', 'ko']) {
      stacks[lang] = await session.page.evaluate(fontStacks, {
        names: { sans: '--fontSans', sansLinux: '--fontSansLinux', monoLinux: '--fontMonoLinux' },
        lang,
      });
    }
    const elsewhere = new Set([
      '-apple-system',
      'BlinkMacSystemFont',
      'Segoe UI',
      'Yu Gothic UI',
      'Meiryo UI',
      'Malgun Gothic',
    ]);
    const cjk = (stack) => stack.filter((family) => /CJK|Gothic|Meiryo/.test(family));
    assert.deepEqual(cjk(stacks.ja.sans), [
      'Yu Gothic UI',
      'Meiryo UI',
      'Noto Sans CJK JP',
      'Noto Sans CJK KR',
    ]);
    assert.deepEqual(cjk(stacks.ko.sans), [
      'Malgun Gothic',
      'Noto Sans CJK KR',
      'Noto Sans CJK JP',
    ]);
    assert.deepEqual(cjk(stacks.ko.monoLinux), ['Noto Sans Mono CJK KR']);
    for (const lang of ['ja', 'ko']) {
      const { sans, sansLinux, body } = stacks[lang];
      assert.deepEqual(
        sansLinux,
        sans.filter((family) => !elsewhere.has(family)),
        lang,
      );
      // The Latin faces come first, as in English.
      assert.deepEqual(sans.slice(0, 3), stacks.en.sans.slice(0, 3), lang);
      assert.match(
        body,
        lang === 'ja' ? /Yu Gothic UI/ : /Malgun Gothic/,
        "the body takes the language's stack",
      );
    }
  } finally {
    await session.close();
  }
});
