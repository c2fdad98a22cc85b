// The page in the language the launcher serves it in: the markup's texts and
// the script's, numbers in the language's format, and English for whatever
// the catalog lacks, a broken catalog and a missing one, logged once.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startPageEnvironment } from './page_harness.mjs';

const ENGLISH = JSON.parse(readFileSync(fileURLToPath(new URL('../locales/page/en.json', import.meta.url)), 'utf8'));

// A German test catalog: English everywhere but these, and one key left out.
const GERMAN_TEXTS = {
  'tabs.settings': 'Einstellungen',
  'tabs.fixes': 'Korrekturen & Patches',
  'header.checkUpdatesTitle': 'Nach Updates suchen',
  'window.minimize': 'Minimieren',
  'window.restore': 'Wiederherstellen',
  'settings.mouseSensitivity.value': '{value}x',
  'fixes.fov.narrow': '{value}x (Schmal)',
  'fixes.stepFix.description': 'Skaliert den Bewegungsschritt an kleinen Kanten bei >80 FPS. {warning}',
  'fixes.stepFix.warning': 'Deaktiviert lassen, wenn die Figur weggedrückt wird.',
  'update.dialog.sentence': 'Eine neue Version von {product} ist verfügbar: {version}',
  'build.stage.line': '[{stage}/{total}] {text}',
  'build.stage.extract': 'ISO-Dateien werden nach {folder} entpackt ...',
  'header.statusSetup': 'Einrichtung nötig',
  'build.alert.selectIso': 'Bitte zuerst das Disc-Image des Spiels (.iso) auswählen.',
};
const GERMAN = { ...ENGLISH, ...GERMAN_TEXTS };
delete GERMAN['tabs.build'];

let env;
before(async () => {
  env = await startPageEnvironment();
});
after(() => env.stop());

const tabs = (session) =>
  session.page.evaluate(() => Array.from(document.querySelectorAll('#tabBar .tab-button > span[data-i18n]'), (s) => s.textContent));

const pageTextLines = (lines) => lines.filter((line) => line.startsWith('Page texts'));

// Every keyed text and attribute of the document, whitespace as it renders.
const keyedTexts = (session) =>
  session.page.evaluate(() => {
    const squeeze = (text) => (text ?? '').replace(/\s+/g, ' ').trim();
    const selector = '[data-i18n], [data-i18n-title], [data-i18n-aria-label], [data-i18n-placeholder], [data-i18n-percent]';
    return Array.from(document.querySelectorAll(selector), (element) => [
      element.id || element.getAttribute('data-i18n') || element.outerHTML.slice(0, 60),
      squeeze(element.textContent),
      element.getAttribute('title'),
      element.getAttribute('aria-label'),
      element.getAttribute('placeholder'),
    ]);
  });

describe('a translated page', () => {
  test('German: the markup, the script, a missing key and the numbers', async () => {
    const answers = { load_settings: { value: { MouseSensitivity: 1.5, FovScale: 0.85 } } };
    await env.withPage({ lang: 'de', answers, catalogs: { '/locales/page/de.json': GERMAN } }, async (session) => {
      const { page } = session;
      assert.deepEqual(await tabs(session), ['Einstellungen', 'Korrekturen & Patches', 'Setup Game']);
      assert.equal(await page.getAttribute('#btnCheckUpdates', 'title'), 'Nach Updates suchen');
      assert.equal(await page.getByRole('button', { name: 'Minimieren', exact: true }).count(), 1);
      assert.equal(await page.getAttribute('#btnWindowMinimize', 'title'), 'Minimieren');
      assert.equal(await session.text('#gameStatusBadgeText'), 'Einrichtung nötig');
      // The untranslated rest stays English.
      assert.equal(await page.getAttribute('#btnWindowMaximize', 'title'), 'Maximize');
      assert.equal(await session.text('#btnLaunchText'), 'SETUP GAME FIRST');

      assert.equal(await session.text('#mouseSensitivityVal'), '1,5x');
      assert.equal(await page.getAttribute('#mouseSensitivity', 'aria-valuetext'), '1,5x');
      assert.equal(await session.text('#buildPercentText'), '0\u00a0%');
      // The drop-down shows the option's translated text, the number the German way.
      assert.equal(await page.locator('#fovScale option[value="0.85"]').textContent(), '0,85x (Schmal)');
      await page.click('#tabBtnFixes');
      assert.match(await page.locator('#tabFixes').innerText(), /0,85x \(Schmal\)/);
      // A text with an element inside keeps the element, translated by its own key.
      const description = await page.evaluate(() => {
        const tile = document.querySelector('[data-i18n="fixes.stepFix.description"]');
        return [tile.textContent, tile.querySelector('strong.tile-warning')?.textContent];
      });
      assert.deepEqual(description, [
        'Skaliert den Bewegungsschritt an kleinen Kanten bei >80 FPS. Deaktiviert lassen, wenn die Figur weggedrückt wird.',
        'Deaktiviert lassen, wenn die Figur weggedrückt wird.',
      ]);

      // A message box from the script.
      await page.click('#tabBtnBuild');
      await page.click('#btnStartBuild');
      assert.deepEqual(await session.waitForDialogs(1), [
        { type: 'alert', message: 'Bitte zuerst das Disc-Image des Spiels (.iso) auswählen.' },
      ]);

      // The stage text of a step the page knows, and the percent.
      await session.emit('build-stage', { stage: 1, total: 3, description: 'Extracting ISO files to /g...', step: 'extract', folder: '/g' });
      assert.equal(await session.text('#buildStageText'), '[1/3] ISO-Dateien werden nach /g entpackt ...');
      assert.equal(await session.text('#buildPercentText'), '25\u00a0%');
      // A step it does not know shows the native description.
      await session.emit('build-stage', { stage: 2, total: 3, description: 'Doing something new...', step: 'future' });
      assert.equal(await session.text('#buildStageText'), '[2/3] Doing something new...');

      assert.deepEqual(session.catalogRequests, ['/locales/page/de.json']);
      const logged = pageTextLines(await session.logLines());
      assert.equal(logged.length, 1, logged.join('\n'));
      assert.match(logged[0], /^Page texts \(de\): 1 of \d+ texts show in English: tabs\.build \(missing\)$/);
    });
  });

  test('the update dialog sentence keeps its product name and version', async () => {
    await env.withPage({ lang: 'de', catalogs: { '/locales/page/de.json': GERMAN } }, async (session) => {
      await session.page.evaluate(() => document.getElementById('updateModalVersion').append('v9.9.9'));
      const sentence = await session.page.evaluate(() => {
        const p = document.getElementById('updateModalSentence');
        return [p.textContent, p.querySelector('strong')?.textContent, p.querySelector('#updateModalVersion')?.textContent];
      });
      assert.deepEqual(sentence, ['Eine neue Version von Velmoria Zozizo ist verfügbar: v9.9.9', 'Velmoria Zozizo', 'v9.9.9']);
    });
  });

  test('the markup\'s English is the English catalog', async () => {
    // The English catalog served as Japanese (whose numbers are written as
    // English ones): the page writes every keyed text from the catalog, and
    // must come out as the untouched English markup.
    const english = await env.open({});
    const rewritten = await env.open({ lang: 'ja', catalogs: { '/locales/page/ja.json': ENGLISH } });
    try {
      const want = await keyedTexts(english);
      const got = await keyedTexts(rewritten);
      assert.ok(want.length > 100, `only ${want.length} keyed elements`);
      assert.deepEqual(got, want);
      assert.deepEqual(pageTextLines(await rewritten.logLines()), []);
      assert.deepEqual(english.catalogRequests, [], 'English needs no catalog');
    } finally {
      await english.close();
      await rewritten.close();
    }
  });
});

describe('falling back to English', () => {
  const cases = [
    ['a broken catalog', '{"tabs.settings": "Einstellungen", ', /^Page texts \(de\): could not read \/locales\/page\/de\.json \(not valid JSON \(.+\)\); the page shows in English$/],
    ['a missing catalog', null, /^Page texts \(de\): could not read \/locales\/page\/de\.json \(HTTP 404\); the page shows in English$/],
    ['a catalog that is not an object', '["Einstellungen"]', /^Page texts \(de\): could not read \/locales\/page\/de\.json \(not one JSON object\); the page shows in English$/],
  ];
  for (const [name, served, line] of cases) {
    test(`${name}: English everywhere, one log line`, async () => {
      const reference = await env.open({});
      try {
        await env.withPage({ lang: 'de', catalogs: { '/locales/page/de.json': served } }, async (session) => {
          assert.deepEqual(await tabs(session), ['Settings', 'Fixes & Patches', 'Setup Game']);
          assert.deepEqual(await keyedTexts(session), await keyedTexts(reference));
          assert.equal(await session.text('#mouseSensitivityVal'), '1.0x', 'English numbers too');
          assert.equal(await session.page.getAttribute('html', 'lang'), 'en', 'and said to be English');
          const logged = pageTextLines(await session.logLines());
          assert.equal(logged.length, 1, logged.join('\n'));
          assert.match(logged[0], line);
        });
      } finally {
        await reference.close();
      }
    });
  }

  test('a language the launcher has no texts for is English, and fetches nothing', async () => {
    await env.withPage({ lang: 'nl' }, async (session) => {
      assert.deepEqual(await tabs(session), ['Settings', 'Fixes & Patches', 'Setup Game']);
      assert.deepEqual(session.catalogRequests, []);
      assert.deepEqual(pageTextLines(await session.logLines()), []);
    });
  });
});

test('the pseudo-language lengthens every text without a catalog', async () => {
  await env.withPage({ lang: 'qps-ploc' }, async (session) => {
    assert.deepEqual(session.catalogRequests, []);
    const english = ['Settings', 'Fixes & Patches', 'Setup Game'];
    const shown = await tabs(session);
    shown.forEach((text, index) => {
      assert.notEqual(text, english[index]);
      assert.ok(text.length >= english[index].length * 1.3, text);
    });
    assert.match(await session.text('#mouseSensitivityVal'), /1\.0/, 'English numbers');
    assert.doesNotMatch(await session.text('#mouseSensitivityVal'), /[{}]/);
  });
});

describe('keys in use', () => {
  const source = fileURLToPath(new URL('../src/', import.meta.url));
  const scripts = readdirSync(source)
    .filter((name) => name.endsWith('.ts'))
    .map((name) => readFileSync(`${source}${name}`, 'utf8'))
    .join('\n');
  const markup = readFileSync(fileURLToPath(new URL('../index.html', import.meta.url)), 'utf8');
  const groups = new Set(Object.keys(ENGLISH).map((key) => key.split('.')[0]));
  // Quoted literals shaped like a key of one of the catalog's groups.
  const literals = new Set(
    Array.from(scripts.matchAll(/'([a-z][a-zA-Z0-9]*(?:\.[a-z][a-zA-Z0-9]*)+)'/g), (m) => m[1]).filter((key) =>
      groups.has(key.split('.')[0]),
    ),
  );
  const attributes = new Set(Array.from(markup.matchAll(/data-i18n(?:-[a-z-]+)?="([^"]+)"/g), (m) => m[1]));

  test('every key the script or the markup names is in the English catalog', () => {
    const unknown = [...literals].filter((key) => !Object.hasOwn(ENGLISH, key));
    const unknownInMarkup = [...attributes].filter(
      (key) => !Object.hasOwn(ENGLISH, key) && !/^[a-z]+$/.test(key) && !/^[\d.]+$/.test(key),
    );
    assert.deepEqual({ unknown, unknownInMarkup }, { unknown: [], unknownInMarkup: [] });
  });

  test('every key of the English catalog is used', () => {
    const unused = Object.keys(ENGLISH).filter((key) => !literals.has(key) && !attributes.has(key));
    assert.deepEqual(unused, []);
  });
});
