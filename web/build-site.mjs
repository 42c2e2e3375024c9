// Writes the playground as a static site into a folder: the page (web/page), the translator
// module and the sample's data directory (build/wasm/web), the npm packages the page imports
// (web/node_modules, only the files a browser loads, with their licences), the example script
// and the sample's SQL, and each data file named, beside the page. Every path the page uses is
// relative, so any static server hosts the folder at any path: a site's root or a sub-folder.
//   node web/build-site.mjs DIR [FILE.sql]...
// A site has no server to write a Content-Security-Policy header: the page carries one in a
// <meta> element instead (the policy of web/server.mjs but for what a <meta> cannot say).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { isDataFile } from './page/dataset.js';
import { contentSecurityPolicy } from './server.mjs';

const web = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(web, '..');

function fail(message) {
  console.error(`build-site: ${message}`);
  process.exit(2);
}

const [dir, ...dataFiles] = process.argv.slice(2);
if (!dir) fail('usage: node web/build-site.mjs DIR [FILE.sql]...');
for (const file of dataFiles) {
  if (!isDataFile(path.basename(file))) {
    fail(`${file}: a data file's name is letters, digits, '_', '-' and '.', ending in .sql, not beginning with '.'`);
  }
  if (!fs.statSync(file, { throwIfNoEntry: false })?.isFile()) fail(`${file}: no such file`);
}
const module = path.join(root, 'build', 'wasm', 'web');
for (const file of ['relsql.mjs', 'relsql.wasm', 'suppliers-datadir.tar.gz']) {
  if (!fs.existsSync(path.join(module, file))) fail(`${path.join(module, file)} is missing: run web/build-wasm.sh first`);
}

// A folder made afresh: what an older build left is not kept (a data file no longer named). A
// folder that holds anything else is left alone: only one that a build made (its mark says so)
// is emptied.
const out = path.resolve(dir);
const MARK = '.relsql-playground';
if (fs.existsSync(out)) {
  if (!fs.statSync(out).isDirectory()) fail(`${dir} is not a folder`);
  if (fs.readdirSync(out).length && !fs.existsSync(path.join(out, MARK))) {
    fail(`${dir} is not empty and was not made by this build: choose a new folder`);
  }
  for (const entry of fs.readdirSync(out)) fs.rmSync(path.join(out, entry), { recursive: true });
}
fs.mkdirSync(out, { recursive: true });
fs.writeFileSync(path.join(out, MARK), 'made by relsql\'s web/build-site.mjs; a new build empties this folder\n');

function copy(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
}

// the page, its policy in the page itself
const page = path.join(web, 'page');
for (const name of fs.readdirSync(page)) {
  if (name !== 'index.html') copy(path.join(page, name), path.join(out, name));
}
const policy = contentSecurityPolicy()
  .split('; ')
  .filter((d) => !d.startsWith('frame-ancestors'))  // a <meta> policy cannot say this
  .map((d) => (d.startsWith('style-src')
    // the editor's own <style> element: a site cannot give each answer a nonce of its own
    ? "style-src 'self' 'unsafe-inline'" : d))
  .join('; ');
const html = fs.readFileSync(path.join(page, 'index.html'), 'utf8')
  .replace(/<meta name="style-nonce"[^>]*>\n/, `<meta http-equiv="Content-Security-Policy" content="${policy}">\n`);
fs.writeFileSync(path.join(out, 'index.html'), html);

for (const file of ['relsql.mjs', 'relsql.wasm', 'suppliers-datadir.tar.gz']) {
  copy(path.join(module, file), path.join(out, 'wasm', file));
}
for (const file of ['suppliers.ra', 'suppliers.sql']) {
  copy(path.join(root, 'examples', file), path.join(out, 'examples', file));
}

// The npm packages of the import map, each whole but for what a browser never loads: sources
// for other module systems, type declarations, source maps, and PGlite's extensions, which the
// page does not load.
const map = JSON.parse(/<script type="importmap">([\s\S]*?)<\/script>/.exec(html)[1]).imports;
const packages = new Set(Object.values(map).map((url) => {
  const parts = url.replace(/^\.\/npm\//, '').split('/');
  return parts[0].startsWith('@') ? parts.slice(0, 2).join('/') : parts[0];
}));
const skipped = /(\.cjs|\.d\.ts|\.d\.cts|\.d\.mts|\.map|\.tar\.gz|\.md|\.ts)$/;
function copyPackage(from, to) {
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const source = path.join(from, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'node_modules') copyPackage(source, path.join(to, entry.name));
    } else if (entry.isFile() && (!skipped.test(entry.name) || /^licen[cs]e/i.test(entry.name))) {
      copy(source, path.join(to, entry.name));
    }
  }
}
for (const name of packages) {
  copyPackage(path.join(web, 'node_modules', name), path.join(out, 'npm', name));
}

// the data files, beside the page
for (const file of dataFiles) copy(file, path.join(out, path.basename(file)));

let bytes = 0;
let files = 0;
(function count(d) {
  for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
    if (entry.isDirectory()) count(path.join(d, entry.name));
    else { files++; bytes += fs.statSync(path.join(d, entry.name)).size; }
  }
})(out);
console.log(`${dir}: the playground, ${files} files, ${(bytes / 1e6).toFixed(1)} MB` +
  (dataFiles.length ? `; data files: ${dataFiles.map((f) => path.basename(f)).join(', ')}` : ''));
