// The page's search for the few rows on which a failed answer still goes wrong, apart from the
// database: the steps it takes, the keys it keeps, its limits, and where a tree goes wrong.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { holds, minimise, whereWrong } from '../page/counterexample.js';
import { compareResult, rowToShow } from '../page/exercise.js';

// What is looked for is there while the rows left hold one of the sets `any`; `check(going,
// left)` sees each step before it is taken.
function lookFor(count, any, check = () => {}) {
  const left = new Set([...Array(count).keys()]);
  const calls = [];
  const tryWithout = async (going) => {
    check(going, left);
    calls.push([...going]);
    for (const g of going) left.delete(g);
    if (any.some((set) => set.every((r) => left.has(r)))) return true;
    for (const g of going) left.add(g);
    return false;
  };
  return { tryWithout, calls, left };
}

test('rows go in chunks of halving size, then one at a time, until none can go', async () => {
  // rows, the sets of which one must stay -> the rows left, the steps tried
  const cases = [
    // a pass of single rows that took one away is followed by another
    [8, [[5]], [5], [[0, 1, 2, 3, 4, 5, 6, 7], [0, 1, 2, 3], [4, 5, 6, 7], [4, 5], [6, 7], [4], [5], [5]]],
    [8, [[2, 6]], [2, 6], [[0, 1, 2, 3, 4, 5, 6, 7], [0, 1, 2, 3], [4, 5, 6, 7], [0, 1], [2, 3],
      [4, 5], [6, 7], [2], [3], [6], [7], [2], [6]]],
    [8, [[1], [3, 4]], [1], null],
    [5, [[0, 4]], [0, 4], null],
    [3, [[]], [], [[0, 1, 2]]],  // what holds on no rows at all: none stays
    [0, [[]], [], []],
  ];
  for (const [count, any, left, steps] of cases) {
    const look = lookFor(count, any);
    const found = await minimise(count, look.tryWithout);
    assert.deepEqual(found.rows, left, `${count} ${JSON.stringify(any)}`);
    assert.deepEqual([...look.left].sort((a, b) => a - b), left);
    assert.equal(found.complete, true);
    assert.equal(found.runs, look.calls.length);
    if (steps?.length) assert.deepEqual(look.calls, steps);
    // 1-minimal: without any one row left, what is looked for is gone
    for (const r of found.rows) {
      const without = found.rows.filter((x) => x !== r);
      assert.ok(!any.some((set) => set.every((x) => without.includes(x))), `${r} could go`);
    }
  }
});

test('a row that a row left refers to stays; no step takes it away', async () => {
  // rows 6 and 7 refer to row 2, row 7 to row 0 as well; what is looked for needs row 7
  const referredBy = new Map([[2, [6, 7]], [0, [7]]]);
  const look = lookFor(8, [[7]], (going, left) => {
    for (const [parent, children] of referredBy) {
      if (!going.includes(parent)) continue;
      for (const c of children) {
        assert.ok(going.includes(c) || !left.has(c), `step ${going} takes ${parent} away from ${c}`);
      }
    }
  });
  const found = await minimise(8, look.tryWithout, { referredBy });
  assert.deepEqual(found.rows, [0, 2, 7]);
  // the steps that would take 0 or 2 from a row that refers to it are not tried
  assert.deepEqual(look.calls, [[0, 1, 2, 3, 4, 5, 6, 7], [4, 5, 6, 7], [4, 5], [6, 7], [1], [3], [6], [7], [7]]);
  // a row that refers to itself does not keep itself
  const self = lookFor(3, [[1]]);
  assert.deepEqual((await minimise(3, self.tryWithout, { referredBy: new Map([[0, [0]]]) })).rows, [1]);
});

test('the search stops at its limits, with rows on which what is looked for is still there', async () => {
  // by runs
  const look = lookFor(16, [[3], [12]]);
  const found = await minimise(16, look.tryWithout, { limits: { ms: 1e9, runs: 2 } });
  assert.equal(found.complete, false);
  assert.equal(found.runs, 2);
  assert.deepEqual(look.calls, [[...Array(16).keys()], [0, 1, 2, 3, 4, 5, 6, 7]]);
  assert.deepEqual(found.rows, [8, 9, 10, 11, 12, 13, 14, 15]);
  // by time: a clock that moves 10 ms a reading
  let t = 0;
  const timed = lookFor(16, [[3]]);
  const stopped = await minimise(16, timed.tryWithout, { limits: { ms: 35, runs: 1000 }, now: () => (t += 10) });
  assert.equal(stopped.complete, false);
  assert.equal(stopped.runs, 3);
  assert.ok(stopped.rows.includes(3));
  // no limit met: complete
  assert.equal((await minimise(16, lookFor(16, [[3]]).tryWithout)).complete, true);
});

// MINUS(0) of (city): s (1, over s 2) and (city): (3, over REST s WHERE status=30 4, over s 5).
const tree = {
  root: 0,
  nodes: [
    { kind: 'MINUS', children: [1, 3] },
    { kind: '(...):', children: [2] },
    { kind: 'relation', children: [] },
    { kind: '(...):', children: [4] },
    { kind: 'REST', children: [5] },
    { kind: 'relation', children: [] },
  ],
};
const s = { columns: ['sno', 'city'], rows: [['S1', 'London'], ['S5', 'Athens'], ['S2', null]] };
const results = [
  { columns: ['city'], rows: [['London'], [null]] },
  { columns: ['city'], rows: [['London'], ['Athens'], [null]] },
  s,
  { columns: ['city'], rows: [['Athens']] },
  { columns: ['sno', 'city'], rows: [['S5', 'Athens']] },
  s,
];

test('where a tree goes wrong: the operator that drops a missing row, the node where an extra one first appears', () => {
  assert.equal(holds(s, ['city'], ['Athens']), true);
  assert.equal(holds(s, ['city'], ['Paris']), false);
  assert.equal(holds(s, ['city'], [null]), true);  // NULL agrees with NULL
  assert.equal(holds(s, ['town'], ['Athens']), false);  // a column it lacks
  assert.equal(holds(null, ['city'], ['Athens']), false);  // a node without a query
  assert.equal(holds({ columns: ['city', 'sno'], rows: [['Athens', 'S5']] }, ['sno', 'city'], ['S5', 'Athens']), true);
  // kind, row -> where
  const cases = [
    ['missing', ['Athens'], { holder: 1, node: 0 }],
    ['missing', ['Paris'], null],
    ['extra', ['London'], { node: 2 }],  // in the root, (city): s and s, the deepest of them
    ['extra', [null], { node: 2 }],
    ['extra', ['Athens'], null],  // not in the root's rows
  ];
  for (const [kind, row, where] of cases) assert.deepEqual(whereWrong(tree, results, row, kind), where, `${kind} ${row}`);
  // the highest node that holds it: not one under it, nor the root
  const deeper = results.map((r, i) => (i === 1 ? { columns: ['city'], rows: [] } : r));
  assert.deepEqual(whereWrong(tree, deeper, ['Athens'], 'missing'), { holder: 3, node: 0 });
  // a node whose query failed holds nothing
  const failed = results.map((r, i) => (i === 1 || i === 3 ? { error: 'x', columns: [], rows: [] } : r));
  assert.deepEqual(whereWrong(tree, failed, ['Athens'], 'missing'), { holder: 2, node: 1 });
});

test('the row looked for: the first extra row, else the first missing one; none with other columns', () => {
  const task = { columns: ['city'], rows: [['Athens'], ['Paris']] };
  // the answer's rows -> the row
  const cases = [
    [[['London'], ['Athens'], ['Bonn']], { kind: 'extra', row: ['Bonn'] }],
    [[['Paris']], { kind: 'missing', row: ['Athens'] }],
    [[['Athens'], ['Paris']], null],
  ];
  for (const [rows, want] of cases) assert.deepEqual(rowToShow(compareResult(task, { columns: ['c'], rows })), want);
  assert.equal(rowToShow(compareResult(task, { columns: ['a', 'b'], rows: [['Athens', 'x']] })), null);
});
