// The WebAssembly module against the native build of the same sources: for the examples, the
// fuzz corpus and a thousand generated scripts, the output is the command line tool's byte for
// byte, and the module's status and piece table are the native twin's number for number, its
// UTF-16 offsets those of the same places in the decoded text. Tables of small inputs pin the
// pieces' kinds, input spans, offending tokens and SQL.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { pieces } from '../page/relsql.js';
import { TextPositions, cli, loadModule, root, twin } from './support.mjs';

const translate = await loadModule();
const analyse = await loadModule({ analysis: true });

function inputs() {
  const generated = path.join(root, 'build', 'web-test', 'scripts');
  fs.rmSync(generated, { recursive: true, force: true });
  execFileSync('python3', [path.join(root, 'web', 'test', 'gen_scripts.py'), generated, '1000']);
  const dirs = [path.join(root, 'examples'), path.join(root, 'fuzz', 'corpus'),
    path.join(root, 'fuzz', 'regressions'), generated];
  const files = [];
  for (const dir of dirs) {
    for (const name of fs.readdirSync(dir).sort()) {
      const file = path.join(dir, name);
      if (fs.statSync(file).isFile() && !name.endsWith('.sql')) files.push(file);
    }
  }
  return files;
}

// Every piece's UTF-16 offsets are those of its lines and columns in the text as the page
// decodes it, and a query's SQL is its block without the framing.
function checkPlaces(input, list, file) {
  const positions = new TextPositions(new TextDecoder().decode(input));
  for (const p of list) {
    const at = (line, column) => positions.offset({ line, column });
    assert.equal(p.spanBegin, at(p.fromLine, p.fromColumn), `${file}: span begin`);
    assert.equal(p.spanEnd, at(p.toLine, p.toColumn), `${file}: span end`);
    assert.equal(p.tokenBegin, at(p.tokenLine, p.tokenColumn), `${file}: token`);
    assert.ok(p.spanBegin <= p.tokenBegin && p.tokenBegin <= p.tokenEnd && p.tokenEnd <= p.spanEnd &&
      p.spanEnd <= p.restEnd, `${file}: ${JSON.stringify(p)}`);
    assert.equal(p.sql, p.kind === 'query' ? p.text.slice(1, -3) : null, file);
  }
}

// The line the native twin prints for an input, made from what the module gave.
function describe(result) {
  return JSON.stringify({
    status: result.status,
    error: result.error,
    output: Buffer.from(result.bytes).toString('hex'),
    pieces: Array.from(result.table),
  });
}

test('module equals the native build on the examples, the fuzz corpus and generated scripts', () => {
  const files = inputs();
  assert.ok(files.length >= 1000 + 40, `only ${files.length} inputs`);
  const lines = execFileSync(twin, files, { maxBuffer: 1 << 30 }).toString().trimEnd().split('\n');
  assert.equal(lines.length, files.length);
  let kinds = new Set();
  files.forEach((file, i) => {
    const input = fs.readFileSync(file);
    const result = translate(input);
    const expected = spawnSync(cli, { input, maxBuffer: 1 << 30 }).stdout;
    assert.ok(Buffer.from(result.bytes).equals(expected), `output differs from the CLI's: ${file}`);
    assert.equal(describe(result), lines[i], `pieces differ from the native twin's: ${file}`);
    const list = pieces(result);
    assert.equal(list.map((p) => p.text).join(''), new TextDecoder().decode(result.bytes), file);
    assert.equal(list.at(-1).kind, 'trailer', file);
    checkPlaces(input, list, file);
    for (const p of list) kinds.add(p.kind);
  });
  assert.deepEqual([...kinds].sort(),
    ['comment', 'division_error', 'error', 'notice', 'query', 'trailer']);
});

// The postgresql target's output and pieces, which the page shows and runs.
test('module equals the native build with the postgresql target', () => {
  const files = inputs();
  const lines = execFileSync(twin, ['--postgresql', ...files], { maxBuffer: 1 << 30 })
    .toString().trimEnd().split('\n');
  assert.equal(lines.length, files.length);
  const kinds = new Set();
  files.forEach((file, i) => {
    const input = fs.readFileSync(file);
    const result = translate(input, { postgresql: true });
    const expected = spawnSync(cli, ['-t', 'postgresql'], { input, maxBuffer: 1 << 30 }).stdout;
    assert.ok(Buffer.from(result.bytes).equals(expected), `output differs from the CLI's: ${file}`);
    assert.equal(describe(result), lines[i], `pieces differ from the native twin's: ${file}`);
    const list = pieces(result);
    assert.equal(list.map((p) => p.text).join(''), new TextDecoder().decode(result.bytes), file);
    checkPlaces(input, list, file);
    for (const p of list) kinds.add(p.kind);
  });
  assert.deepEqual([...kinds].sort(), ['comment', 'division_error', 'error', 'notice', 'query']);
});

// The analysis (trees, node SQL, headings, diagnostics and findings) with the sample schema:
// the module's is the native build's, on the same inputs.
test('module analyses as the native build does, with the sample schema', () => {
  const files = inputs();
  const schemaFile = path.join(root, 'examples', 'suppliers.schema');
  const schema = fs.readFileSync(schemaFile, 'utf8');
  const lines = execFileSync(twin, ['--analyse', schemaFile, ...files], { maxBuffer: 1 << 30 })
    .toString().trimEnd().split('\n');
  assert.equal(lines.length, files.length);
  let nodes = 0, findings = 0, headings = 0;
  files.forEach((file, i) => {
    const mine = analyse(fs.readFileSync(file), schema);
    assert.deepEqual(mine, JSON.parse(lines[i]), `the analysis differs from the native twin's: ${file}`);
    assert.equal(mine.schema_error, '');
    for (const s of mine.statements) {
      nodes += s.nodes.length;
      headings += s.nodes.filter((n) => n.heading !== null).length;
    }
    findings += mine.diagnostics.length;
  });
  assert.ok(nodes > 5000 && headings > 500 && findings > 1000, `${nodes} ${headings} ${findings}`);
});

// Each statement's exercise label, from the core's label code: the label comment before it,
// none for a statement without one or for a label-like comment inside a statement.
test('analysis gives each statement its exercise label', () => {
  const text = '/* Sheet 1 */\n/* q1: no DIVIDEBY */ /* The task. */ S;\nP;\n' +
    '/* é */ /* q2.b */ SP /* q3 */ UNION SP;\nR S T;\n/* q4 */ R;';
  const schemaFile = path.join(root, 'examples', 'suppliers.schema');
  const analysis = analyse(Buffer.from(text), fs.readFileSync(schemaFile, 'utf8'));
  const { statements } = analysis;
  assert.deepEqual(statements.map((s) => [s.from.join(':'), s.label]),
    [['2:39', 'q1'], ['3:1', undefined], ['4:20', 'q2.b'], ['6:10', 'q4']]);
  assert.ok(!('label' in statements[1]));
  const file = path.join(root, 'build', 'web-test', 'labels.ra');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  assert.deepEqual(JSON.parse(execFileSync(twin, ['--analyse', schemaFile, file]).toString()),
    analysis);
});

// Every labelled statement is listed with its label and span, also one that does not parse,
// with the index of its object in "statements" (null when it has none).
test('analysis lists every labelled statement, also one that does not parse', () => {
  const text = '/* q1 */ S UNION;\n/* q2: no JOIN */ P;\nR S T;\n/* q3 */ (a b): ;\n' +
    "/* é */ /* q4 */ SP WHERE pno = 'P1' /* é */;\n/* q5 */ ;\n/* q6 */ (sno): S\n  UNION (sno): SP;\n" +
    "/* q7 */ S WHERE sno = 'x";
  const schemaFile = path.join(root, 'examples', 'suppliers.schema');
  const analysis = analyse(Buffer.from(text), fs.readFileSync(schemaFile, 'utf8'));
  assert.deepEqual(analysis.labels.map((l) => [l.label, l.from.join(':'), l.to.join(':'), l.statement]), [
    ['q1', '1:10', '1:18', null],
    ['q2', '2:19', '2:21', 0],
    ['q3', '4:10', '4:18', null],
    ['q4', '5:18', '5:46', 1],  // "é" is one column
    ['q5', '6:10', '6:11', null],
    ['q6', '7:10', '8:19', 2],
    ['q7', '9:10', '9:26', null],  // to the end of the input
  ]);
  // the objects carry the same labels; the statement without one has none
  assert.deepEqual(analysis.statements.map((s) => [s.from.join(':'), s.label]),
    [['2:19', 'q2'], ['5:18', 'q4'], ['7:10', 'q6']]);
  assert.deepEqual(analysis.diagnostics.filter((d) => d.severity === 'error').map((d) => `${d.line}:${d.column}`)
    .slice(0, 3), ['1:17', '3:5', '4:17']);
  const file = path.join(root, 'build', 'web-test', 'labels-unparsed.ra');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  assert.deepEqual(JSON.parse(execFileSync(twin, ['--analyse', schemaFile, file]).toString()),
    analysis);
});

// UTF-8 bytes: the first of them given as the values of their bytes, then text.
const bytes = (values, text) => Buffer.concat([Buffer.from(values), Buffer.from(text)]);

// input -> [kind, from "line:column", to "line:column"] for each piece; "to" is just past the
// span, columns count characters as the page shows them
const cases = [
  ['S;', [['query', '1:1', '1:3'], ['error', '1:3', '1:3'], ['trailer', '1:3', '1:3']]],
  ['R UNION S', [['query', '1:1', '1:10'], ['trailer', '1:10', '1:10']]],
  ['/* café */\nR;\n', [['comment', '1:1', '1:11'], ['query', '2:1', '2:3'],
    ['error', '3:1', '3:1'], ['trailer', '3:1', '3:1']]],
  // the offending token ends an error's span; the tokens after it make new statements
  ['R S T;\nS;', [['error', '1:1', '1:6'], ['error', '1:6', '1:7'], ['query', '2:1', '2:3'],
    ['error', '2:3', '2:3'], ['trailer', '2:3', '2:3']]],
  ['(a, b): R\n  DIVIDEBY (a, b): S;', [['division_error', '1:1', '2:22'],
    ['error', '2:22', '2:22'], ['trailer', '2:22', '2:22']]],
  ['((a, b):);', [['notice', '1:1', '1:10'], ['query', '1:1', '1:11'], ['error', '1:11', '1:11'],
    ['trailer', '1:11', '1:11']]],
  // an unclosed comment comes in two pieces around its error, all three spanning it; a
  // statement that the end of the input ends spans up to that end
  ['R /* x', [['comment', '1:3', '1:7'], ['error', '1:3', '1:7'], ['comment', '1:3', '1:7'],
    ['query', '1:1', '1:7'], ['trailer', '1:7', '1:7']]],
  ['R;\0S;', [['query', '1:1', '1:3'], ['error', '1:3', '1:3'], ['query', '1:4', '1:6'],
    ['error', '1:6', '1:6'], ['trailer', '1:6', '1:6']]],
  // a stray byte is one character (a replacement character on the page), a token of its own
  [bytes([0x80, 0x80], ' R S T;'), [['error', '1:1', '1:2'], ['error', '1:2', '1:3'],
    ['error', '1:4', '1:9'], ['error', '1:9', '1:10'], ['error', '1:10', '1:10'],
    ['trailer', '1:10', '1:10']]],
  // a sequence cut short is one replacement character, although each of its bytes is a token
  [bytes([0xe2, 0x82], ' R S T;'), [['error', '1:1', '1:2'], ['error', '1:2', '1:2'],
    ['error', '1:3', '1:8'], ['error', '1:8', '1:9'], ['error', '1:9', '1:9'],
    ['trailer', '1:9', '1:9']]],
];

// With the postgresql target a statement with a syntax error is one error piece, from its start
// to its offending token (the rest of it, up to its ";", is dropped: comments in it are still
// copied), a division without a query one comment, and the end of the input gives no piece.
const pgCases = [
  ["REST(s) WHERE city='Paris' OR city='London';\ns;",
    [['error', '1:1', '1:30'], ['query', '2:1', '2:3']]],
  ['(city): s ∪ (city): p;\n(city): p;', [['error', '1:1', '1:12'], ['query', '2:1', '2:11']]],
  ['R S T;\nS;', [['error', '1:1', '1:6'], ['query', '2:1', '2:3']]],
  ['(a, b): R\n  DIVIDEBY (a, b): S;', [['division_error', '1:1', '2:22']]],
  ['s UNION', [['error', '1:1', '1:8']]],
  ['s /* c */ UNION; /* d */ t;', [['comment', '1:3', '1:10'], ['error', '1:1', '1:17'],
    ['comment', '1:18', '1:25'], ['query', '1:26', '1:28']]],
];

test('pieces: kinds and input spans', () => {
  for (const [input, expected, options] of [...cases, ...pgCases.map((c) => [...c, { postgresql: true }])]) {
    const got = pieces(translate(input, options)).map((p) =>
      [p.kind, `${p.fromLine}:${p.fromColumn}`, `${p.toLine}:${p.toColumn}`]);
    assert.deepEqual(got, expected, JSON.stringify(input));
  }
});

// The table's fields and kinds are named by the module, as the native build names them, and a
// piece object holds each field by that name.
test('pieces: the fields and kinds are named by the module', () => {
  const [fields, kinds] = execFileSync(twin, ['--names']).toString().trimEnd().split('\n');
  const result = translate('S;');
  assert.deepEqual(result.names, fields.split(' '));
  assert.deepEqual(result.kinds, kinds.split(' '));
  assert.equal(result.names.length, result.fields);
  const camel = fields.split(' ').map((n) => n.replace(/_([a-z])/g, (_, c) => c.toUpperCase()));
  assert.deepEqual(Object.keys(pieces(result)[0]).sort(), [...camel, 'text', 'sql'].sort());
});

// input -> for each statement piece of the postgresql target: [kind, its text up to the end of
// the rest that it drops, its offending token, the end of the input, its SQL]
const statementCases = [
  ["REST(s) WHERE city='Paris' OR city='London';\ns;",
    [['error', "REST(s) WHERE city='Paris' OR city='London';", 'OR', false, null],
      ['query', 's;', '', false, 'Select distinct * from s']]],
  // a ";" in a comment of the rest does not end it; a character beyond U+FFFF counts twice
  ["/* 𝔘 */ (city): s 𝔘 (city): p /* ; */ x;\n(city): p;",
    [['error', '(city): s 𝔘 (city): p /* ; */ x;', '𝔘', false, null],
      ['query', '(city): p;', '', false, 'Select distinct city FROM p']]],
  ['s UNION', [['error', 's UNION', '', true, null]]],
  ['s UNION;', [['error', 's UNION;', ';', false, null]]],
  ['(a, b): R\n  DIVIDEBY (a, b): S;', [['division_error', '(a, b): R\n  DIVIDEBY (a, b): S;', '', false, null]]],
  ['s /* x', [['error', '/* x', '/* x', true, null], ['query', 's /* x', '', false, 'Select distinct * from s']]],
];

test('pieces: a statement\'s text, its offending token and its SQL, in UTF-16 offsets', () => {
  for (const [input, expected] of statementCases) {
    const got = pieces(translate(input, { postgresql: true }))
      .filter((p) => ['query', 'error', 'division_error'].includes(p.kind))
      .map((p) => [p.kind, input.slice(p.spanBegin, p.restEnd), input.slice(p.tokenBegin, p.tokenEnd),
        p.endOfInput, p.sql]);
    assert.deepEqual(got, expected, JSON.stringify(input));
  }
});

// With the extended language, what the language without its extension refuses translates, in the module as in
// the command line tool (-x) and its analysis.
test('module translates and analyses the extended language as the native build does', () => {
  const files = inputs().slice(0, 200);
  const lines = execFileSync(twin, ['--extended', '--postgresql', ...files], { maxBuffer: 1 << 30 })
    .toString().trimEnd().split('\n');
  const schemaFile = path.join(root, 'examples', 'suppliers.schema');
  const schema = fs.readFileSync(schemaFile, 'utf8');
  const analyses = execFileSync(twin, ['--extended', '--analyse', schemaFile, ...files], { maxBuffer: 1 << 30 })
    .toString().trimEnd().split('\n');
  files.forEach((file, i) => {
    const input = fs.readFileSync(file);
    const result = translate(input, { postgresql: true, extended: true });
    const expected = spawnSync(cli, ['-x', '-t', 'postgresql'], { input, maxBuffer: 1 << 30 }).stdout;
    assert.ok(Buffer.from(result.bytes).equals(expected), `output differs from the CLI's: ${file}`);
    assert.equal(describe(result), lines[i], `pieces differ from the native twin's: ${file}`);
    assert.deepEqual(analyse(input, schema, { extended: true }), JSON.parse(analyses[i]), file);
  });
  const text = "REST(s) WHERE city='Paris' OR city='London';";
  assert.deepEqual(pieces(translate(text, { postgresql: true, extended: true })).map((p) => p.kind), ['query']);
  assert.deepEqual(analyse(text, schema, { extended: true }).diagnostics, []);
  assert.equal(analyse(text, schema).diagnostics[0].message, "syntax error at 'OR': OR needs the extended language (-x)");
});
