// The page's PostgreSQL: PGlite, in memory, loaded with the sample database. Every value comes
// back as the text PostgreSQL writes for it. The database starts from the data directory made
// at build time with the sample in it (web/make-datadir.mjs), which spares initdb; without it,
// from an empty one with the sample's SQL run on it.
import { PGlite } from '@electric-sql/pglite';

// PGlite's own files, fetched at once beside the data directory and compiled here, so that
// the start is told in its parts: `timing` gets begin (when the page asked for the database,
// since it opened), assets (the files fetched), compile (PGlite's WebAssembly compiled) and
// start (the database started from the data directory), in ms.
const pgliteFile = (name) => new URL(name, import.meta.resolve('@electric-sql/pglite'));

async function fetched(url, as) {
  const response = await fetch(url).catch(() => null);
  return response?.ok ? response[as]() : null;
}

export async function openDatabase(timing = {}) {
  let t = performance.now();
  timing.begin = t;
  const [wasm, bundle, made] = await Promise.all([
    fetched(pgliteFile('pglite.wasm'), 'arrayBuffer'),
    fetched(pgliteFile('pglite.data'), 'blob'),
    fetched(new URL('wasm/suppliers-datadir.tar.gz', import.meta.url), 'blob'),
  ]);
  timing.assets = performance.now() - t;
  if (wasm && bundle && made) {
    t = performance.now();
    const pgliteWasmModule = await WebAssembly.compile(wasm);
    timing.compile = performance.now() - t;
    t = performance.now();
    const db = await PGlite.create({ pgliteWasmModule, fsBundle: bundle, loadDataDir: made });
    timing.start = performance.now() - t;
    return new Database(db, 'data directory');
  }
  const db = await PGlite.create();
  const sample = await fetch(new URL('examples/suppliers.sql', import.meta.url));
  if (!sample.ok) throw new Error(`cannot load the sample database (${sample.status})`);
  await db.exec(await sample.text());
  return new Database(db, 'initdb');
}

class Database {
  // `start`: how the database was made, 'data directory' or 'initdb'.
  constructor(db, start) {
    this.db = db;
    this.start = start;
    this.parsers = {};
    // Everything sent waits for what was sent before it, so that nothing comes between the
    // statements of one exclusive() call.
    this.queue = Promise.resolve();
  }

  // fn's promise, once everything sent before it is done; what is sent after waits for it.
  #turn(fn) {
    const done = this.queue.then(fn);
    this.queue = done.catch(() => {});
    return done;
  }

  async close() {
    await this.#turn(() => this.db.close());
  }

  // Text parsers for every type the database knows (types made later arrive as text anyway).
  async refreshTypes() {
    const types = await this.#turn(() => this.db.query('select oid::int from pg_type', [], { rowMode: 'array' }));
    this.parsers = Object.fromEntries(types.rows.map(([oid]) => [oid, (text) => text]));
  }

  #query(sql) {
    return this.db.query(sql, [], { rowMode: 'array', parsers: this.parsers })
      .then((r) => ({ columns: r.fields.map((f) => f.name), rows: r.rows, affected: r.affectedRows }));
  }

  #exec(sql) {
    return this.db.exec(sql, { rowMode: 'array', parsers: this.parsers })
      .then((results) => results.map((r) => ({ columns: r.fields.map((f) => f.name), rows: r.rows,
        affected: r.affectedRows })));
  }

  // One statement: {columns, rows} with rows as arrays of text or null.
  query(sql) {
    return this.#turn(() => this.#query(sql));
  }

  // Any number of statements; the results of those that return rows, in order.
  async exec(sql) {
    const results = await this.#turn(() => this.#exec(sql));
    await this.refreshTypes();
    return results;
  }

  // fn({query, exec}) with the database to itself: nothing else is sent until its promise is
  // settled (a search that opens a transaction and always ends it, counterexample.js).
  exclusive(fn) {
    return this.#turn(() => fn({ query: (sql) => this.#query(sql), exec: (sql) => this.#exec(sql) }));
  }

  // The tables of the public schema with their columns: [{table, columns: [{name, type}]}].
  async schema() {
    const r = await this.#turn(() => this.db.query(
      `select table_name::text, column_name::text, data_type::text
         from information_schema.columns
        where table_schema = 'public'
        order by table_name, ordinal_position`, [], { rowMode: 'array' }));
    const tables = [];
    for (const [table, name, type] of r.rows) {
      if (tables.at(-1)?.table !== table) tables.push({ table, columns: [] });
      tables.at(-1).columns.push({ name, type });
    }
    return tables;
  }
}
