// Longer and other-script texts keep the layout whole: with every text in the
// pseudo-language (40 % longer, accented) and with long German and French and
// Japanese and Korean samples, at the window's minimum and default sizes, no
// text is cut or runs out of its box, no two controls overlap and the header
// stays one line, on every tab and in the update dialog.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startPageEnvironment } from './page_harness.mjs';
import { DEFAULT_SIZE, MINIMUM_SIZE, TABS, loadPseudoText } from './layout_check.mjs';
import { measure, openInLanguage, openUpdateDialog, showUpdateProgress } from './long_texts_page.mjs';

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
    { english: 'Extracting {folder} from {image} ({percent})', placeholders: ['{folder}', '{image}', '{percent}'] },
    {
      english: 'Game assets or executable are missing. Extract your legally owned game disc to play!',
      placeholders: [],
    },
  ];
  for (const { english, placeholders } of cases) {
    const pseudo = pseudoText(english);
    assert.ok(pseudo.length >= Math.ceil(english.length * 1.4), `${pseudo} is 40 % longer than ${english}`);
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
    const wrong = {};
    if (result.clipped.length) wrong.clipped = result.clipped;
    if (result.placeholders.length) wrong.placeholders = result.placeholders;
    if (result.overlapping.length) wrong.overlapping = result.overlapping;
    if (result.headerWrapped.length) wrong.headerWrapped = result.headerWrapped;
    if (Math.abs(result.headerHeight - session.englishHeaderHeight) > 0.5) wrong.headerHeight = result.headerHeight;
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

for (const lang of ['en', 'qps-ploc', 'de', 'fr', 'ja', 'ko']) {
  test(`${lang}: at the minimum and the default window size every text fits and no controls overlap`, async () => {
    for (const size of [MINIMUM_SIZE, DEFAULT_SIZE]) {
      assert.deepEqual(await problems(lang, size, true), {}, `${lang} at ${size.width} x ${size.height}`);
    }
  });
}
