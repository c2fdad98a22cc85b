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
  await session.page.evaluate(() => {
    document.getElementById('btnCheckUpdatesText').textContent = 'Updating (100%)...';
    document.getElementById('btnCancelBuild').hidden = false;
  });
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
