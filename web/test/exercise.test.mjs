// The page's exercises in Node: reading a link's exercise, comparing rows, and each task's
// result from the statements shown and their runs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { check, compareResult, compareValues, decodeExercise, distinctSorted, linkPart,
  operatorsUsed, skeleton, withheld } from '../page/exercise.js';
import { pieces } from '../page/relsql.js';
import { statementsOf } from '../page/statements.js';
import { cli, loadModule, root } from './support.mjs';

const task = (fields = {}) => ({ label: 'q1', task: 'Names of the suppliers in Paris.',
  not_allowed: ['DIVIDEBY'], columns: ['sname'], rows: [['Clark'], ['Blake']], ...fields });
const exerciseText = (tasks, fields = {}) =>
  JSON.stringify({ exercise: 1, database: 'sample', tasks, ...fields });

test('an exercise is read from its JSON; its rows come distinct and sorted', () => {
  const hostile = '<img src=x onerror="window.pwned=1">';
  const e = decodeExercise(exerciseText([
    task({ rows: [['Clark'], ['Blake'], ['Clark'], [null], ['Ärger'], ['Zed']] }),
    { label: 'Q.2-b_3', columns: ['a', hostile], rows: [] },
  ]));
  assert.equal(e.database, 'sample');
  assert.equal(decodeExercise(exerciseText([task()], { database: 'data' })).database, 'data');
  assert.deepEqual(e.tasks, [
    { label: 'q1', task: 'Names of the suppliers in Paris.', notAllowed: ['DIVIDEBY'],
      columns: ['sname'], rows: [[null], ['Blake'], ['Clark'], ['Zed'], ['Ärger']] },
    // a task's text and not_allowed may be left out
    { label: 'Q.2-b_3', task: '', notAllowed: [], columns: ['a', hostile], rows: [] },
  ]);
  // operators compare in upper case
  assert.deepEqual(decodeExercise(exerciseText([task({ not_allowed: ['join', 'Minus'] })])).tasks[0].notAllowed,
    ['JOIN', 'MINUS']);
});

test('what is not an exercise is refused, saying why', () => {
  // JSON text -> the message's start
  const cases = [
    ['', 'it is not JSON'],
    ['{"exercise":1', 'it is not JSON'],
    ['[1]', 'it is not a JSON object'],
    ['null', 'it is not a JSON object'],
    [exerciseText([], { exercise: 2 }), 'its format 2: this page reads format 1'],
    [JSON.stringify({ database: 'sample', tasks: [] }), 'its format is not named: this page reads format 1'],
    [exerciseText([], { database: 'hidden' }), 'it is about neither the sample database nor the data of the link'],
    [exerciseText([], { database: undefined }), 'it is about neither the sample database nor the data of the link'],
    [exerciseText([], { tasks: {} }), 'it has no list of tasks'],
    [exerciseText(['q1']), 'task 1 is not an object'],
    [exerciseText([task({ label: '1q' })]), "task 1 has no label of a label's form"],
    [exerciseText([task({ label: 'q 1' })]), "task 1 has no label of a label's form"],
    [exerciseText([task({ label: undefined })]), "task 1 has no label of a label's form"],
    [exerciseText([task(), task()]), 'the label q1 is given twice'],
    [exerciseText([task({ task: 3 })]), 'q1: its text is not a string'],
    [exerciseText([task({ not_allowed: 'JOIN' })]), 'q1: not_allowed is not a list of operators'],
    [exerciseText([task({ columns: [1] })]), 'q1: columns is not a list of names'],
    [exerciseText([task({ rows: {} })]), 'q1: rows is not a list'],
    [exerciseText([task({ rows: [['a', 'b']] })]), 'q1: a row is not a list of 1 values (text or null)'],
    [exerciseText([task({ rows: [[20]] })]), 'q1: a row is not a list of 1 values (text or null)'],
    [exerciseText([task({ rows: [[true]] })]), 'q1: a row is not a list of 1 values (text or null)'],
  ];
  for (const [text, message] of cases) {
    assert.throws(() => decodeExercise(text), (e) => e.message === message, text);
  }
});

test('the link keeps its exercise part as it came; a skeleton holds the labels', () => {
  assert.equal(linkPart('#ra=s&exercise=%7B%22a%22%7D&lang=specified'), '&exercise=%7B%22a%22%7D');
  assert.equal(linkPart('#exercise=%7B%7D'), '&exercise=%7B%7D');
  assert.equal(linkPart('#ra=exercise%3D1'), '');
  assert.equal(linkPart(''), '');
  const e = decodeExercise(exerciseText([task(), task({ label: 'q2' })]));
  assert.equal(skeleton(e), '/* q1 */\n\n\n/* q2 */\n\n');
});

test('values order by their UTF-8 bytes, NULL first', () => {
  // each value sorts before the next
  const order = [null, '', ' ', '10', '9', 'B', 'a', 'ab', 'é', '\uffff', '😀'];
  for (let i = 0; i + 1 < order.length; i++) {
    assert.ok(compareValues(order[i], order[i + 1]) < 0, `${order[i]} < ${order[i + 1]}`);
    assert.ok(compareValues(order[i + 1], order[i]) > 0, `${order[i + 1]} > ${order[i]}`);
  }
  assert.equal(compareValues('x', 'x'), 0);
  assert.equal(compareValues(null, null), 0);
  assert.deepEqual(distinctSorted([['b', null], ['a', 'x'], ['b', null], ['a', null], ['null', 'x']]),
    [['a', null], ['a', 'x'], ['b', null], ['null', 'x']]);
});

test('rows compare as sets of text, columns by position, names not at all', () => {
  const want = { columns: ['sno', 'qty'], rows: distinctSorted([['S1', '300'], ['S2', null], ['S3', 't']]) };
  // result -> [match, missing, extra]
  const cases = [
    // the same set, in another order, with duplicates and other names
    [{ columns: ['a', 'b'], rows: [['S3', 't'], ['S1', '300'], ['S2', null], ['S1', '300']] }, [true, [], []]],
    // text: 300.0 is not 300, "true" is not t, "NULL" is not NULL, case counts
    [{ columns: ['sno', 'qty'], rows: [['S1', '300.0'], ['S2', 'NULL'], ['S3', 'true']] },
      [false, [['S1', '300'], ['S2', null], ['S3', 't']], [['S1', '300.0'], ['S2', 'NULL'], ['S3', 'true']]]],
    [{ columns: ['sno', 'qty'], rows: [['s1', '300'], ['S2', null], ['S3', 't']] },
      [false, [['S1', '300']], [['s1', '300']]]],
    // a row too few, a row too many
    [{ columns: ['sno', 'qty'], rows: [['S1', '300'], ['S3', 't']] }, [false, [['S2', null]], []]],
    [{ columns: ['sno', 'qty'], rows: [['S1', '300'], ['S2', null], ['S3', 't'], ['S4', null]] },
      [false, [], [['S4', null]]]],
    // columns swapped: by position they differ
    [{ columns: ['qty', 'sno'], rows: [['300', 'S1'], [null, 'S2'], ['t', 'S3']] },
      [false, want.rows, [[null, 'S2'], ['300', 'S1'], ['t', 'S3']]]],
    // another number of columns: every row is missing or extra
    [{ columns: ['sno'], rows: [['S1'], ['S2'], ['S3']] }, [false, want.rows, [['S1'], ['S2'], ['S3']]]],
    [{ columns: ['sno', 'qty'], rows: [] }, [false, want.rows, []]],
  ];
  for (const [got, [match, missing, extra]] of cases) {
    const c = compareResult(want, got);
    assert.deepEqual([c.match, c.missing, c.extra], [match, missing, extra], JSON.stringify(got));
    assert.equal(c.columns, got.columns.length === 2);
  }
  // empty against empty, with the same number of columns, match; with another, do not
  assert.equal(compareResult({ columns: ['a'], rows: [] }, { columns: ['b'], rows: [] }).match, true);
  assert.equal(compareResult({ columns: ['a'], rows: [] }, { columns: ['a', 'b'], rows: [] }).match, false);
});

const translate = await loadModule();
const analyse = await loadModule({ analysis: true });
const schema = fs.readFileSync(path.join(root, 'examples', 'suppliers.schema'), 'utf8');

// The statements shown for a script, each with its label from the module's analysis.
function statements(text) {
  return statementsOf(pieces(translate(text, { postgresql: true })), analyse(text, schema), text);
}

test('the operators a statement uses, from its tree', () => {
  const cases = [
    ['(sname): s;', []],
    ["(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';", ['DIVIDEBY', 'REST']],
    ["(city): s UNION (city): p MINUS (city): j INTERSECT (city): s;", ['UNION', 'INTERSECT', 'MINUS']],
    ["s JOIN sp WHERE qty>100;", ['JOIN']],
    ["(sname): s WHERE city='Paris';", ['WHERE']],
    ['s TIMES j;', ['TIMES']],
  ];
  for (const [text, used] of cases) {
    assert.deepEqual(operatorsUsed(statements(text)[0].tree), used, text);
  }
  assert.deepEqual(operatorsUsed(null), []);
});

test('each task gets its answer: pass, fail with rows, missing, not translated, not allowed, not run', () => {
  const exercise = decodeExercise(exerciseText([
    task({ label: 'q1', not_allowed: ['JOIN'], rows: [['Blake'], ['Jones']] }),
    task({ label: 'q2', not_allowed: [], columns: ['sno'], rows: [['S1']] }),
    task({ label: 'q3', not_allowed: ['DIVIDEBY'], columns: ['sno'], rows: [['S1']] }),
    task({ label: 'q4', not_allowed: [], columns: ['sno'], rows: [] }),
    task({ label: 'q5', not_allowed: [], columns: ['x'], rows: [] }),
    task({ label: 'q6', not_allowed: [], columns: ['x'], rows: [] }),
    task({ label: 'q7', not_allowed: [], columns: ['x'], rows: [['1']] }),
    task({ label: 'q8', not_allowed: [], columns: ['x'], rows: [] }),
  ]));
  const script = [
    "/* q1 */ (sname): REST(s) WHERE city='Paris';",   // passes
    '/* q2: no UNION */ (sno): REST(s) WHERE status>10;', // fails; the restriction is ignored
    '/* q3 */ /* its text */ (sno, pno): sp DIVIDEBY (pno): p;', // uses DIVIDEBY
    '/* q4 */ (snam): s;',                             // an error finding: not run
    '/* q5 */ (sno, pno): sp DIVIDEBY (sno, pno): sp;', // the division cannot be translated
    '/* q6 */ (sno): s;',                              // not run yet
    '/* q1 */ (sno): s;',                              // q1 again: not the one checked
    '/* q9 */ (sno): s;',                              // no such task
    '/* q7 */ (sname): s;',                            // PostgreSQL refuses it
    '/* q8 */ (sno): s UNION;',                        // a syntax error: not translated
    '(sno): sp;',                                      // no label
  ].join('\n');
  const list = statements(script);
  const outcomes = new Map([
    [list[0].key, { result: { columns: ['sname'], rows: [['Jones'], ['Blake']] } }],
    [list[1].key, { result: { columns: ['sno'], rows: [['S1'], ['S2'], ['S3'], ['S4']] } }],
    [list[2].key, { result: { columns: ['sno'], rows: [['S1']] } }],
    [list[8].key, { error: new Error('division by zero') }],
  ]);
  const { answers, labelled } = check(exercise, list, outcomes);
  const got = Object.fromEntries([...answers].map(([label, a]) =>
    [label, [a.result, a.statement, a.message, a.missing, a.extra]]));
  assert.deepEqual(got, {
    q1: ['pass', 0, '', [], []],
    q2: ['fail', 1, "The rows differ from the task's result.", [], [['S2'], ['S3'], ['S4']]],
    q3: ['not allowed', 2, 'uses DIVIDEBY', [], []],
    q4: ['fail', 3, 'Not run: line 4, column 11: snam is not a column of s(sno, sname, status, city)', [], []],
    q5: ['not translated', 4, 'line 5, column 25: cannot divide: every column of the dividend (sno, pno) ' +
      'is one of the divisor (sno, pno), so no column is left for the quotient', [], []],
    q6: ['not run', 5, 'Run the statements to check it.', [], []],
    q7: ['fail', 8, 'PostgreSQL: ERROR: division by zero', [], []],
    q8: ['not translated', 9, "line 10, column 24: syntax error at ';'", [], []],
  });
  assert.deepEqual([...labelled].map(([i, m]) => [i, m.label, m.task?.label ?? null, m.first]), [
    [0, 'q1', 'q1', true], [1, 'q2', 'q2', true], [2, 'q3', 'q3', true], [3, 'q4', 'q4', true],
    [4, 'q5', 'q5', true], [5, 'q6', 'q6', true], [6, 'q1', 'q1', false], [7, 'q9', null, true],
    [8, 'q7', 'q7', true], [9, 'q8', 'q8', true]]);
  // another number of columns says so; the rows shown are all of both
  const wide = new Map([[list[1].key, { result: { columns: ['sno', 'sname'], rows: [['S1', 'Smith']] } }]]);
  const q2 = check(exercise, list, wide).answers.get('q2');
  assert.deepEqual([q2.result, q2.message, q2.missing, q2.extra, q2.columns],
    ['fail', "2 columns; the task's result has 1.", [['S1']], [['S1', 'Smith']], ['sno', 'sname']]);
  // unlabelled statements answer nothing
  const plain = statements(script.replace(/\/\* q\d: no UNION \*\/|\/\* q\d \*\//g, ''));
  assert.deepEqual([...check(exercise, plain, outcomes).answers.values()].map((a) => a.result),
    Array(8).fill('missing'));
});

test('an answer that does not parse keeps its label: not translated, at the line and column the command line gives', () => {
  // answer -> the message of its task, "line L, column C: MESSAGE" of its first error
  const cases = [
    ['(sno): s UNION;', "line 1, column 24: syntax error at ';'"],
    [';', "line 2, column 10: syntax error at ';'"],
    ['R S T;', "line 3, column 14: syntax error at 'T'"],
    ["(sno): s WHERE city = ;", "line 4, column 32: syntax error at ';'"],
    ["s WHERE sno = 'S1' s;", "line 5, column 29: syntax error at 's'"],
    ['(snam, ): s;', "line 6, column 17: syntax error at '):'"],
    ['s WHERE é = 1 1;', "line 7, column 18: syntax error at 'é'"],
    ['(sno, pno): sp\n  DIVIDEBY\n  ;', "line 10, column 3: syntax error at ';'"],
    // after another statement on its line; unclosed at the end of the input
    ['(sno): s; (sno): p UNION UNION s;', "line 11, column 35: syntax error at 'UNION'"],
    ["s WHERE sno = 'S1", 'line 12, column 28: syntax error at the end of the input'],
  ];
  const labels = cases.map((_, i) => `q${i + 1}`);
  // the second statement of a line carries the label of the comment before it
  const script = cases.map(([answer], i) =>
    answer.startsWith('(sno): s; ') ? answer.replace('; ', `; /* ${labels[i]} */ `) : `/* ${labels[i]} */ ${answer}`)
    .join('\n');
  const exercise = decodeExercise(exerciseText(labels.map((label) => task({ label, not_allowed: [] }))));
  const list = statements(script);
  const { answers } = check(exercise, list, new Map());
  const shown = labels.map((label) => [answers.get(label).result, answers.get(label).message]);
  assert.deepEqual(shown, cases.map(([, message]) => ['not translated', message]));
  // each at the statement of its card, also the unclosed one at the end
  assert.deepEqual(labels.map((label) => list[answers.get(label).statement].label), labels);
  assert.ok(list.every((st) => !st.label || !st.send));

  // the command line says the same of the same file
  const dir = path.join(root, 'build', 'web-test');
  fs.mkdirSync(dir, { recursive: true });
  const reference = path.join(dir, 'syntax-reference.ra');
  const answersFile = path.join(dir, 'syntax-answers.ra');
  fs.writeFileSync(reference, labels.map((label) => `/* ${label} */ (sno): s;\n`).join(''));
  fs.writeFileSync(answersFile, script);
  const run = spawnSync(cli, [`--grade=${reference}`, '--sample', '--format=json', answersFile],
    { encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout).answers.map((a) => [a.result, a.message]), shown);
});

test('an answer that uses an operator its task does not allow is not sent', () => {
  const exercise = decodeExercise(exerciseText([
    task({ label: 'q1', not_allowed: ['DIVIDEBY'] }),
    task({ label: 'q2', not_allowed: ['UNION', 'JOIN'] }),
    task({ label: 'q3', not_allowed: ['JOIN'] }),
  ]));
  const list = statements([
    '/* q1 */ (sno, pno): sp DIVIDEBY (pno): p;',   // not allowed
    '/* q2 */ (sname): (s JOIN sp WHERE s.sno=sp.sno);', // not allowed
    '/* q3 */ (sno): s UNION (sno): sp;',           // allowed
    '/* q1 */ (sno, pno): sp DIVIDEBY (pno): p;',   // q1 again: not the answer checked
    '/* q4 */ (sname): (s JOIN sp WHERE s.sno=sp.sno);', // no such task
    '(sno, pno): sp DIVIDEBY (pno): p;',            // no label
  ].join('\n'));
  assert.deepEqual(list.map((st) => st.send), [true, true, true, true, true, true]);
  assert.deepEqual([...withheld(exercise, list)], [0, 1]);
  // with the operators allowed, none is held back
  const free = decodeExercise(exerciseText(['q1', 'q2', 'q3'].map((label) => task({ label, not_allowed: [] }))));
  assert.deepEqual([...withheld(free, list)], []);
});

test('a label first on its line ends an answer without its ";": the page and the command line say the same', () => {
  const labels = ['q1', 'q2', 'q3', 'q4'];
  const exercise = decodeExercise(exerciseText(labels.map((label) => task({ label, not_allowed: [] }))));
  const script = [
    '/* q1 */ (sno): s',                           // no ";" before the next label
    '  /* q2 */',                                  // indented, with a task's text
    '/* the second */ (sno): s WHERE status >',    // unfinished where the label comes
    "/* q3 */ REST(s) WHERE city = 'Paris';",
    '/* q9 */ (sno): s;',                          // no such task
    '/* q4 */ (sno): sp /* q4 inside */;',         // not first on its line: a comment of it
  ].join('\n');
  const exerciseStatements = (text) => statementsOf(
    pieces(translate(text, { postgresql: true, exercise: true })),
    analyse(text, schema, { exercise: true }), text);
  const list = exerciseStatements(script);
  const { answers, labelled } = check(exercise, list, new Map());
  const shown = labels.map((label) => [answers.get(label).result, answers.get(label).message]);
  assert.deepEqual(shown, [
    ['not translated', 'line 1, column 18: no ; before the label q2 at line 2'],
    ['not translated', 'line 3, column 41: no ; before the label q3 at line 4'],
    ['not run', 'Run the statements to check it.'],
    ['not run', 'Run the statements to check it.'],
  ]);
  assert.deepEqual([...labelled.values()].map((m) => [m.label, m.task?.label ?? null]),
    [['q1', 'q1'], ['q2', 'q2'], ['q3', 'q3'], ['q9', null], ['q4', 'q4']]);
  // without the exercise, a label is a comment of the statement before it, which runs on to
  // the next ";"
  const plain = statementsOf(pieces(translate(script, { postgresql: true })), analyse(script, schema), script);
  assert.deepEqual([plain.length, list.length], [3, 5]);

  // the command line, on the same file, tells the same of q1 and q2, and q9 as no task of it
  const dir = path.join(root, 'build', 'web-test');
  fs.mkdirSync(dir, { recursive: true });
  const reference = path.join(dir, 'label-reference.ra');
  const answersFile = path.join(dir, 'label-answers.ra');
  fs.writeFileSync(reference, labels.map((label) => `/* ${label} */ (sno): s;\n`).join(''));
  fs.writeFileSync(answersFile, script);
  const run = spawnSync(cli, [`--grade=${reference}`, '--sample', '--format=json', answersFile],
    { encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
  const json = JSON.parse(run.stdout);
  assert.deepEqual(json.answers.slice(0, 2).map((a) => [a.result, a.message]), shown.slice(0, 2));
  assert.deepEqual(json.warnings, [{ line: 5, label: 'q9',
    message: 'not a task of this exercise (its tasks: q1, q2, q3, q4)' }]);
});
