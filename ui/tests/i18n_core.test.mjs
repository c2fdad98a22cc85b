// The page's texts without the page: the language the document names, a
// catalog read against the English one, plural forms, placeholders and
// numbers. Compiled from the TypeScript source and imported without a browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const compiled = await build({
  entryPoints: [fileURLToPath(new URL('../src/i18n-core.ts', import.meta.url))],
  bundle: true,
  format: 'esm',
  write: false,
  logLevel: 'warning',
});
const { uiLanguageOf, readCatalog, mapCatalog, placeholdersOf, Translator } = await import(
  `data:text/javascript;base64,${Buffer.from(compiled.outputFiles[0].text).toString('base64')}`
);

const ENGLISH = {
  'a.plain': 'Settings',
  'a.folder': 'Extracting ISO files to {folder}...',
  'a.lines': { one: '{count} line', other: '{count} lines' },
  'a.two': '{a} and {b}',
};

describe('the document language', () => {
  test('one of the eight or the pseudo-language; anything else is English', () => {
    const cases = [
      ['de', 'de'], ['ja', 'ja'], ['pt', 'pt'], ['en', 'en'], ['DE', 'de'], [' fr ', 'fr'],
      ['qps-ploc', 'qps-ploc'], ['QPS-PLOC', 'qps-ploc'],
      ['de-DE', 'en'], ['nl', 'en'], ['', 'en'], [null, 'en'], [undefined, 'en'], ['qps', 'en'],
    ];
    for (const [lang, expected] of cases) assert.equal(uiLanguageOf(lang), expected, String(lang));
  });
});

describe('reading a catalog against English', () => {
  test('a sound catalog is taken whole, with no faults; extra keys are ignored', () => {
    const german = {
      'a.plain': 'Einstellungen',
      'a.folder': 'ISO-Dateien werden nach {folder} entpackt ...',
      'a.lines': { one: '{count} Zeile', other: '{count} Zeilen' },
      'a.two': '{b} und {a}',
      'a.extra': 'nicht gebraucht',
    };
    const { messages, faults } = readCatalog(german, ENGLISH, 'de');
    assert.deepEqual(faults, []);
    const { 'a.extra': _extra, ...expected } = german;
    assert.deepEqual(messages, expected);
  });

  test('each unsound text falls back to English and is named with the reason', () => {
    const cases = [
      ['a.plain', undefined, 'missing'],
      ['a.plain', 42, 'not a text'],
      ['a.plain', { other: 'x' }, 'not a text'],
      ['a.folder', 'ISO-Dateien werden entpackt', 'other placeholders'],
      ['a.folder', 'nach {ordner}', 'other placeholders'],
      ['a.lines', '{count} Zeilen', 'not plural forms'],
      ['a.lines', { one: '{count} Zeile' }, 'no "other" form'],
      ['a.lines', { one: '{count} Zeile', few: '{count} Zeilen', other: '{count} Zeilen' }, 'unknown plural form'],
      ['a.lines', { one: 'eine Zeile', other: '{count} Zeilen' }, 'other placeholders'],
      ['a.lines', { one: 1, other: '{count} Zeilen' }, 'not plural forms'],
    ];
    for (const [key, value, reason] of cases) {
      const catalog = { ...ENGLISH, [key]: value };
      if (value === undefined) delete catalog[key];
      const { messages, faults } = readCatalog(catalog, ENGLISH, 'de');
      assert.deepEqual(faults, [`${key} (${reason})`], `${key} = ${JSON.stringify(value)}`);
      assert.deepEqual(messages[key], ENGLISH[key]);
    }
  });

  test('the plural forms are those of the catalog\'s language', () => {
    const japanese = { ...ENGLISH, 'a.lines': { other: '{count} 行' } };
    assert.deepEqual(readCatalog(japanese, ENGLISH, 'ja').faults, []);
    const withOne = { ...ENGLISH, 'a.lines': { one: '{count} 行', other: '{count} 行' } };
    assert.deepEqual(readCatalog(withOne, ENGLISH, 'ja').faults, ['a.lines (unknown plural form)']);
  });

  test('a file that is not one JSON object is all English, with one fault', () => {
    for (const raw of [null, [], 'text', 7]) {
      const { messages, faults } = readCatalog(raw, ENGLISH, 'fr');
      assert.deepEqual(messages, ENGLISH);
      assert.deepEqual(faults, ['the file is not a JSON object']);
    }
  });

  test('placeholders are the named ones in braces, each once, sorted', () => {
    assert.deepEqual(placeholdersOf('{b} {a} {b} {} {1x} { c }'), ['a', 'b']);
  });
});

describe('looking texts up', () => {
  test('placeholders are filled in; numbers in the language\'s format; an unknown one stays', () => {
    const tr = new Translator('de', ENGLISH);
    assert.equal(tr.t('a.folder', { folder: 'C:\\Spiele' }), 'Extracting ISO files to C:\\Spiele...');
    assert.equal(tr.t('a.two', { a: 1234.5, b: 'x' }), '1.234,5 and x');
    assert.equal(tr.t('a.two', { a: '{b}' , b: 'y' }), '{b} and y', 'a value is not read again');
    assert.equal(tr.t('a.two', { a: 'x' }), 'x and {b}');
    assert.equal(tr.t('no.such.key'), 'no.such.key');
  });

  test('the count chooses the plural form by the language\'s rules', () => {
    const forms = { 'a.lines': { one: '{count} ligne', many: '{count} de lignes', other: '{count} lignes' } };
    const french = new Translator('fr', forms);
    assert.equal(french.t('a.lines', { count: 0 }), '0 ligne');
    assert.equal(french.t('a.lines', { count: 1 }), '1 ligne');
    assert.equal(french.t('a.lines', { count: 2 }), '2 lignes');
    assert.equal(french.t('a.lines', { count: 1000000 }), '1\u202f000\u202f000 de lignes');
    const english = new Translator('en', ENGLISH);
    assert.equal(english.t('a.lines', { count: 1 }), '1 line');
    assert.equal(english.t('a.lines', { count: 0 }), '0 lines');
    assert.equal(english.t('a.lines'), '{count} lines', 'no count: the other form');
  });

  test('the pseudo-language changes every text and form and keeps English rules', () => {
    const mapped = mapCatalog(ENGLISH, (text) => `<${text}>`);
    assert.deepEqual(mapped['a.lines'], { one: '<{count} line>', other: '<{count} lines>' });
    const tr = new Translator('qps-ploc', mapped);
    assert.equal(tr.t('a.lines', { count: 1 }), '<1 line>');
    assert.equal(tr.percent(42), '42%');
  });
});

describe('numbers', () => {
  const cases = [
    // lang, percent 42, percent 100, sensitivity 1.5, sensitivity 10, elapsed 134 s, elapsed 3734 s
    ['en', '42%', '100%', '1.5', '10.0', '2:14', '1:02:14'],
    ['de', '42\u00a0%', '100\u00a0%', '1,5', '10,0', '2:14', '1:02:14'],
    ['fr', '42\u00a0%', '100\u00a0%', '1,5', '10,0', '2:14', '1:02:14'],
    ['es', '42\u00a0%', '100\u00a0%', '1,5', '10,0', '2:14', '1:02:14'],
    ['ja', '42%', '100%', '1.5', '10.0', '2:14', '1:02:14'],
  ];
  for (const [lang, p42, p100, s15, s10, short, long] of cases) {
    test(`written the ${lang} way`, () => {
      const tr = new Translator(lang, {});
      assert.equal(tr.percent(42), p42);
      assert.equal(tr.percent(100), p100);
      assert.equal(tr.percent(0).replace(/\D/g, ''), '0');
      assert.equal(tr.oneDecimal(1.5), s15);
      assert.equal(tr.oneDecimal(10), s10);
      assert.equal(tr.elapsed(134_900), short);
      assert.equal(tr.elapsed(3_734_000), long);
      assert.equal(tr.elapsed(-5), '0:00');
    });
  }

  test('the decimals asked for', () => {
    const tr = new Translator('de', {});
    assert.equal(tr.number(0.85, { minimumFractionDigits: 2, maximumFractionDigits: 2 }), '0,85');
    assert.equal(tr.number(1, { minimumFractionDigits: 1, maximumFractionDigits: 1 }), '1,0');
  });
});
