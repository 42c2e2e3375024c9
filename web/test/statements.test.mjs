// The page's list of statements, made from the module's postgresql pieces and its analysis with
// the sample schema: one statement for each typed, its text, SQL and findings at their tokens.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { pieces } from '../page/relsql.js';
import { statementsOf } from '../page/statements.js';
import { TextPositions, loadModule, root } from './support.mjs';

const translate = await loadModule();
const analyse = await loadModule({ analysis: true });
const schema = fs.readFileSync(path.join(root, 'examples', 'suppliers.schema'), 'utf8');

function statements(text) {
  return statementsOf(pieces(translate(text, { postgresql: true })), analyse(text, schema), text);
}

// input -> for each statement [kind, its text, sent, [severity, line:column, the token marked]]
const cases = [
  ["REST(s) WHERE city='Paris' OR city='London';\n(sno): s;",
    [['error', "REST(s) WHERE city='Paris' OR city='London';", false, [['error', '1:28', 'OR']]],
      ['query', '(sno): s;', true, []]]],
  // the rest of a failed statement is dropped, up to its ";", even with one in a comment
  ["(city): s ∪ (city): REST(p) /* ; */ UNION x;\n  s;",
    [['error', '(city): s ∪ (city): REST(p) /* ; */ UNION x;', false, [['error', '1:11', '∪']]],
      ['query', 's;', true, []]]],
  // characters outside the BMP count once in columns, twice in offsets
  ["/* 𝔘 */ (snam): s; REST(s) WHERE city=12;",
    [['query', '(snam): s;', false, [['error', '1:10', 'snam']]],
      ['query', 'REST(s) WHERE city=12;', false, [['error', '1:39', '12']]]]],
  // a quoted value is three tokens of the language, one finding
  ["REST(s) WHERE status = 'x';",
    [['query', "REST(s) WHERE status = 'x';", false, [['error', '1:24', "'x'"]]]]],
  ["s JOIN sp WHERE s.city='x';",
    [['query', "s JOIN sp WHERE s.city='x';", true, [['warning', '1:3', 'JOIN'], ['warning', '1:3', 'JOIN']]]]],
  // a join list that names a relation twice is found without the checks, at its later item
  ['s JOIN (s) WHERE sno=sno;',
    [['error', 's JOIN (s) WHERE sno=sno;', false, [['error', '1:8', '(']]]]],
  ['(sno, pno): sp\n  DIVIDEBY (sno, pno): sp;',
    [['division_error', '(sno, pno): sp\n  DIVIDEBY (sno, pno): sp;', false, [['error', '2:3', 'DIVIDEBY']]]]],
  ['s UNION', [['error', 's UNION', false, [['error', '1:8', '']]]]],
  // a syntax error at the ";" ends there: the comments after it are the next statement's
  ["s UNION;\n/* q2 */ p;\n(sno): s WHERE ; /* x */\n  sp;",
    [['error', 's UNION;', false, [['error', '1:8', ';']]], ['query', 'p;', true, []],
      ['error', '(sno): s WHERE ;', false, [['error', '3:16', ';']]], ['query', 'sp;', true, []]]],
  ['', []],
];

test('statements: one a statement typed, with its findings at their tokens', () => {
  for (const [input, expected] of cases) {
    const got = statements(input).map((s) => [s.kind, s.text, s.send,
      s.findings.map((f) => [f.severity, `${f.line}:${f.column}`, input.slice(f.from, f.to)])]);
    assert.deepEqual(got, expected, JSON.stringify(input));
  }
});

test('statements: the SQL, the tree, lines and a key that only the statement changes', () => {
  const [a, b] = statements('/* x */\n(sname): REST(s)\n  WHERE city=\'Paris\';\np;');
  assert.equal(a.sql, "Select distinct sname FROM  s  WHERE city='Paris' ");
  assert.equal(a.lines, 'lines 2–3');
  assert.deepEqual(a.comments, ['/* x */']);
  assert.equal(a.tree.nodes[a.tree.root].kind, '(...):');
  assert.equal(b.sql, 'Select distinct * from p');
  assert.equal(b.lines, 'line 4');
  const [a2, b2] = statements('\n\n(sname): REST(s)\n  WHERE city=\'Paris\';\n\np  ;');
  assert.equal(a2.key, a.key);
  assert.notEqual(b2.key, b.key);
  // without an analysis (none yet): no findings, no trees
  const text = '(snam): s;';
  const [c] = statementsOf(pieces(translate(text, { postgresql: true })), null, text);
  assert.deepEqual([c.findings, c.tree, c.send], [[], null, true]);
});

test('statements: comments and the notice go with their statement; the extended language', () => {
  const text = '((sno, city):);\n/* a */ s /* b */ UNION s y /* c */;\n/* d */ p;';
  const list = statements(text);
  assert.deepEqual(list.map((s) => [s.kind, s.text, s.comments, s.notice !== null, s.send]), [
    ['error', '((sno, city):);', [], true, false],
    ['query', 's /* b */ UNION s y /* c */;', ['/* a */', '/* b */', '/* c */'], false, true],
    ['query', 'p;', ['/* d */'], false, true]]);
  assert.match(list[0].comment, /^\/\* not a query at line 1, column 14: a projection's column list/);
  // what the language without its extension refuses, the extended one translates and sends
  const or = "REST(s) WHERE city='Paris' OR city='London';";
  const [x] = statementsOf(pieces(translate(or, { postgresql: true, extended: true })),
    analyse(or, schema, { extended: true }), or);
  assert.deepEqual([x.kind, x.send, x.findings, x.sql],
    ['query', true, [], "Select distinct * from  s  WHERE city='Paris' OR city='London' "]);
});

test('text positions (the tests\' reference for the module\'s offsets): offsets and places agree', () => {
  const text = 'ab\n𝔘é x\n\nz';
  const positions = new TextPositions(text);
  for (const [line, column, offset] of [[1, 1, 0], [1, 3, 2], [2, 1, 3], [2, 2, 5], [2, 4, 7],
    [3, 1, 9], [4, 1, 10], [4, 2, 11]]) {
    assert.equal(positions.offset({ line, column }), offset, `${line}:${column}`);
    assert.deepEqual(positions.place(offset), { line, column }, `${offset}`);
  }
});
