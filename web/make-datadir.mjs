// Makes the page's database ahead of time: PGlite's data directory with the sample database
// (examples/suppliers.sql) in it, as a gzip'd tar (build/wasm/web/suppliers-datadir.tar.gz).
// The page loads it instead of running initdb and the sample's SQL at every start.
//   node web/make-datadir.mjs [OUT]
//
// Kept small (about 1 MB instead of 4.6): what the page never reads is left out.
// - The databases template0 and template1 are dropped: a PGlite instance serves only the
//   database it opened (postgres, which holds the sample), and nothing copies a template but
//   CREATE DATABASE, which then says that template1 does not exist.
// - The write-ahead log holds only what follows the last checkpoint: after a switch to a new
//   segment and two checkpoints the old segment is removed rather than kept for reuse, and the
//   new one is zeros but for a few records. Starting needs no record before the checkpoint.
// The directory is loaded again here, and the sample read from it, before it is written.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PGlite } from '@electric-sql/pglite';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const out = process.argv[2] ?? path.join(root, 'build', 'wasm', 'web', 'suppliers-datadir.tar.gz');
const db = await PGlite.create();
await db.exec(fs.readFileSync(path.join(root, 'examples', 'suppliers.sql'), 'utf8'));
for (const template of ['template0', 'template1']) {
  await db.exec(`alter database ${template} is_template false`);
  await db.exec(`drop database ${template}`);
}
await db.exec('vacuum freeze');
await db.exec('set wal_recycle = off');
await db.exec('checkpoint');
await db.query('select pg_switch_wal()');
await db.exec('checkpoint');
await db.exec('checkpoint');
const counts = 'select (select count(*) from s) + (select count(*) from p) + (select count(*) from j) + ' +
  '(select count(*) from sp) + (select count(*) from spj) as n';
const expected = (await db.query(counts)).rows[0].n;
const dump = Buffer.from(await (await db.dumpDataDir('gzip')).arrayBuffer());
await db.close();

const check = await PGlite.create({ loadDataDir: new Blob([dump]) });
const got = (await check.query(counts)).rows[0].n;
await check.close();
if (got !== expected) throw new Error(`the data directory made holds ${got} rows of the sample, not ${expected}`);

fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, dump);
console.log(`${out}: ${fs.statSync(out).size} bytes`);
