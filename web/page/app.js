// The playground: the script is translated as it is typed (in a worker), and "Run" sends each
// translated query on its own to PGlite and shows its rows beside it. Every name and value is
// put into the page as text (textContent), never as markup.
import { openDatabase } from './db.js';
import { createEditor } from './editor.js';
import { KINDS, piece } from './relsql.js';

const $ = (id) => document.getElementById(id);
const runButton = $('run');
const results = $('results');

// Statements shown (and run) at most; the whole SQL script is always shown.
const MAX_CARDS = 300;
// Longest script kept in the link (characters).
const MAX_LINK = 60000;

const END_OF_INPUT = '/* syntax error -><- */\n';

// What tests and the curious can look at: the latest translation and what was sent.
const playground = {
  translation: null,
  sent: [],
  readyMs: null,  // when the database was ready, in ms since the page was opened
  runs: 0,
};
window.playground = playground;

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// ---- the editor -------------------------------------------------------------------------

const editor = createEditor($('editor'), {
  label: 'relational-algebra script',
  onChange: () => translate(),
  onRun: () => runAll(),
});
playground.editor = editor;

// String offsets of (line, column) positions of a text, columns counted in characters.
class TextPositions {
  constructor(text) {
    this.text = text;
    this.starts = [0];
    for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) this.starts.push(i + 1);
  }

  offset({ line, column }) {
    let at = this.starts[line - 1] ?? this.text.length;
    for (let c = 1; c < column && at < this.text.length; c++) {
      at += this.text.codePointAt(at) > 0xffff ? 2 : 1;
    }
    return at;
  }

  line(number) {
    const from = this.starts[number - 1] ?? this.text.length;
    const next = this.starts[number];
    return this.text.slice(from, next === undefined ? this.text.length : next - 1);
  }
}

// ---- the link ---------------------------------------------------------------------------

function scriptFromLink() {
  const m = /^#ra=(.*)$/s.exec(location.hash);
  if (!m) return null;
  try {
    return decodeURIComponent(m[1]);
  } catch {
    return null;
  }
}

function linkFor(script) {
  return `${location.pathname}${location.search}#ra=${encodeURIComponent(script)}`;
}

function keepInLink(script) {
  if (script.length <= MAX_LINK) history.replaceState(null, '', linkFor(script));
  else history.replaceState(null, '', `${location.pathname}${location.search}`);
}

// ---- translation ------------------------------------------------------------------------

const worker = new Worker('worker.js', { type: 'module' });
let seq = 0;
let waiting = null;  // resolves when the latest translation has come back
let resolveWaiting = null;
let busy = false;
let pendingText = null;

function translate() {
  const text = editor.value;
  keepInLink(text);
  if (!waiting) waiting = new Promise((resolve) => { resolveWaiting = resolve; });
  if (busy) {
    pendingText = text;  // only the newest text is translated next
    return;
  }
  busy = true;
  worker.postMessage({ seq: ++seq, text });
}

worker.onmessage = ({ data }) => {
  busy = false;
  if (pendingText !== null) {
    const text = pendingText;
    pendingText = null;
    busy = true;
    worker.postMessage({ seq: ++seq, text });
    return;
  }
  show(data, editor.value);
  resolveWaiting();
  waiting = null;
};

worker.onerror = (e) => {
  $('translate-status').textContent = `The translator did not load: ${e.message ?? e}`;
};

const QUERY = 0;
const ERROR = 2;
const COMMENT = 3;
const NOTICE = 4;
const endOfInputBytes = new TextEncoder().encode(END_OF_INPUT);

function isEndOfInputComment(bytes, begin, end) {
  if (end - begin !== endOfInputBytes.length) return false;
  return endOfInputBytes.every((b, i) => bytes[begin + i] === b);
}

// The statements of a translation, by piece number: each query, division text or error
// comment, with the comments and the notice just before it. The empty statement at the end of
// the input is the normal end of a script, not an error of the user's.
function statements({ table, fields, bytes }, inputLength) {
  const list = [];
  let comments = [];
  let notice = -1;
  for (let n = 0, i = 0; i < table.length; n++, i += fields) {
    const kind = table[i];
    if (kind === COMMENT) {
      comments.push(n);
    } else if (kind === NOTICE) {
      notice = n;
    } else if (kind <= ERROR) {
      const endOfInput = kind === ERROR && table[i + 3] === table[i + 4] &&
        table[i + 4] === inputLength && isEndOfInputComment(bytes, table[i + 1], table[i + 2]);
      if (!endOfInput) list.push({ n, kind: KINDS[kind], query: kind === QUERY, comments, notice });
      comments = [];
      notice = -1;
    }
  }
  return list;
}

// The whole SQL script, in blocks of lines that the browser lays out only when they are seen.
function showScript(output) {
  const box = $('sql');
  box.replaceChildren();
  const CHUNK = 32768;
  for (let at = 0; at < output.length;) {
    let end = output.indexOf('\n', Math.min(at + CHUNK, output.length - 1));
    end = end === -1 ? output.length : end + 1;
    const text = output.slice(at, end);
    const block = el('div', 'sql-block', text);
    let lines = 0;
    for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) lines++;
    block.style.containIntrinsicSize = `auto ${Math.max(1, lines) * 18}px`;
    box.append(block);
    at = end;
  }
}

function show(data, text) {
  const inputLength = new TextEncoder().encode(text).length;
  const list = statements(data, inputLength);
  playground.translation = { ...data, statements: list, script: text };
  showScript(data.output);
  const status = data.error ? ` (stopped: ${data.error})` : '';
  $('translate-status').textContent =
    `${list.length} statement${list.length === 1 ? '' : 's'}, translated in ` +
    `${data.ms.toFixed(data.ms < 10 ? 1 : 0)} ms${status}`;
  renderCards(data, list, new TextPositions(text));
}

// ---- statement cards --------------------------------------------------------------------

function sqlOf(p) {
  return p.text.slice(1, -3);  // "\n" SQL ";\n\n"
}

function span(positions, p) {
  return [positions.offset(p.from), positions.offset(p.to)];
}

// A statement's text in the script, without the white space after it, and its lines.
function statementText(positions, p) {
  const [from, to] = span(positions, p);
  const text = positions.text.slice(from, to).trimEnd();
  let last = p.from.line;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) last++;
  const lines = last > p.from.line ? `lines ${p.from.line}–${last}` : `line ${p.from.line}`;
  return { text, lines };
}

let errorRanges = [];  // the offending tokens of the errors shown, marked in the editor

function renderCards(translation, list, positions) {
  results.replaceChildren();
  errorRanges = [];
  const shown = list.slice(0, MAX_CARDS);
  $('results-note').textContent = list.length > MAX_CARDS
    ? `Showing and running the first ${MAX_CARDS} of ${list.length} statements; the whole SQL script is below.`
    : list.length === 0 ? 'Type a statement, for example  REST(s) WHERE city=\'Paris\';' : '';
  for (const [index, st] of shown.entries()) {
    results.append(card(translation, st, index, positions));
  }
  editor.mark(errorRanges);
}

function card(translation, st, index, positions) {
  const p = piece(translation, st.n);
  const li = el('li', `card ${p.kind}`);
  li.dataset.index = index;
  li.dataset.kind = p.kind;
  const head = el('div', 'card-head');
  const statement = statementText(positions, p);
  const where = el('button', 'where', statement.lines);
  where.type = 'button';
  where.title = 'Select this statement in the editor';
  where.addEventListener('click', () => {
    const [from, to] = span(positions, p);
    editor.select(from, to);
  });
  head.append(where);
  for (const c of st.comments) {
    head.append(el('span', 'caption', piece(translation, c).text.trim()));
  }
  li.append(head);
  li.append(el('pre', 'input', statement.text));
  if (st.notice >= 0) li.append(el('p', 'notice', piece(translation, st.notice).text));

  if (p.kind === 'query') {
    li.append(el('pre', 'sql', sqlOf(p)));
    li.append(el('div', 'outcome', 'Not run yet.'));
  } else if (p.kind === 'division_error') {
    li.append(el('pre', 'sql', sqlOf(p)));
    li.append(el('p', 'explain',
      'relsql cannot write this division as a query, so nothing is sent to PostgreSQL.'));
  } else {
    li.append(el('pre', 'error-comment', p.text.trimEnd()));
    li.append(errorPlace(p, positions));
  }
  return li;
}

// Where a syntax error is: the input line with the offending token marked. The span ends
// with that token, whose text the comment names.
function errorPlace(p, positions) {
  const box = el('div', 'error-place');
  const token = /->(.*)<- \*\/\n$/s.exec(p.text)?.[1] ?? '';
  const line = p.to.line;
  const text = positions.line(line);
  const end = positions.offset(p.to) - positions.starts[line - 1];
  const begin = Math.max(0, end - token.length);
  const lineStart = positions.starts[line - 1];
  errorRanges.push([lineStart + begin, lineStart + end]);
  const column = [...text.slice(0, begin)].length + 1;
  box.append(el('span', 'where-text',
    token === '' && p.inputBegin === p.inputEnd ? `at the end of the input, line ${line}`
      : `line ${line}, column ${column}`));
  const code = el('pre', 'error-line');
  code.append(text.slice(0, begin), el('mark', null, text.slice(begin, end) || ' '),
    text.slice(end));
  box.append(code);
  return box;
}

function table(columns, rows) {
  const t = el('table');
  const head = el('tr');
  for (const c of columns) head.append(el('th', null, c));
  t.append(el('thead'));
  t.tHead.append(head);
  const body = el('tbody');
  for (const row of rows) {
    const tr = el('tr');
    for (const v of row) tr.append(v === null ? el('td', 'null', 'NULL') : el('td', null, String(v)));
    body.append(tr);
  }
  t.append(body);
  return t;
}

function rowCount(n) {
  return `${n} row${n === 1 ? '' : 's'}`;
}

function showRows(box, result) {
  box.replaceChildren();
  box.className = 'outcome rows';
  box.append(el('p', 'count', rowCount(result.rows.length)));
  if (result.columns.length) box.append(table(result.columns, result.rows));
}

function showError(box, error) {
  box.replaceChildren();
  box.className = 'outcome failed';
  box.append(el('p', 'pg-error', `ERROR: ${error.message ?? error}`));
}

// ---- the database -----------------------------------------------------------------------

let db = null;
const dbReady = openDatabase().then(async (opened) => {
  db = opened;
  await db.refreshTypes();
  playground.readyMs = performance.now();  // since the page was opened
  $('db-status').textContent =
    `PostgreSQL (PGlite) is ready, ${(playground.readyMs / 1000).toFixed(1)} s after the page opened.`;
  $('db-status').classList.add('ready');
  runButton.disabled = false;
  $('data-run').disabled = false;
  document.body.dataset.db = 'ready';
  await showSchema();
}, (error) => {
  $('db-status').textContent = `PostgreSQL did not start: ${error.message ?? error}`;
  $('db-status').classList.add('failed');
  document.body.dataset.db = 'failed';
});
playground.dbReady = dbReady;

async function showSchema() {
  const box = $('schema');
  const tables = await db.schema();
  const list = el('ul', 'tables');
  for (const t of tables) {
    const item = el('li');
    item.dataset.table = t.table;
    item.append(el('span', 'table-name', t.table));
    const cols = el('span', 'columns');
    for (const [i, c] of t.columns.entries()) {
      if (i) cols.append(', ');
      const col = el('span', 'column', c.name);
      col.title = c.type;
      cols.append(col);
    }
    item.append(cols);
    list.append(item);
  }
  box.replaceChildren(tables.length ? list : el('p', 'note', 'No tables.'));
}

let running = null;
async function runAll() {
  if (running) return running;
  running = (async () => {
    await dbReady;
    if (!db) return;
    if (waiting) await waiting;
    const t = playground.translation;
    if (!t) return;
    runButton.disabled = true;
    document.body.dataset.run = 'running';
    const cards = results.querySelectorAll('li.card');
    for (const [i, st] of t.statements.slice(0, MAX_CARDS).entries()) {
      if (!st.query) continue;
      const box = cards[i]?.querySelector('.outcome');
      const sql = sqlOf(piece(t, st.n));
      playground.sent.push(sql);
      try {
        const result = await db.query(sql);
        if (box) showRows(box, result);
      } catch (error) {
        if (box) showError(box, error);
      }
    }
    playground.runs++;
    document.body.dataset.run = `done-${playground.runs}`;
    runButton.disabled = false;
  })();
  try {
    await running;
  } finally {
    running = null;
  }
}

async function runData() {
  await dbReady;
  if (!db) return;
  const box = $('data-result');
  box.replaceChildren();
  try {
    const all = await db.exec($('data-sql').value);
    const last = all.at(-1);
    if (last && last.columns.length) {
      showRows(box, last);
    } else {
      box.className = 'outcome';
      box.append(el('p', 'count', last?.affected ? `Done: ${rowCount(last.affected)} changed.` : 'Done.'));
    }
  } catch (error) {
    showError(box, error);
  }
  await showSchema();
  document.body.dataset.data = `done-${++dataRuns}`;
}
let dataRuns = 0;

// ---- wiring -----------------------------------------------------------------------------

runButton.addEventListener('click', runAll);
$('data-run').addEventListener('click', runData);
document.addEventListener('keydown', (e) => {
  if (e.key !== 'Enter' || !(e.ctrlKey || e.metaKey) || e.defaultPrevented) return;
  e.preventDefault();
  if (e.target === $('data-sql')) runData();
  else runAll();
});

$('share').addEventListener('click', async () => {
  const url = new URL(linkFor(editor.value), location.href).href;
  try {
    await navigator.clipboard.writeText(url);
    $('translate-status').textContent = editor.value.length > MAX_LINK
      ? 'The script is too long for a link; the link copied holds it anyway.'
      : 'Link copied.';
  } catch {
    $('translate-status').textContent = 'Copy the address from the address bar.';
  }
});
$('copy-sql').addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(playground.translation?.output ?? '');
  } catch {
    const range = document.createRange();
    range.selectNodeContents($('sql'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }
});
$('download-sql').addEventListener('click', () => {
  const bytes = playground.translation?.bytes ?? new Uint8Array();
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/sql' }));
  const a = el('a');
  a.href = url;
  a.download = 'relsql.sql';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
});
window.addEventListener('hashchange', () => {
  const script = scriptFromLink();
  if (script !== null && script !== editor.value) {
    editor.value = script;
  }
});

async function start() {
  let script = scriptFromLink();
  if (script === null) {
    const example = await fetch('/examples/suppliers.ra');
    script = example.ok ? await example.text() : '';
  }
  editor.value = script;
}
start();
