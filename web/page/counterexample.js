// For an exercise's answer whose rows differ from its task's on the page's database: the fewest
// rows of that database on which the answer still goes wrong in the same way, and the answer's
// tree with each node's rows on them.
//
// The page has the task's rows on its whole database only (the link carries no reference
// statement), so it cannot know the task's rows on a part of the database. What it looks for
// is what the answer alone decides:
//   - for a row the answer has and the task's result lacks (an extra row), rows on which the
//     answer still gives it;
//   - for a row the task's result has and the answer lacks (a missing row), rows on which a
//     part of the answer's tree still holds a row like it (the highest part that holds one on
//     the whole database) and the answer's result still lacks it.
// The search is the command line's: the rows are taken away in chunks of halving size, from all
// of them, then one at a time, until no single row can go (1-minimal); a step that would take
// away a row that a row left refers to by a foreign key is not tried; the rows of the tables
// that others refer to come last. It works on temporary copies of the relations the answer
// reads (and of the tables their foreign keys reach), which shadow them in a transaction that
// is always rolled back: the tables are never changed. It is bounded by time and by runs; where
// it stops, the rows it has still show the same.
// The first part of this file runs in Node as well (minimise, holds, whereWrong).

import { compareValues, distinctSorted } from './exercise.js';

// How long a search may go on (ms) and how many steps it may try.
export const LIMITS = { ms: 2000, runs: 1000 };

// ---- the search, apart from the database ----------------------------------------------------

// Rows 0 .. count-1 in the order given, taken away step by step while tryWithout(rows) (an async
// function of the row numbers to take away, which takes them away and says whether what is
// looked for is still there; otherwise it puts them back) says yes. `referredBy` maps a row to
// the rows that refer to it. Returns {rows (those left, in order), complete (false when a limit
// stopped it), runs}.
export async function minimise(count, tryWithout, { referredBy = new Map(), limits = LIMITS,
  now = () => performance.now() } = {}) {
  const start = now();
  let rows = [...Array(count).keys()];
  const present = new Set(rows);
  let runs = 0;
  let stopped = false;
  const breaksAKey = (going) => {
    if (!referredBy.size) return false;
    const gone = new Set(going);
    return going.some((g) => (referredBy.get(g) ?? []).some((child) => !gone.has(child) &&
      present.has(child)));
  };
  const takeAway = async (begin, end) => {
    const going = rows.slice(begin, end);
    if (breaksAKey(going)) return false;
    if (runs >= limits.runs || now() - start >= limits.ms) {
      stopped = true;
      return false;
    }
    runs++;
    if (!(await tryWithout(going))) return false;
    rows = [...rows.slice(0, begin), ...rows.slice(end)];
    for (const g of going) present.delete(g);
    return true;
  };
  let size = rows.length;
  while (rows.length) {
    let removed = false;
    for (let at = 0; at < rows.length;) {
      const end = Math.min(at + size, rows.length);
      if (await takeAway(at, end)) removed = true;
      else at = end;
      if (stopped) return { rows, complete: false, runs };
    }
    if (size === 1 && !removed) break;
    size = Math.max(Math.ceil(size / 2), 1);
  }
  return { rows, complete: true, runs };
}

// Whether a result ({columns, rows}, or null for a node that has none) holds a row that agrees
// with `row` on the columns named `names`.
export function holds(result, names, row) {
  if (!result) return false;
  const at = names.map((n) => result.columns.indexOf(n));
  if (at.some((k) => k < 0)) return false;
  return result.rows.some((r) => at.every((k, i) => r[k] === row[i]));
}

// Each node of the tree in the order written: {node, depth, parent} (the root's parent is itself).
function preorder(tree) {
  const out = [];
  const stack = [{ node: tree.root, depth: 0, parent: tree.root }];
  while (stack.length) {
    const p = stack.pop();
    out.push(p);
    const children = tree.nodes[p.node].children;
    for (let i = children.length - 1; i >= 0; i--) stack.push({ node: children[i], depth: p.depth + 1, parent: p.node });
  }
  return out;
}

// Where the answer's tree goes wrong about a row, from the results of its nodes (by node
// number; null for a node without a query of its own), columns matched by the names of the
// root's result: for a missing row, {holder, node}: the highest node but the root that holds a
// row like it and its parent, the operator that drops it (null when no node holds one); for an
// extra row, {node}: the lowest node where it first appears, the deepest node that holds it,
// reached from the root through nodes that hold it.
export function whereWrong(tree, results, row, kind) {
  const root = results[tree.root];
  if (!root) return null;
  const names = root.columns;
  const places = preorder(tree);
  if (kind === 'missing') {
    let highest = null;
    for (const p of places) {
      if (p.node !== tree.root && (highest === null || p.depth < highest.depth) &&
          holds(results[p.node], names, row)) highest = p;
    }
    return highest ? { holder: highest.node, node: highest.parent } : null;
  }
  if (!holds(root, names, row)) return null;
  const reached = new Set([tree.root]);
  let lowest = places[0];
  for (const p of places) {
    if (p.node !== tree.root && reached.has(p.parent) && holds(results[p.node], names, row)) {
      reached.add(p.node);
      if (p.depth > lowest.depth) lowest = p;
    }
  }
  return { node: lowest.node };
}

// ---- the search on the page's database ------------------------------------------------------

// A name quoted for SQL.
const quoted = (name) => `"${name.replaceAll('"', '""')}"`;
// A text quoted as an SQL literal.
const literal = (text) => `'${text.replaceAll("'", "''")}'`;
const CTID = /^\(\d+,\d+\)$/;

function sameRow(a, b) {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

// The search for the answer's statement `st` (its tree from the analysis, with each node's SQL)
// on `db` (db.js), for `want` ({kind: 'extra' | 'missing', row}). Resolves to
//   {kind, row, error, complete, runs, ms, total (the rows of the relations copied),
//    relations: [{name, columns, rows}] (sorted by name), result ({columns, rows}: the
//    answer's), nodes (each node's {columns, rows} or {error} or null), wrong (whereWrong's)}
// with `error` set (and nothing else) when no search could be made.
export async function searchAnswer(db, st, want, { limits = LIMITS } = {}) {
  const started = performance.now();
  const tree = st.tree;
  const out = { kind: want.kind, row: want.row, error: '', complete: false, runs: 0, ms: 0, total: 0,
    relations: [], result: null, nodes: [], wrong: null };
  const fail = (error) => ({ ...out, error, ms: performance.now() - started });
  if (!tree || !st.sql) return fail('the answer has no tree');
  const names = [...new Set(tree.nodes.filter((n) => n.kind === 'relation').map((n) => n.name))];
  return db.exclusive(async ({ query, exec }) => {
    const one = async (sql) => (await query(sql)).rows;
    // a transaction left open by the data panel is not the search's to end: a savepoint can
    // be made only in one
    const open = await exec('savepoint relsql_open').then(() => true, (e) => {
      if (/transaction block/.test(e.message ?? '')) return false;
      throw e;
    }).catch((e) => e);
    if (open instanceof Error) return fail(open.message);
    if (open) {
      await exec('release savepoint relsql_open');
      return fail('a transaction is open (a BEGIN in the data panel without its COMMIT)');
    }
    await exec('BEGIN');
    try {
      return await inTransaction();
    } catch (error) {
      return fail(error.message ?? String(error));
    } finally {
      await exec('ROLLBACK');
    }

    async function inTransaction() {
      // the relations read, by oid, and the tables their foreign keys reach
      const oids = new Map();  // oid -> {schema, name}
      for (const n of names) {
        const [[oid]] = await one(`select to_regclass(${literal(n)})::oid::text`);
        if (oid === null) return fail(`there is no relation ${n}`);
        oids.set(oid, null);
      }
      const keys = await one(`
        select c.oid::text, c.conrelid::oid::text, c.confrelid::oid::text, ca.attname::text, pa.attname::text
          from pg_catalog.pg_constraint c,
               unnest(c.conkey, c.confkey) with ordinality as k(child, parent, i),
               pg_catalog.pg_attribute ca, pg_catalog.pg_attribute pa
         where c.contype = 'f' and ca.attrelid = c.conrelid and ca.attnum = k.child
           and pa.attrelid = c.confrelid and pa.attnum = k.parent
         order by c.oid, k.i`);
      for (let grown = true; grown;) {
        grown = false;
        for (const [, child, parent] of keys) {
          if (oids.has(child) && !oids.has(parent)) {
            oids.set(parent, null);
            grown = true;
          }
        }
      }
      for (const oid of oids.keys()) {
        const [[schema, name]] = await one(`select n.nspname::text, c.relname::text
          from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
          where c.oid = ${Number(oid)}`);
        oids.set(oid, { schema, name });
      }
      const relations = [...oids.entries()].sort(([, a], [, b]) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      // copies that shadow them: pg_temp first on the path, in this transaction only
      await one("select pg_catalog.set_config('search_path', 'pg_temp, ' || pg_catalog.current_setting('search_path'), true)");
      const copies = [];
      for (const [oid, { schema, name }] of relations) {
        if (copies.some((c) => c.name === name)) return fail(`two relations are named ${name}`);
        await exec(`create temporary table ${quoted(name)} as select * from ${quoted(schema)}.${quoted(name)}`);
        const ctids = (await one(`select ctid::text from pg_temp.${quoted(name)}`)).map(([c]) => c);
        if (!ctids.every((c) => CTID.test(c))) return fail('a row cannot be told apart');
        copies.push({ oid, name, ctids, depth: 0 });
      }
      // the references between the copies' rows
      const byOid = new Map(copies.map((c, i) => [c.oid, i]));
      const constraints = new Map();
      for (const [id, child, parent, from, to] of keys) {
        if (!byOid.has(child) || !byOid.has(parent)) continue;
        if (!constraints.has(id)) constraints.set(id, { child: byOid.get(child), parent: byOid.get(parent), pairs: [] });
        constraints.get(id).pairs.push([from, to]);
      }
      for (let round = 0; round < copies.length; round++) {
        for (const k of constraints.values()) {
          if (k.child !== k.parent) {
            copies[k.parent].depth = Math.max(copies[k.parent].depth, Math.min(copies[k.child].depth + 1, copies.length));
          }
        }
      }
      // the rows, those of the tables that others refer to last
      const order = copies.map((c, i) => i).sort((a, b) => copies[a].depth - copies[b].depth);
      const rows = [];
      const number = new Map();  // "copy ctid" -> row number
      for (const c of order) {
        for (const ctid of copies[c].ctids) {
          number.set(`${c} ${ctid}`, rows.length);
          rows.push({ copy: c, ctid });
        }
      }
      out.total = rows.length;
      const referredBy = new Map();
      for (const k of constraints.values()) {
        const on = k.pairs.map(([from, to]) => `c.${quoted(from)} = p.${quoted(to)}`).join(' and ');
        const pairs = await one(`select c.ctid::text, p.ctid::text from pg_temp.${quoted(copies[k.child].name)} c
          join pg_temp.${quoted(copies[k.parent].name)} p on ${on}`);
        for (const [c, p] of pairs) {
          const parent = number.get(`${k.parent} ${p}`);
          const child = number.get(`${k.child} ${c}`);
          if (parent === child) continue;
          if (!referredBy.has(parent)) referredBy.set(parent, []);
          referredBy.get(parent).push(child);
        }
      }

      // what is looked for, on the rows there
      const row = want.row;
      const answer = async () => query(st.sql);
      let holder = null;
      if (want.kind === 'missing') {
        const results = await nodeResults(query, tree);
        holder = whereWrong(tree, results, row, 'missing')?.holder ?? null;
        if (holder === null) return fail('no part of the answer holds a row like it');
      }
      const columns = (await answer()).columns;
      const stillThere = async () => {
        const result = await answer();
        const has = result.rows.some((r) => sameRow(r, row));
        if (want.kind === 'extra') return has;
        return !has && holds(await query(tree.nodes[holder].sql), columns, row);
      };
      if (!(await stillThere())) return fail('the answer does not go wrong so on the copies');
      const tryWithout = async (going) => {
        await exec('savepoint relsql_step');
        let kept = false;
        try {
          const lists = new Map();
          for (const r of going) {
            const list = lists.get(rows[r].copy) ?? [];
            list.push(literal(rows[r].ctid));
            lists.set(rows[r].copy, list);
          }
          for (const [c, list] of lists) {
            await exec(`delete from pg_temp.${quoted(copies[c].name)} where ctid = any (array[${list.join(', ')}]::pg_catalog.tid[])`);
          }
          kept = await stillThere();
        } catch {
          kept = false;
        }
        await exec(kept ? 'release savepoint relsql_step'
          : 'rollback to savepoint relsql_step; release savepoint relsql_step');
        return kept;
      };
      const found = await minimise(rows.length, tryWithout, { referredBy, limits });
      out.complete = found.complete;
      out.runs = found.runs;
      for (const c of copies) {
        out.relations.push({ name: c.name, ...sorted(await query(`select * from pg_temp.${quoted(c.name)}`)) });
      }
      const result = await answer();
      out.result = { columns: result.columns, rows: distinctSorted(result.rows) };
      out.nodes = await nodeResults(query, tree);
      out.wrong = whereWrong(tree, out.nodes, row, want.kind);
      out.ms = performance.now() - started;
      return out;
    }
  });
}

// Each node's rows ({columns, rows}, sorted), {error} when its query failed, or null for a
// node without a query of its own.
async function nodeResults(query, tree) {
  const results = [];
  for (const n of tree.nodes) {
    if (!n.sql) {
      results.push(null);
      continue;
    }
    try {
      results.push(sorted(await query(n.sql)));
    } catch (error) {
      results.push({ error: error.message ?? String(error), columns: [], rows: [] });
    }
  }
  return results;
}

// The rows sorted by every column (exercise.js's order), duplicates kept.
function sorted(result) {
  const rows = [...result.rows].sort((x, y) => {
    for (let i = 0; i < x.length; i++) {
      const c = compareValues(x[i], y[i]);
      if (c) return c;
    }
    return 0;
  });
  return { columns: result.columns, rows };
}
