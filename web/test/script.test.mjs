// The worker's script (web/page/script.js), which translates again only what an edit changed:
// after every edit of many generated scripts, its output, statements (with their trees and
// findings), count and status are those of translating the whole text.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import assert from 'node:assert/strict';

import { root, wasmDir } from './support.mjs';
import { answerer, piece, wholeAnalysis, wholeTable } from '../page/relsql.js';
import { Script } from '../page/script.js';
import { statementsOf } from '../page/statements.js';

const { default: createRelsql } = await import(path.join(wasmDir, 'relsql.mjs'));
const answer = answerer(await createRelsql({
  wasmBinary: fs.readFileSync(path.join(wasmDir, 'relsql.wasm')) }));
const schema = fs.readFileSync(path.join(root, 'examples', 'suppliers.schema'), 'utf8');
const STATEMENT_KINDS = new Set(['query', 'error', 'division_error']);

// What the page shows of a text, from translations of the whole text: the output, and the
// statements from the pieces up to the statement after the first `limit` and the analysis,
// its findings those before that statement.
function whole(text, options) {
  const t = answer(text, { postgresql: true, ...options });
  const result = { ...t, table: wholeTable(t) };
  const list = [];
  let cut = null, count = 0;
  for (let n = 0; n < result.table.length / result.fields; n++) {
    const p = piece(result, n);
    if (STATEMENT_KINDS.has(p.kind) && count++ === options.limit && cut === null) cut = p.spanBegin;
    if (cut === null) list.push(p);
  }
  const analysis = wholeAnalysis(answer(text, { postgresql: true, ...options, treesFor: Infinity }));
  if (cut !== null) analysis.diagnostics = analysis.diagnostics.filter((d) => d.token[0] < cut);
  return {
    output: new TextDecoder().decode(t.bytes),
    statements: statementsOf(list, analysis, text),
    count,
    status: t.status,
  };
}

// A script kept as the page keeps it, from the worker's answers.
function apply(kept, a) {
  if (a.output !== undefined) kept.output = a.output;
  else {
    for (let k = a.splices.length - 1; k >= 0; k--) {
      const { from, to, text } = a.splices[k];
      kept.output = kept.output.slice(0, from) + text + kept.output.slice(to);
    }
  }
  if (a.statements) kept.statements = a.statements;
}

// Edits as a person makes them: a character typed or deleted, a line break, a ";" or a
// comment's start or end, a quote, a label, a statement pasted or cut, anywhere.
const PIECES = ['x', ' ', '\n', ';', '/*', '*/', "'", '"', '/* q1 */\n', 'é', '→', '(', ')', ':',
  'REST(s) WHERE city=\'Paris\';\n', '(sno): sp;', 'p JOIN sp;', ' UNION ', '\r\n', 'dividebyy'];
function* edits(text, seed, n) {
  let x = seed;
  const random = () => { x = (x * 1103515245 + 12345) % 2147483648; return x / 2147483648; };
  for (let i = 0; i < n; i++) {
    const at = Math.floor(random() * (text.length + 1));
    const k = random();
    if (k < 0.45) text = text.slice(0, at) + PIECES[Math.floor(random() * PIECES.length)] + text.slice(at);
    else if (k < 0.8) text = text.slice(0, at) + text.slice(at + 1 + Math.floor(random() * 3));
    else if (k < 0.9) text = text.slice(0, at) + text.slice(at + Math.floor(random() * 60));
    else {  // a part copied elsewhere
      const from = Math.floor(random() * text.length);
      text = text.slice(0, at) + text.slice(from, from + Math.floor(random() * 80)) + text.slice(at);
    }
    yield text;
  }
}

function scripts() {
  const dir = path.join(root, 'build', 'web-test', 'edit-scripts');
  fs.rmSync(dir, { recursive: true, force: true });
  execFileSync('python3', [path.join(root, 'web', 'test', 'gen_scripts.py'), dir, '240']);
  const files = fs.readdirSync(dir).sort().map((n) => fs.readFileSync(path.join(dir, n), 'utf8'));
  // longer ones, of many statements that tell lines (errors, findings) and that do not, which
  // a line break moves
  for (let k = 0; k < 8; k++) files.push(files.slice(k * 25, k * 25 + 25).join(';\n'));
  files.push(fs.readFileSync(path.join(root, 'examples', 'suppliers.ra'), 'utf8'));
  files.push(fs.readFileSync(path.join(root, 'examples', 'exercise.ra'), 'utf8'));
  return files;
}

const SETTINGS = [
  { extended: true, exercise: false, schema, limit: 300 },
  { extended: false, exercise: false, schema: '', limit: 300 },
  { extended: true, exercise: true, schema, limit: 300 },
  { extended: true, exercise: false, schema, limit: 4 },  // the cards' cut inside the scripts
];

test('an edited script shows what its whole translation shows, after every edit', () => {
  let checked = 0, translatedAgain = 0;
  scripts().forEach((start, n) => {
    const options = SETTINGS[n % SETTINGS.length];
    const script = new Script(answer);
    const kept = {};
    let text = start;
    apply(kept, script.update(text, options));
    const check = (what) => {
      const want = whole(text, options);
      assert.equal(kept.output, want.output, `${what}: output`);
      assert.deepEqual(kept.statements, want.statements, `${what}: statements`);
      checked++;
    };
    check(`script ${n}`);
    let e = 0;
    let prev = text;
    for (text of edits(start, n + 1, 25)) {
      const a = script.update(text, options);
      apply(kept, a);
      translatedAgain += script.calls;
      const want = whole(text, options);
      assert.equal(a.count, want.count, `script ${n} edit ${e}: count ${JSON.stringify(prev)} -> ${JSON.stringify(text)}`);
      assert.equal(a.status, want.status, `script ${n} edit ${e}: status`);
      check(`script ${n} edit ${e}`);
      e++;
      prev = text;
    }
  });
  assert.ok(checked > 3000, `${checked} texts`);
  assert.ok(translatedAgain > 0);
});

// A key in a long script translates only around it: the module is called once, on a part of
// the text, and the answer changes one block of the output.
test('a key typed in a long script translates one statement again', () => {
  const text = Array.from({ length: 2000 }, (_, i) => `(sno): REST(sp) WHERE qty>${i};\n`).join('');
  const script = new Script(answer);
  script.update(text, { extended: true, schema, limit: 300 });
  const at = text.indexOf(';', 1000 * 30);
  const typed = `${text.slice(0, at)}0${text.slice(at)}`;
  const a = script.update(typed, { extended: true, schema, limit: 300 });
  assert.equal(script.calls, 1);
  assert.equal(a.statements, null, 'the cards shown are as they were');
  assert.equal(a.splices.length, 1);
  assert.ok(a.splices[0].text.length < 200, a.splices[0].text);
  // a line break moves the statements after it, which keep their translations
  const broken = `${text.slice(0, 40)}\n${text.slice(40)}`;
  const b = script.update(broken, { extended: true, schema, limit: 300 });
  assert.equal(script.calls, 1);
  assert.deepEqual(b.statements.map((s) => s.line).slice(0, 3), [1, 2, 4]);
  assert.equal(b.statements[2].tree.from[0], 4);
});
