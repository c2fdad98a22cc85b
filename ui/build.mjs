// Bundles the page into dist/: one ES module and one stylesheet under the
// file names the launcher embeds, the document and its two images, and the
// translation catalogs (locales/<kind>/<language>.json, copied as they are:
// the page and the native side each fall back to English from a broken one).
// Every file is replaced by a rename, so that a build tree embedding dist/ at
// the same moment never reads half a file.
import { build } from 'esbuild';
import { mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, 'dist');
const BUNDLES = ['index-BLo46hFx.js', 'index-Ca6ic6nl.css'];
const COPIED = ['index.html', 'logo.png', 'favicon.png'];

const result = await build({
  absWorkingDir: here,
  entryPoints: [
    { in: 'src/main.ts', out: 'index-BLo46hFx' },
    { in: 'src/styles/main.css', out: 'index-Ca6ic6nl' },
  ],
  outdir: dist,
  write: false,
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: ['es2022'],
  // ASCII, so that the script engine keeps the source in one byte a character.
  charset: 'ascii',
  legalComments: 'none',
  logLevel: 'warning',
});

const outputs = new Map(result.outputFiles.map((file) => [basename(file.path), file.contents]));
for (const file of COPIED) outputs.set(file, readFileSync(join(here, file)));
// The version badge shows the package's version, which the native build checks
// against its own.
const { version } = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
const documentText = outputs.get('index.html').toString('utf8');
if (!documentText.includes('__VELMORIA_VERSION__')) throw new Error('index.html has no version placeholder');
outputs.set('index.html', Buffer.from(documentText.replaceAll('__VELMORIA_VERSION__', version), 'utf8'));
const catalogs = readdirSync(join(here, 'locales'), { recursive: true })
  .filter((name) => name.endsWith('.json'))
  .map((name) => relative(here, join(here, 'locales', name)).split('\\').join('/'));
const names = [...outputs.keys()].sort();
const expected = [...BUNDLES, ...COPIED].sort();
if (JSON.stringify(names) !== JSON.stringify(expected)) {
  throw new Error(`the bundle produced ${names.join(', ')}; expected ${expected.join(', ')}`);
}

for (const catalog of catalogs) outputs.set(catalog, readFileSync(join(here, catalog)));

mkdirSync(dist, { recursive: true });
for (const [name, contents] of outputs) {
  const target = join(dist, name);
  mkdirSync(dirname(target), { recursive: true });
  const temporary = join(dirname(target), `.${basename(name)}.${process.pid}.tmp`);
  writeFileSync(temporary, contents);
  renameSync(temporary, target);
}
// Files of an earlier build that this one no longer makes (a catalog removed).
for (const entry of readdirSync(dist, { recursive: true, withFileTypes: true })) {
  if (!entry.isFile() || entry.name.endsWith('.tmp')) continue;
  const path = join(entry.parentPath ?? entry.path, entry.name);
  if (!outputs.has(relative(dist, path).split('\\').join('/'))) rmSync(path, { force: true });
}
