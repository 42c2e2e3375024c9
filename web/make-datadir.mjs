// Makes the page's database ahead of time: PGlite's data directory with the sample database
// (examples/suppliers.sql) in it, as a gzip'd tar (build/wasm/web/suppliers-datadir.tar.gz).
// The page loads it instead of running initdb and the sample's SQL at every start.
//   node web/make-datadir.mjs [OUT]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PGlite } from '@electric-sql/pglite';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const out = process.argv[2] ?? path.join(root, 'build', 'wasm', 'web', 'suppliers-datadir.tar.gz');
const db = await PGlite.create();
await db.exec(fs.readFileSync(path.join(root, 'examples', 'suppliers.sql'), 'utf8'));
await db.exec('vacuum freeze');
await db.exec('checkpoint');
const dump = await db.dumpDataDir('gzip');
await db.close();
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, Buffer.from(await dump.arrayBuffer()));
console.log(`${out}: ${fs.statSync(out).size} bytes`);
