// The page (page_harness.mjs) with its longest texts in another language, for
// the long-text layout test and the screenshot tool. A language comes either
// from the page itself (the document's lang set as the launcher serves it,
// the catalogs served from dist/) or, with `transform`, from the test's own
// replacement of the English texts: the pseudo-language for qps-ploc, the
// samples of layout_check.mjs for the others.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import {
  NOT_MESSAGES,
  SAMPLES,
  loadPseudoText,
  measureLayout,
  replaceTexts,
  INTENTIONAL_CUTS,
} from './layout_check.mjs';

const dist = fileURLToPath(new URL('../dist/', import.meta.url));
let pseudo;

// The update button's text at 100 % in `lang`, as the page would write it:
// the language's own message (English where it has none) and percent.
async function fullUpdateText(lang) {
  const read = async (name) => JSON.parse(await readFile(`${dist}locales/page/${name}.json`, 'utf8'));
  const english = (await read('en'))['update.button.updating'];
  const own = lang === 'en' || lang === 'qps-ploc' ? undefined : (await read(lang).catch(() => ({})))['update.button.updating'];
  const numbers = lang === 'qps-ploc' ? 'en' : lang;
  const text = (own ?? english).replace('{percent}', new Intl.NumberFormat(numbers, { style: 'percent' }).format(1));
  if (lang !== 'qps-ploc') return text;
  pseudo ??= await loadPseudoText();
  return pseudo.pseudoText(text);
}

const UPDATE = { rid: 1, version: '9.9.9', body: 'Fixes and improvements.\n'.repeat(12) };

// Opens the page at `size` in dev mode (its dev-only rows shown) with the
// texts at their longest: the setup banner, the update button's progress,
// the Cancel button of a running build.
export async function openInLanguage(env, { lang, size, transform }) {
  const session = await env.open({
    viewport: size,
    answers: { is_dev_mode: { value: true }, 'shell:updater.check': { value: UPDATE } },
  });
  if (lang !== 'en' && !transform) {
    // As the launcher serves it: the document's language set, the catalogs there.
    await session.page.route('**/index.html', async (route) => {
      const response = await route.fetch();
      const body = (await response.text()).replace('<html lang="en">', `<html lang="${lang}">`);
      await route.fulfill({ response, body });
    });
    await session.page.route('**/locales/**', async (route) => {
      const path = new URL(route.request().url()).pathname.replace(/^\/+/, '');
      try {
        await route.fulfill({ body: await readFile(dist + path), contentType: 'application/json' });
      } catch {
        await route.fulfill({ status: 404 });
      }
    });
    await session.page.reload();
    await session.page.addStyleTag({
      content: '*, *::before, *::after { transition: none !important; }',
    });
    await session.waitReady();
    const shown = await session.page.evaluate(() => document.documentElement.lang);
    if (shown !== lang) throw new Error(`the page is in ${shown}, not ${lang}`);
  }
  // With `transform` the test's own replacement rewrites the English text.
  const updating = await fullUpdateText(transform ? 'en' : lang);
  await session.page.evaluate((text) => {
    document.getElementById('btnCheckUpdatesText').textContent = text;
    document.getElementById('btnCancelBuild').hidden = false;
  }, updating);
  session.englishHeaderHeight = await session.page.evaluate(
    () => document.getElementById('appHeader').getBoundingClientRect().height,
  );
  if (transform && lang !== 'en') {
    if (lang === 'qps-ploc') {
      pseudo ??= await loadPseudoText();
      await session.page.addScriptTag({ content: pseudo.script });
    } else if (!SAMPLES[lang]) {
      throw new Error(`no sample texts for ${lang}`);
    }
    await session.page.evaluate(replaceTexts, {
      lang,
      pseudo: lang === 'qps-ploc',
      table: SAMPLES[lang] ?? {},
      skip: NOT_MESSAGES,
    });
  }
  return session;
}

export function measure(session) {
  return session.page.evaluate(measureLayout, { cuts: INTENTIONAL_CUTS });
}

// The update dialog as it offers an update, then as it downloads.
export async function openUpdateDialog(session) {
  await session.page.click('#btnCheckUpdates');
  await session.page.waitForFunction(() => !document.getElementById('updateModal').hidden);
}

export async function showUpdateProgress(session) {
  await session.page.evaluate(() => {
    document.getElementById('updateProgressContainer').hidden = false;
    document.getElementById('updateModalActions').hidden = true;
  });
}
