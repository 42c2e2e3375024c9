// Exercises in the page. A link can carry one (#...&exercise=JSON, encoded as a URI component):
//   {"exercise":1,"database":"sample","tasks":[{"label":"q1","task":"Names of ...",
//    "not_allowed":["DIVIDEBY"],"columns":["sname"],"rows":[["Blake"],["Clark"]]}]}
// each task with the reference result's rows on the sample database ("database":"data": on
// the data that the link carries beside the exercise, dataset.js), every value as
// PostgreSQL's text output of it (null for NULL); the reference statements are not in it. A
// statement labelled "/* q1 */" (the label comes from the module's analysis) is checked against
// its task: the same number of columns and the same set of rows, columns matched by position,
// values compared as text, names not compared. What comes from the link is put into the page as
// text (textContent), never as markup. The first part of this file runs in Node as well; the
// part that draws needs a document.

import { label } from './tree.js';

// A label: a letter, then letters, digits, "_", "." or "-".
export const LABEL = /^[A-Za-z][A-Za-z0-9_.\-]*$/;

function fail(message) {
  throw new Error(message);
}

function isStringList(value) {
  return Array.isArray(value) && value.every((v) => typeof v === 'string');
}

// The exercise of a link's part (already decoded from the URI component): {database ("sample"
// or "data"), tasks: [{label, task, notAllowed, columns, rows}]} with the rows distinct and
// sorted. Throws an Error that
// says what is wrong when the text is not an exercise.
export function decodeExercise(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    fail('it is not JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) fail('it is not a JSON object');
  if (value.exercise !== 1) {
    fail(`its format ${value.exercise === undefined ? 'is not named' : JSON.stringify(value.exercise)}: ` +
      'this page reads format 1');
  }
  if (value.database !== 'sample' && value.database !== 'data') {
    fail('it is about neither the sample database nor the data of the link');
  }
  if (!Array.isArray(value.tasks)) fail('it has no list of tasks');
  const labels = new Set();
  const tasks = value.tasks.map((t, i) => {
    const which = `task ${i + 1}`;
    if (t === null || typeof t !== 'object' || Array.isArray(t)) fail(`${which} is not an object`);
    if (typeof t.label !== 'string' || !LABEL.test(t.label)) fail(`${which} has no label of a label's form`);
    if (labels.has(t.label)) fail(`the label ${t.label} is given twice`);
    labels.add(t.label);
    const task = t.task ?? '';
    if (typeof task !== 'string') fail(`${t.label}: its text is not a string`);
    const notAllowed = t.not_allowed ?? [];
    if (!isStringList(notAllowed)) fail(`${t.label}: not_allowed is not a list of operators`);
    if (!isStringList(t.columns)) fail(`${t.label}: columns is not a list of names`);
    if (!Array.isArray(t.rows)) fail(`${t.label}: rows is not a list`);
    for (const row of t.rows) {
      if (!Array.isArray(row) || row.length !== t.columns.length ||
          !row.every((v) => v === null || typeof v === 'string')) {
        fail(`${t.label}: a row is not a list of ${t.columns.length} values (text or null)`);
      }
    }
    return { label: t.label, task, notAllowed: notAllowed.map((o) => o.toUpperCase()),
      columns: t.columns, rows: distinctSorted(t.rows) };
  });
  return { database: value.database, tasks };
}

// The raw part "&exercise=..." of a link's fragment (as it stands, still encoded), or "" when
// there is none: the page keeps it when it writes the link again.
export function linkPart(hash) {
  for (const part of hash.replace(/^#/, '').split('&')) {
    if (part.startsWith('exercise=')) return `&${part}`;
  }
  return '';
}

// Values in the order of their UTF-8 bytes (which is the order of their code points), NULL
// first.
export function compareValues(a, b) {
  if (a === b) return 0;
  if (a === null) return -1;
  if (b === null) return 1;
  const x = [...a];
  const y = [...b];
  for (let i = 0; i < x.length && i < y.length; i++) {
    if (x[i] !== y[i]) return x[i].codePointAt(0) - y[i].codePointAt(0);
  }
  return x.length - y.length;
}

function compareRows(a, b) {
  for (let i = 0; i < a.length && i < b.length; i++) {
    const c = compareValues(a[i], b[i]);
    if (c) return c;
  }
  return a.length - b.length;
}

const rowKey = (row) => JSON.stringify(row);

// The distinct rows, sorted by every column from the first on.
export function distinctSorted(rows) {
  const seen = new Map();
  for (const row of rows) seen.set(rowKey(row), row);
  return [...seen.values()].sort(compareRows);
}

// A result (its rows as arrays of text or null) against a task's: {match, columns (whether the
// numbers of columns agree), missing (the task's rows that the result lacks), extra (the
// result's rows that the task lacks)}, both distinct and sorted. With different numbers of
// columns every row is missing or extra.
export function compareResult(task, result) {
  const got = distinctSorted(result.rows);
  const columns = task.columns.length === result.columns.length;
  if (!columns) return { match: false, columns, missing: task.rows, extra: got };
  const want = new Set(task.rows.map(rowKey));
  const have = new Set(got.map(rowKey));
  const missing = task.rows.filter((r) => !have.has(rowKey(r)));
  const extra = got.filter((r) => !want.has(rowKey(r)));
  return { match: missing.length === 0 && extra.length === 0, columns, missing, extra };
}

// The row that the page looks for a few rows of (counterexample.js) in a comparison that does
// not match: {kind: 'extra', row}, the first extra row, else {kind: 'missing', row}, the first
// missing one; null when the numbers of columns differ.
export function rowToShow(comparison) {
  if (!comparison.columns || comparison.match) return null;
  if (comparison.extra.length) return { kind: 'extra', row: comparison.extra[0] };
  return { kind: 'missing', row: comparison.missing[0] };
}

// The operators a task may forbid that a statement's tree uses, as the module names them for
// grading (its analysis, web/wasm/analysis.h).
export function operatorsUsed(tree) {
  return tree?.operators ?? [];
}

function place(f) {
  return `line ${f.line}, column ${f.column}`;
}

// Each task's answer in the statements shown (statements.js; a statement's label is the
// analysis's, also that of a statement with a syntax error) and the outcomes of their runs (by
// statement key: {result} or {error}), as the result of each task, one of pass, fail, missing,
// not translated, not allowed and not run:
//   {label -> {result, statement (index or -1), message, missing, extra, columns (those of the
//   statement's result, when it ran), differs (rowToShow's, of a failed answer whose rows
//   differ; null otherwise)}}
// and for every labelled statement shown, {index -> {label, task (or null), first (whether it
// is the answer checked: the first statement with its label)}}.
export function check(exercise, statements, outcomes) {
  const answers = new Map();
  const labelled = new Map();
  for (const [index, st] of statements.entries()) {
    const label = st.label;
    if (typeof label !== 'string') continue;
    const task = exercise.tasks.find((t) => t.label === label) ?? null;
    const first = !answers.has(label);
    labelled.set(index, { label, task, first });
    if (task && first) answers.set(label, judge(task, st, outcomes.get(st.key), index));
  }
  for (const task of exercise.tasks) {
    if (!answers.has(task.label)) {
      answers.set(task.label, { result: 'missing', statement: -1,
        message: `No statement labelled ${task.label} was read: write /* ${task.label} */ just before ` +
          'the answer.', missing: [], extra: [], columns: [], differs: null });
    }
  }
  return { answers, labelled };
}

// The statements not to be sent to the database, by index: the answers that use an operator
// their task does not allow (they are not allowed whatever their rows, and the command line
// does not run them either).
export function withheld(exercise, statements) {
  const { answers } = check(exercise, statements, new Map());
  return new Set([...answers.values()].filter((a) => a.result === 'not allowed').map((a) => a.statement));
}

function judge(task, st, outcome, statement) {
  const answer = (result, message = '', missing = [], extra = [], differs = null) =>
    ({ result, statement, message, missing, extra, columns: outcome?.result?.columns ?? [], differs });
  const errors = st.findings.filter((f) => f.severity === 'error');
  if (st.kind !== 'query') {
    const f = errors[0];
    return answer('not translated', f ? `${place(f)}: ${f.message}` : (st.comment ?? ''));
  }
  const used = operatorsUsed(st.tree).filter((o) => task.notAllowed.includes(o));
  if (used.length) return answer('not allowed', `uses ${used.join(', ')}`);
  if (errors.length) {
    return answer('fail', `Not run: ${place(errors[0])}: ${errors[0].message}`);
  }
  if (!outcome) return answer('not run', 'Run the statements to check it.');
  if (outcome.error) return answer('fail', `PostgreSQL: ERROR: ${outcome.error.message ?? outcome.error}`);
  const c = compareResult(task, outcome.result);
  if (c.match) return answer('pass');
  const message = c.columns ? 'The rows differ from the task\'s result.'
    : `${columnCount(outcome.result.columns.length)}; the task's result has ${task.columns.length}.`;
  return answer('fail', message, c.missing, c.extra, rowToShow(c));
}

function columnCount(n) {
  return `${n} column${n === 1 ? '' : 's'}`;
}

function rowCount(n) {
  return `${n} row${n === 1 ? '' : 's'}`;
}

// A script that holds the exercise's labels, one empty answer after each: where a student
// begins when the link has no script of its own.
export function skeleton(exercise) {
  return exercise.tasks.map((t) => `/* ${t.label} */\n\n`).join('\n');
}

// ---- what the page shows --------------------------------------------------------------------

// Rows listed under a failed answer, at most, of those missing and of those extra.
const MAX_ROWS = 20;
// Rows shown of a node of the answer's tree, at most.
const NODE_ROWS = 10;

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function rowsTable(columns, rows) {
  const t = el('table', 'exercise-rows');
  const head = el('tr');
  for (const c of columns) head.append(el('th', null, c));
  t.append(el('thead'), el('tbody'));
  t.tHead.append(head);
  for (const row of rows.slice(0, MAX_ROWS)) {
    const tr = el('tr');
    for (const v of row) tr.append(v === null ? el('td', 'null', 'NULL') : el('td', null, v));
    t.tBodies[0].append(tr);
  }
  return t;
}

function rowsPart(className, title, columns, rows) {
  const part = el('div', className);
  const more = rows.length > MAX_ROWS ? `, the first ${MAX_ROWS} shown` : '';
  part.append(el('p', 'rows-title', `${title}: ${rowCount(rows.length)}${more}`));
  if (rows.length) part.append(rowsTable(columns, rows));
  return part;
}

const resultClass = (result) => result.replace(' ', '-');

const rowText = (row) => row.map((v) => (v === null ? 'NULL' : v)).join(' | ');

function nodePlace(node) {
  return `line ${node.at[0]}, column ${node.at[1]}`;
}

// A node of the answer's tree as the search's part names it: its label and place.
function nodeName(tree, index) {
  const node = tree.nodes[index];
  return `${label(tree, node)} at ${nodePlace(node)}`;
}

// The rows of a node: its first NODE_ROWS and their count, or its error.
function nodeRows(result) {
  const part = el('div', 'node-rows');
  if (result.error) {
    part.append(el('p', 'pg-error', `ERROR: ${result.error}`));
    return part;
  }
  const more = result.rows.length > NODE_ROWS ? `, the first ${NODE_ROWS} shown` : '';
  part.append(el('p', 'rows-count', `${rowCount(result.rows.length)}${more}`));
  if (result.columns.length) part.append(rowsTable(result.columns, result.rows.slice(0, NODE_ROWS)));
  return part;
}

// The answer's tree, a node a line with its rows under it, and the node where it goes wrong
// marked.
function treeRows(tree, found) {
  const mark = found.wrong?.node ?? -1;
  function item(index) {
    const n = tree.nodes[index];
    const li = el('li', index === mark ? 'search-node wrong' : 'search-node');
    li.dataset.node = String(index);
    const head = el('p', 'search-node-head');
    head.append(el('span', 'node-label', label(tree, n)), ' ', el('span', 'node-place', nodePlace(n)));
    if (index === mark) {
      head.append(' ', el('span', 'node-wrong', found.kind === 'extra'
        ? `← ${rowText(found.row)} first appears here` : `← drops ${rowText(found.row)}`));
    } else if (index === found.wrong?.holder) {
      head.append(' ', el('span', 'node-holds', `← has ${rowText(found.row)}`));
    }
    li.append(head);
    if (found.nodes[index]) li.append(nodeRows(found.nodes[index]));
    if (n.children.length) {
      const group = el('ul', 'search-tree');
      for (const c of n.children) group.append(item(c));
      li.append(group);
    }
    return li;
  }
  const list = el('ul', 'search-tree');
  list.append(item(tree.root));
  return list;
}

// What the search (counterexample.js searchAnswer) found for a failed answer: the few rows on
// which the answer still goes wrong in the same way, each relation's, the answer's rows on them
// and its tree with each node's rows.
function searchPart(found, tree) {
  const part = el('div', 'exercise-search');
  const row = rowText(found.row);
  if (found.error) {
    part.append(el('p', 'search-title', `No fewer rows that show ${found.kind === 'extra'
      ? `the extra row ${row}` : `the missing row ${row}`} could be looked for: ${found.error}.`));
    return part;
  }
  const n = found.relations.reduce((sum, r) => sum + r.rows.length, 0);
  const names = found.relations.map((r) => r.name);
  const of = `${n === 1 ? 'On this row' : `On these ${n} rows`} (of the database's ${found.total} in ` +
    `${names.length > 1 ? `${names.slice(0, -1).join(', ')} and ${names.at(-1)}` : names[0]})`;
  part.append(el('p', 'search-title', found.kind === 'extra'
    ? `${of} your answer still gives the extra row ${row}:`
    : `${of} your answer still lacks the row ${row}` +
      (found.wrong ? `, which its ${nodeName(tree, found.wrong.node)} drops:` : ':')));
  if (!found.complete) {
    part.append(el('p', 'search-note', 'The search stopped at its limit: fewer rows may do.'));
  }
  for (const r of found.relations) part.append(rowsPart('search-relation', r.name, r.columns, r.rows));
  part.append(rowsPart('search-result', 'Your answer\'s rows on them', found.result.columns, found.result.rows));
  part.append(el('p', 'search-note', found.kind === 'extra'
    ? `The task's result on the whole database does not have ${row}. The page knows the task's ` +
      'rows on the whole database only: work out by hand what the task asks for on these rows.'
    : `The task's result on the whole database has ${row}. The page knows the task's rows on ` +
      'the whole database only: work out by hand what the task asks for on these rows.'));
  part.append(el('p', 'rows-title', 'Your answer\'s tree on them:'), treeRows(tree, found));
  return part;
}

// The mark of a labelled statement's card: its label and result in the card's head, and below
// the card's rows what is wrong, with the rows missing and the rows extra, and what the search
// found (`found`, or undefined when there is none).
function markCard(li, mark, answer, statements, exercise, found) {
  for (const old of li.querySelectorAll('.exercise-badge, .exercise-mark')) old.remove();
  const badge = el('span', 'exercise-badge');
  const box = el('div', 'exercise-mark');
  badge.append(el('span', 'exercise-label', mark.label), ' ');
  if (!mark.task) {
    badge.append(el('span', 'exercise-result', 'no such task'));
    // as the command line's grading tells it
    box.append(el('p', 'exercise-message', `${mark.label}: not a task of this exercise (its tasks: ` +
      `${exercise.tasks.map((t) => t.label).join(', ')}).`));
  } else if (!mark.first) {
    badge.append(el('span', 'exercise-result', 'not checked'));
    box.append(el('p', 'exercise-message',
      `The statement at ${statements[answer.statement].lines} is the answer checked for ${mark.label}.`));
  } else {
    badge.classList.add(resultClass(answer.result));
    box.classList.add(resultClass(answer.result));
    badge.append(el('span', 'exercise-result', answer.result));
    if (answer.message) box.append(el('p', 'exercise-message', answer.message));
    if (answer.result === 'fail' && (answer.missing.length || answer.extra.length)) {
      box.append(rowsPart('missing', "Missing (in the task's result, not in yours)",
        mark.task.columns, answer.missing));
      box.append(rowsPart('extra', "Extra (in yours, not in the task's result)",
        answer.columns, answer.extra));
    }
    if (answer.result === 'fail' && found) box.append(searchPart(found, statements[answer.statement].tree));
  }
  li.querySelector('.card-head')?.append(badge);
  li.append(box);
}

// The exercise's panel and the marks of the cards. `part` is the link's exercise part (decoded
// from the URI component), or null when the link has none; `linkData`, whether the link
// carries data, which an exercise on the link's data needs.
export class ExerciseView {
  constructor(part, panel, { linkData = false } = {}) {
    this.panel = panel;
    this.exercise = null;
    this.error = null;
    if (part === null || part === undefined) return;
    try {
      this.exercise = decodeExercise(part);
    } catch (e) {
      this.error = e.message;
    }
    if (this.exercise?.database === 'data' && !linkData) {
      this.exercise = null;
      this.error = 'its rows are on data that the link does not carry';
    }
    panel.hidden = false;
    panel.replaceChildren(el('h2', null, 'Exercise'));
    if (this.error) {
      panel.append(el('p', 'exercise-error', `The link's exercise could not be read: ${this.error}.`));
      return;
    }
    panel.append(el('p', 'note', 'Label each answer with a comment before it, as in /* ' +
      `${this.exercise.tasks[0]?.label ?? 'q1'} */, and run the statements to check them.`));
    this.note = el('p', 'exercise-data note');
    this.summary = el('p', 'exercise-summary');
    this.list = el('ol', 'exercise-tasks');
    panel.append(this.note, this.summary, this.list);
    this.answers = null;
    // What the search found for a failed answer, by the outcome of its run (app.js): a new run,
    // or a change of the data, forgets it.
    this.found = new WeakMap();
  }

  // Keeps the statements that are not to be run (withheld) from being sent.
  hold(statements) {
    if (!this.exercise) return;
    for (const index of withheld(this.exercise, statements)) statements[index].send = false;
  }

  // The statements shown, their cards (in the same order), the outcomes of their runs, and
  // whether the database is no longer the one the tasks' rows are on (the sample, or the
  // link's data).
  show(statements, cards, outcomes, data) {
    if (!this.exercise) return;
    const { answers, labelled } = check(this.exercise, statements, outcomes);
    this.answers = answers;
    for (const [index, card] of cards.entries()) {
      const mark = labelled.get(index);
      if (mark) {
        const answer = answers.get(mark.label);
        const outcome = answer.statement >= 0 ? outcomes.get(statements[answer.statement].key) : undefined;
        const found = !data && outcome && mark.first ? this.found.get(outcome) : undefined;
        markCard(card, mark, answer, statements, this.exercise, found);
      } else {
        for (const old of card.querySelectorAll('.exercise-badge, .exercise-mark')) old.remove();
      }
    }
    const own = this.exercise.database === 'data';
    this.note.textContent = !data ? '' : own
      ? 'Your data panel has changed the exercise\'s data: the answers run on the database as ' +
        'changed and are checked against the rows the tasks have on the exercise\'s data, so a ' +
        'right answer may fail here. Reset to the exercise\'s data to check them as they will be.'
      : 'Your data panel has changed the sample database: the answers run on the database as ' +
        'changed and are checked against the rows the tasks have on the sample, so a right ' +
        'answer may fail here. Reset to the sample database to check them as they will be.';
    this.note.hidden = !data;
    const passed = [...answers.values()].filter((a) => a.result === 'pass').length;
    this.summary.textContent = `${passed} of ${this.exercise.tasks.length} passed.`;
    const items = this.exercise.tasks.map((task) => {
      const answer = answers.get(task.label);
      const li = el('li', `exercise-task ${resultClass(answer.result)}`);
      li.dataset.label = task.label;
      li.dataset.result = answer.result;
      const head = el('div', 'task-head');
      head.append(el('span', 'exercise-label', task.label), ' ',
        el('span', 'exercise-result', answer.result));
      li.append(head);
      if (task.task) li.append(el('p', 'task-text', task.task));
      const facts = [`Result: ${columnCount(task.columns.length)} (${task.columns.join(', ')}), ` +
        `${rowCount(task.rows.length)} on ${own ? 'the exercise\'s data' : 'the sample database'}.`];
      if (task.notAllowed.length) facts.push(`Not allowed: ${task.notAllowed.join(', ')}.`);
      li.append(el('p', 'task-facts', facts.join(' ')));
      if (answer.message) {
        const where = answer.statement >= 0 ? `The answer at ${statements[answer.statement].lines}: ` : '';
        li.append(el('p', 'task-answer', `${where}${answer.message}`));
      }
      return li;
    });
    this.list.replaceChildren(...items);
  }
}
