// Screenshots of every tab and the update dialog in the given languages, at
// the window's minimum and default sizes:
//   node ui/tests/screenshots.mjs [--transform] [--out DIR] LANG...
// writes DIR/<lang>-<size>-<tab>.png (DIR defaults to /tmp/velmoria-shots).
// Without --transform the page shows the language itself, as the launcher
// serves it; with it, the test's own texts replace the English ones (the
// pseudo-language for qps-ploc, the samples of layout_check.mjs otherwise).
// Needs ui/dist (npm run build).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startPageEnvironment } from './page_harness.mjs';
import { DEFAULT_SIZE, MINIMUM_SIZE, TABS } from './layout_check.mjs';
import { openInLanguage, openUpdateDialog } from './long_texts_page.mjs';

export async function screenshots(env, { langs, transform, out }) {
  mkdirSync(out, { recursive: true });
  const written = [];
  for (const lang of langs) {
    for (const [sizeName, size] of [
      ['min', MINIMUM_SIZE],
      ['default', DEFAULT_SIZE],
    ]) {
      const session = await openInLanguage(env, { lang, size, transform });
      try {
        const shoot = async (what) => {
          const path = join(out, `${lang}-${sizeName}-${what}.png`);
          await session.page.screenshot({ path });
          written.push(path);
        };
        for (const tab of TABS) {
          await session.page.click(tab.button);
          await shoot(tab.name);
        }
        await openUpdateDialog(session);
        await shoot('update');
      } finally {
        await session.close();
      }
    }
  }
  return written;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const transform = args.includes('--transform');
  const outAt = args.indexOf('--out');
  const out = outAt >= 0 ? args[outAt + 1] : '/tmp/velmoria-shots';
  const langs = args.filter(
    (arg, index) => !arg.startsWith('--') && (outAt < 0 || index !== outAt + 1),
  );
  if (langs.length === 0) {
    console.error('usage: node ui/tests/screenshots.mjs [--transform] [--out DIR] LANG...');
    process.exit(2);
  }
  const env = await startPageEnvironment();
  try {
    for (const path of await screenshots(env, { langs, transform, out })) console.log(path);
  } finally {
    await env.stop();
  }
}
