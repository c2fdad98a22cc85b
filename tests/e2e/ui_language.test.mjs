// The launcher in the system's language: started under LANG=de_DE.UTF-8 and
// LANG=ja_JP.UTF-8 (nothing else of the locale environment set), the page's
// document says that language at its start, its tabs read the texts of
// ui/locales/page/<language>.json, and the native file chooser is titled in
// it, with the text of ui/locales/native/<language>.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { eventually, withLauncher } from './launcher_harness.mjs';

const LOCALES = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui', 'locales');
const CATALOGS = join(LOCALES, 'native');
const pageCatalog = (language) => JSON.parse(readFileSync(join(LOCALES, 'page', `${language}.json`), 'utf8'));

// The launcher's visible windows titled exactly `name`. They are found by
// their class and their titles compared here: xdotool's name search reads the
// legacy title, which a launcher in the C library's fallback locale cannot
// write in Japanese.
function visibleWindows(name) {
  let ids;
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'velmoria-launcher']).toString().trim().split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool fails when nothing matches
  }
  return ids.filter((id) => {
    try {
      return execFileSync('xdotool', ['getwindowname', id]).toString().replace(/\n$/, '') === name;
    } catch {
      return false;  // the window went away meanwhile
    }
  });
}

// GLib skips an empty variable as it does an unset one.
const localeEnvironment = (lang) => ({ LANG: lang, LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' });

for (const [lang, language] of [['de_DE.UTF-8', 'de'], ['ja_JP.UTF-8', 'ja']]) {
  test(`ui language: under LANG=${lang} the page starts in ${language} and the file chooser speaks it`, async () => {
    await withLauncher({ env: localeEnvironment(lang) }, async (launcher) => {
      assert.equal(await launcher.evaluate('document.documentElement.lang'), language);
      assert.ok(launcher.logLines().includes(`[NATIVE] UI language: ${language}`), 'the log names the language');

      const texts = pageCatalog(language);
      const tabs = await eventually(async () => {
        const shown = await launcher.evaluate(
          "[...document.querySelectorAll('#tabBar [role=tab] > span:not([aria-hidden])')].map((span) => span.textContent.trim())",
        );
        return shown[0] === texts['tabs.settings'] && shown;
      }, 'the translated tabs');
      assert.deepEqual(tabs, [texts['tabs.settings'], texts['tabs.fixes'], texts['tabs.build']]);
      assert.notDeepEqual(tabs, ['Settings', 'Fixes & Patches', 'Setup Game']);

      // The translators' catalog: the title the launcher must show.
      const file = join(CATALOGS, `${language}.json`);
      assert.ok(existsSync(file), `the native catalog ${file} is not there yet`);
      const title = JSON.parse(readFileSync(file, 'utf8'))['picker.isoTitle'];
      assert.equal(typeof title, 'string', `${file} has a picker.isoTitle`);
      const english = JSON.parse(readFileSync(join(CATALOGS, 'en.json'), 'utf8'))['picker.isoTitle'];
      assert.notEqual(title, english, 'the title is translated');

      await launcher.send('Runtime.evaluate', {
        expression: "(document.getElementById('tabBtnBuild').click(), setTimeout(() => document.getElementById('btnBrowseIso').click(), 20), true)",
        returnByValue: true,
      });
      const [dialog] = await eventually(() => visibleWindows(title).length === 1 && visibleWindows(title), `the ${title} dialog`, 120000);
      execFileSync('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Escape']);
      await eventually(() => visibleWindows(title).length === 0, 'the dialog to close');
    });
  });
}

test('ui language: an unsupported system language and the C locale start the page in English', async () => {
  for (const lang of ['nl_NL.UTF-8', 'C.UTF-8']) {
    await withLauncher({ env: localeEnvironment(lang) }, async (launcher) => {
      assert.equal(await launcher.evaluate('document.documentElement.lang'), 'en', lang);
    });
  }
});

test('ui language: LANGUAGE comes before LANG, as GLib reads them', async () => {
  await withLauncher({ env: { LANG: 'de_DE.UTF-8', LANGUAGE: 'nl:ja', LC_ALL: '', LC_MESSAGES: '' } }, async (launcher) => {
    assert.equal(await launcher.evaluate('document.documentElement.lang'), 'ja');
  });
});
