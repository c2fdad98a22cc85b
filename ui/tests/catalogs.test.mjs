// The translation catalogs, page and native: valid JSON, one flat object of
// texts and plural forms, and every language with exactly the keys of English,
// the same placeholders in every form and only its own plural categories.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const LANGUAGES = ['en', 'es', 'fr', 'de', 'it', 'ko', 'ja', 'pt'];
const KINDS = ['page', 'native'];
const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9]*)\}/g;
// Any brace that is not part of a placeholder: there is no escape for one.
const STRAY_BRACE = /[{}]/;

const folder = (kind) => fileURLToPath(new URL(`../locales/${kind}/`, import.meta.url));
const filesOf = (kind) => readdirSync(folder(kind)).filter((name) => name.endsWith('.json')).sort();

function read(kind, file) {
  const text = readFileSync(`${folder(kind)}${file}`, 'utf8');
  let parsed;
  assert.doesNotThrow(() => (parsed = JSON.parse(text)), `${kind}/${file} is not valid JSON`);
  assert.ok(parsed && typeof parsed === 'object' && !Array.isArray(parsed), `${kind}/${file} is not one JSON object`);
  return parsed;
}

const placeholders = (text) => [...new Set(Array.from(text.matchAll(PLACEHOLDER), (m) => m[1]))].sort().join(',');

// Every problem of one message, as lines naming the key.
function messageProblems(key, message, english, lang) {
  const problems = [];
  const forms = typeof message === 'string' ? { '': message } : message;
  if (!forms || typeof forms !== 'object' || Array.isArray(forms)) return [`${key}: neither a text nor plural forms`];
  if (typeof english === 'string' && typeof message !== 'string') problems.push(`${key}: plural forms where English has a text`);
  if (typeof english === 'object' && typeof message === 'string') problems.push(`${key}: a text where English has plural forms`);
  if (typeof message === 'object') {
    const categories = new Intl.PluralRules(lang).resolvedOptions().pluralCategories;
    if (!('other' in message)) problems.push(`${key}: no "other" form`);
    for (const category of Object.keys(message)) {
      if (!categories.includes(category)) problems.push(`${key}: "${category}" is not a plural form of ${lang}`);
    }
  }
  const reference = typeof english === 'string' ? english : english?.other;
  for (const [form, text] of Object.entries(forms)) {
    const name = form ? `${key}.${form}` : key;
    if (typeof text !== 'string') {
      problems.push(`${name}: not a text`);
      continue;
    }
    if (text.trim() === '') problems.push(`${name}: empty`);
    if (STRAY_BRACE.test(text.replace(PLACEHOLDER, ''))) problems.push(`${name}: a brace outside a placeholder`);
    if (typeof reference === 'string' && placeholders(text) !== placeholders(reference)) {
      problems.push(`${name}: placeholders {${placeholders(text)}}, English has {${placeholders(reference)}}`);
    }
  }
  return problems;
}

for (const kind of KINDS) {
  describe(`${kind} catalogs`, () => {
    test('the English catalog is sound', () => {
      const english = read(kind, 'en.json');
      const problems = [];
      for (const [key, message] of Object.entries(english)) {
        if (!/^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*)+$/.test(key)) problems.push(`${key}: not a dotted lower camel case key`);
        problems.push(...messageProblems(key, message, typeof message === 'string' ? message : message?.other, 'en'));
      }
      assert.deepEqual(problems, []);
    });

    test('every file is one of the languages', () => {
      const unknown = filesOf(kind).filter((file) => !LANGUAGES.includes(file.replace(/\.json$/, '')));
      assert.deepEqual(unknown, [], 'catalogs of no user-interface language');
    });

    for (const file of filesOf(kind).filter((name) => name !== 'en.json')) {
      const lang = file.replace(/\.json$/, '');
      test(`${lang} has exactly the English keys, the same placeholders and its own plural forms`, () => {
        const english = read(kind, 'en.json');
        const translated = read(kind, file);
        const missing = Object.keys(english).filter((key) => !Object.hasOwn(translated, key));
        const extra = Object.keys(translated).filter((key) => !Object.hasOwn(english, key));
        const problems = Object.entries(translated)
          .filter(([key]) => Object.hasOwn(english, key))
          .flatMap(([key, message]) => messageProblems(key, message, english[key], lang));
        assert.deepEqual({ missing, extra, problems }, { missing: [], extra: [], problems: [] });
      });
    }

    test('all eight languages are there', () => {
      const present = filesOf(kind).map((file) => file.replace(/\.json$/, ''));
      const missing = LANGUAGES.filter((lang) => !present.includes(lang));
      assert.deepEqual(missing, [], `${kind} catalogs missing for: ${missing.join(', ')}`);
    });
  });
}
