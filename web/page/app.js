// The playground: the script is translated as it is typed (in a worker, with the postgresql
// target, checked against the database's tables), one card a statement; "Run" sends each
// statement that translated to a query with no error finding on its own to PGlite and shows
// its rows beside it. Every name and value is put into the page as text (textContent), never
// as markup.
import { openDatabase } from './db.js';
import { createEditor } from './editor.js';
import { dataPart, dataParts, isDataFile, linkData } from './dataset.js';
import { searchAnswer } from './counterexample.js';
import { common } from './script.js';
import { ExerciseView, linkPart, skeleton } from './exercise.js';
import { headingText, label, treeView } from './tree.js';

// PGlite starts first of all: its files are fetched, compiled and the database started while
// the page sets itself up, reads its link and translates.
const databaseTiming = {};
const starting = openDatabase(databaseTiming);
starting.catch(() => {});  // told when the page asks for the database

const $ = (id) => document.getElementById(id);
const runButton = $('run');
const results = $('results');

// Statements shown (and run) at most; the whole SQL script is always shown.
const MAX_CARDS = 300;
// Rows of a result drawn at first (the count is of all of them); "Show more" draws more.
const ROWS_SHOWN = 200;
// Longest script kept in the link (characters), and longest data part (beyond it the data is
// kept in the browser's storage only).
const MAX_LINK = 60000;
const MAX_LINK_DATA = 1000000;

// The page's state, all of it here (and open to tests and the curious as window.playground).
const playground = {
  translation: null,  // the latest translation shown: {output, statements, count, script, ...}
  cards: null,        // the statements of the cards shown: {script, statements, analysis}
  partials: 0,        // answers that brought the cards before the whole script's SQL
  sent: [],           // the SQL sent to the database, in order
  readyMs: null,      // when the database was ready, in ms since the page was opened
  timing: databaseTiming,  // the database's start in parts (db.js), in ms
  firstRowsMs: null,  // when the first statement's rows were shown, in ms since the page opened
  dbStart: null,      // how the database started (db.js)
  runs: 0,            // runs of every statement done
  searches: [],       // the searches of failed exercise answers (counterexample.js), in order
  nodeRuns: 0,        // parts of a tree run
  dataRuns: 0,        // runs of the data panel done
  schema: '',         // the database's tables in the schema file's form, for the checks
  dataFile: '',       // the data file loaded from beside the page, by its name ('': none)
  data: '',           // the SQL run after it (the link's, the data panel's), kept
  dataPart: '',       // the link's parts for them ("&data=...")
  origin: null,       // what "Reset" goes back to: {file, sql}
  extended: true,     // the language translated: the extended one, or the one without its extension
  editor: null,
  db: null,           // the database, once it has started
  dbReady: null,      // a promise: the database started (or failed to)
  running: null,      // a promise while every statement runs
  // Translation requests, answered latest only: the one in flight ({seq, text}), whether the
  // text or the settings changed since it was sent, and a promise of the answer to the latest.
  seq: 0,
  request: null,
  stale: false,
  waiting: null,
  resolveWaiting: null,
  // The outcome of the latest run of each statement, by its key (its text and SQL): a card
  // keeps its rows while other statements change. A change of the data forgets them all.
  outcomes: new Map(),
  // The SQL script shown, and its blocks ({node, length}) in order.
  script: { text: '', blocks: [] },
  // The cards drawn, by what they show (a list of cards for each, in order): a card whose
  // statement and findings are the same is kept as it is (with its rows and its open tree),
  // not drawn again.
  drawn: new Map(),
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

// ---- the link ---------------------------------------------------------------------------

// The link holds the script and the SQL run in the data panel: #ra=SCRIPT&data=SQL, each
// encoded as a URI component (which leaves no "&" of its own).
function fromLink(name) {
  for (const part of location.hash.replace(/^#/, '').split('&')) {
    if (!part.startsWith(`${name}=`)) continue;
    try {
      return decodeURIComponent(part.slice(name.length + 1));
    } catch {
      return null;
    }
  }
  return null;
}

function scriptFromLink() {
  return fromLink('ra');
}

// The data parts come after the script, so that a link too long for the address bar (MAX_LINK)
// loses its script rather than its data, which an exercise may need.
function linkFor(script) {
  const language = playground.extended ? '' : '&lang=specified';
  const data = playground.dataPart.length <= MAX_LINK_DATA ? playground.dataPart : '';
  const ra = script.length + data.length <= MAX_LINK ? `&ra=${encodeURIComponent(script)}` : '';
  const parts = `${ra}${data}${language}${exercisePart}`;
  return `${location.pathname}${location.search}${parts.replace(/^&/, '#')}`;
}

// The language translated: the extended one unless the link or the switch asks for the
// specified one.
playground.extended = fromLink('lang') !== 'specified';

function keepInLink(script) {
  history.replaceState(null, '', linkFor(script));
}

// ---- your data --------------------------------------------------------------------------

// The database is the sample, a data file loaded from beside the page (the link's data=NAME.sql)
// and the SQL run after it: the link's (data=SQL or dataz=, compressed) and what the data panel
// runs, in order. Both are kept in the link and in the browser's storage (for this page's
// address: two playgrounds on one site keep theirs apart), so a reload or an opened link rebuilds
// the same database. Until the link's data is read, its parts stay in the link as they came.
const here = location.pathname.replace(/index\.html$/, '');
const DATA_KEY = `relsql-playground-data ${here}`;
const FILE_KEY = `relsql-playground-file ${here}`;

function stored(key) {
  try {
    return localStorage.getItem(key) ?? '';
  } catch {
    return '';
  }
}

function store(key, value) {
  try {
    if (value) localStorage.setItem(key, value);
    else localStorage.removeItem(key);
  } catch {
    // no storage (a private window that refuses it): the link still holds the data
  }
}

playground.dataPart = dataParts(location.hash);
let dataSeq = 0;

async function keepData(file, data) {
  playground.dataFile = file;
  playground.data = data;
  store(FILE_KEY, file);
  store(DATA_KEY, data);
  const seq = ++dataSeq;
  const part = await dataPart(file, data);
  if (seq !== dataSeq) return;  // a later change wrote its own
  playground.dataPart = part;
  keepInLink(editor.value);
  showDataset();
}

// The link's data, else the storage's.
const linked = linkData(location.hash).then((l) => (l.file === null && l.sql === null && !l.error
  ? { file: isDataFile(stored(FILE_KEY)) ? stored(FILE_KEY) : '', sql: stored(DATA_KEY), error: null,
    fromLink: false }
  : { file: l.file ?? '', sql: l.sql ?? '', error: l.error, fromLink: true }));

// ---- the exercise (exercise.js) ---------------------------------------------------------

// The link's exercise, kept in the link as it came; its tasks are checked on every drawing.
const exercisePart = linkPart(location.hash);
// A part that is not a URI component's encoding is shown as an exercise that cannot be read.
const exercise = new ExerciseView(exercisePart ? fromLink('exercise') ?? '' : null, $('exercise-panel'),
  { linkData: playground.dataPart !== '' });
playground.exercise = exercise;

// What "Reset" goes back to, and what an exercise's rows are on: the link's data file, and for
// an exercise on the link's data, its SQL too (set once the link is read).
playground.origin = { file: '', sql: '' };

// Whether the database is no longer the one the exercise's rows are on.
function dataChanged() {
  const { origin } = playground;
  return exercise.exercise?.database === 'data'
    ? playground.dataFile !== origin.file || playground.data !== origin.sql
    : Boolean(playground.dataFile || playground.data);
}

// Which dataset the database holds, above the panels.
function showDataset() {
  const line = $('dataset');
  const file = playground.dataFile;
  const sql = playground.data;
  line.replaceChildren('Dataset: ');
  if (file) line.append(el('code', 'dataset-name', file), ' (beside this page), on the sample database');
  else line.append(el('strong', null, 'the sample database'), ' (suppliers and parts)');
  const { origin } = playground;
  if (sql) {
    const lines = sql.split('\n').length - (sql.endsWith('\n') ? 1 : 0);
    const size = `${lines} line${lines === 1 ? '' : 's'}`;
    line.append(sql === origin.sql ? `, then the exercise's data (${size}) from the link`
      : `, then SQL of ${size}, kept in the link`);
  }
  line.append('.');
  line.dataset.file = file;
  $('data-reset').textContent = origin.file ? `Reset to ${origin.file}`
    : origin.sql ? 'Reset to the exercise\'s data' : 'Reset to the sample database';
}

// ---- translation ------------------------------------------------------------------------

const worker = new Worker('worker.js', { type: 'module' });

// One request at a time: while one is in flight, changes only mark it stale, and when it is
// answered the text as it is then is sent instead of showing the answer.
function request() {
  const text = editor.value;
  playground.request = { seq: ++playground.seq, text };
  playground.stale = false;
  worker.postMessage({ seq: playground.seq, text, schema: playground.schema, limit: MAX_CARDS,
    extended: playground.extended, exercise: Boolean(playground.exercise?.exercise) });
}

function translate() {
  keepInLink(editor.value);
  if (!playground.waiting) playground.waiting = new Promise((resolve) => { playground.resolveWaiting = resolve; });
  if (playground.request) playground.stale = true;
  else request();
}

// What the worker sent, kept whether shown or not: its answers say what changed since.
const received = { output: '', statements: [] };

function receive(data) {
  if (data.statements) received.statements = data.statements;
  if (data.partial) return;
  received.before = received.output;
  received.changed = null;
  if (data.output !== undefined) received.output = data.output;
  else if (data.splices.length) {
    // what the old and the new output begin and end with alike
    received.changed = { head: data.splices[0].from,
      tail: received.output.length - data.splices.at(-1).to };
    let out = received.output;
    for (let k = data.splices.length - 1; k >= 0; k--) {
      const { from, to, text } = data.splices[k];
      out = out.slice(0, from) + text + out.slice(to);
    }
    received.output = out;
  }
}

worker.onmessage = ({ data }) => {
  receive(data);
  const sent = playground.request;
  if (!sent || data.seq !== sent.seq) return;  // not the answer to the request in flight
  if (data.partial) {  // the cards, before the whole script's SQL
    playground.partials++;
    if (!playground.stale) showCards(data, sent.text);
    return;
  }
  playground.request = null;
  if (playground.stale) {
    request();
    return;
  }
  show(data, sent.text);  // the answer is shown for the text that was sent
  playground.resolveWaiting();
  playground.waiting = null;
};

worker.onerror = (e) => {
  $('translate-status').textContent = `The translator did not load: ${e.message ?? e}`;
};

// The whole SQL script, in blocks of lines that the browser lays out only when they are seen.
// Only the blocks that hold a change are made again: the blocks within the text that the old
// and the new script begin with, and within the text they end with, stay as they are.
const SQL_BLOCK = 32768;
function sqlBlock(text) {
  const block = el('div', 'sql-block', text);
  let lines = 0;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) lines++;
  block.style.containIntrinsicSize = `auto ${Math.max(1, lines) * 18}px`;
  return { node: block, length: text.length };
}

function sqlBlocks(text) {
  const blocks = [];
  for (let at = 0; at < text.length;) {
    let end = text.indexOf('\n', Math.min(at + SQL_BLOCK, text.length - 1));
    end = end === -1 ? text.length : end + 1;
    blocks.push(sqlBlock(text.slice(at, end)));
    at = end;
  }
  return blocks;
}

// `changed`: what the old and the new output begin and end with alike, when known.
function showScript(output, changed = null) {
  const box = $('sql');
  const old = playground.script;
  if (old.text === output) return;
  const limit = Math.min(old.text.length, output.length);
  const head = changed ? changed.head : common(old.text, output, limit);
  const tail = changed ? Math.min(changed.tail, limit - head) : common(old.text, output, limit - head, true);
  // the old blocks that lie wholly in the common beginning, and in the common end
  let before = 0, at = 0;
  while (before < old.blocks.length && at + old.blocks[before].length <= head) at += old.blocks[before++].length;
  const from = at;
  let after = old.blocks.length, end = old.text.length;
  while (after > before && end - old.blocks[after - 1].length >= old.text.length - tail) end -= old.blocks[--after].length;
  const middle = sqlBlocks(output.slice(from, end + output.length - old.text.length));
  for (const b of old.blocks.slice(before, after)) b.node.remove();
  const next = old.blocks[after]?.node ?? null;
  for (const b of middle) box.insertBefore(b.node, next);
  playground.script = { text: output, blocks: [...old.blocks.slice(0, before), ...middle, ...old.blocks.slice(after)] };
}

// The cards of a text whose whole translation is still to come.
function showCards(data, text) {
  const list = received.statements;
  exercise.hold(list);
  playground.cards = { script: text, statements: list, schemaError: data.schemaError };
  renderCards(list, playground.translation?.count ?? list.length);
}

let shownFirst;
const firstTranslation = new Promise((resolve) => { shownFirst = resolve; });

function show(data, text) {
  const list = received.statements;
  exercise.hold(list);
  playground.cards = { script: text, statements: list, schemaError: data.schemaError };
  playground.translation = { output: received.output, statements: list, count: data.count,
    script: text, schemaError: data.schemaError, extended: data.extended };
  showScript(received.output,
    received.changed && playground.script.text === received.before ? received.changed : null);
  const schemaError = data.schemaError
    ? ` (the tables could not be read for the checks: ${data.schemaError})` : '';
  $('translate-status').textContent =
    `${data.count} statement${data.count === 1 ? '' : 's'}, translated and checked in ` +
    `${data.ms.toFixed(data.ms < 10 ? 1 : 0)} ms${schemaError}`;
  renderCards(list, data.count);
  shownFirst();
}

// ---- statement cards --------------------------------------------------------------------


// What a card shows but its places: a statement that only moved keeps its card, whose places
// are then set anew (placeCard).
function cardKey(st) {
  return JSON.stringify([st.kind, st.key, st.send, st.comments, st.notice,
    st.findings.map((f) => [f.severity, f.message, f.from - st.from, f.to - st.from])]);
}

function placeCard(li, st) {
  if (li.statement === st) return;
  li.statement = st;
  const where = li.querySelector('.card-head .where');
  if (where.textContent !== st.lines) where.textContent = st.lines;
  li.querySelectorAll('.findings .at').forEach((at, k) => {
    const text = place(st.findings[k].line, st.findings[k].column);
    if (at.textContent !== text) at.textContent = text;
  });
  const pgWhere = li.querySelector('.pg-where');
  if (pgWhere) pgWhere.textContent = refusedAt(st);
}

// count: the number of statements in the script, of which `list` holds the first.
function renderCards(list, count = playground.translation.count) {
  const shown = list.slice(0, MAX_CARDS);
  $('results-note').textContent = count > MAX_CARDS
    ? `Showing and running the first ${MAX_CARDS} of ${count} statements; the whole SQL script is below.`
    : count === 0 ? 'Type a statement, for example  REST(s) WHERE city=\'Paris\';' : '';
  const findings = [];
  const next = new Map();
  const items = [];
  for (const st of shown) {
    // statements alike (two "s;") each keep a card of their own, in order
    const key = cardKey(st);
    let li = playground.drawn.get(key)?.shift();
    if (li) placeCard(li, st);
    else li = card(st);
    if (next.has(key)) next.get(key).push(li);
    else next.set(key, [li]);
    items.push(li);
    findings.push(...st.findings);
  }
  playground.drawn = next;
  // the cards in order, moving only those out of place
  let child = results.firstElementChild;
  for (const li of items) {
    if (child === li) child = child.nextElementSibling;
    else results.insertBefore(li, child);
  }
  while (child) {
    const gone = child;
    child = child.nextElementSibling;
    gone.remove();
  }
  editor.mark(findings);
  exercise.show(shown, items, playground.outcomes, dataChanged());
}

function place(line, column) {
  return `line ${line}, column ${column}`;
}

function card(st) {
  const errors = st.findings.filter((f) => f.severity === 'error');
  const failed = st.kind !== 'query' || errors.length > 0;
  const li = el('li', `card ${st.kind}${failed && st.kind === 'query' ? ' finding' : ''}`);
  li.dataset.kind = st.kind;
  li.statement = st;  // the statement as it stands now (placeCard), which the buttons select
  const head = el('div', 'card-head');
  const where = el('button', 'where', st.lines);
  where.type = 'button';
  where.title = 'Select this statement in the editor';
  where.addEventListener('click', () => editor.select(li.statement.from, li.statement.to));
  head.append(where);
  if (st.tree) {
    const button = el('button', 'tree-button', 'Tree');
    button.type = 'button';
    button.setAttribute('aria-expanded', 'false');
    button.addEventListener('click', () => toggleTree(li, st, button));
    head.append(button);
  }
  for (const c of st.comments) head.append(el('span', 'caption', c));
  li.append(head);
  li.append(el('pre', 'input', st.text));
  if (st.notice) li.append(el('p', 'notice', st.notice));
  if (st.sql !== null) li.append(el('pre', 'sql', st.sql));

  if (st.findings.length) {
    const list = el('ul', 'findings');
    for (const [k, f] of st.findings.entries()) {
      const item = el('li', `finding ${f.severity}`);
      item.dataset.severity = f.severity;
      const at = el('button', 'at', place(f.line, f.column));
      at.type = 'button';
      at.title = 'Show this place in the editor';
      at.addEventListener('click', () => {
        const { from, to } = li.statement.findings[k];
        editor.select(from, Math.max(from, to));
      });
      // The advice, what to write instead, on a line of its own under the message.
      const message = f.advice ? f.message.slice(0, f.message.length - f.advice.length - 2) : f.message;
      item.append(el('span', 'severity', f.severity === 'error' ? 'Error' : 'Warning'), ' ',
        at, ': ', el('span', 'message', message));
      if (f.advice) item.append(el('div', 'advice', f.advice));
      list.append(item);
    }
    li.append(list);
  } else if (st.comment) {
    li.append(el('p', 'message', st.comment));
  }
  if (st.send) {
    const box = el('div', 'outcome', 'Not run yet.');
    const outcome = playground.outcomes.get(st.key);
    if (outcome?.result) showRows(box, outcome.result);
    else if (outcome) showError(box, outcome.error, st);
    li.append(box);
  } else {
    li.append(el('p', 'explain', 'Nothing is sent to PostgreSQL for this statement.'));
  }
  return li;
}

// ---- the tree ---------------------------------------------------------------------------

function toggleTree(li, st, button) {
  let box = li.querySelector('.tree-box');
  if (box) {
    const open = box.hidden;
    box.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
    return;
  }
  box = el('div', 'tree-box');
  const detail = el('div', 'node-detail');
  detail.append(el('p', 'note', 'Choose a part (click it, or Enter) to see its SQL and its rows.'));
  const scroll = el('div', 'tree-scroll');
  scroll.append(treeView(st, (node) => showNode(detail, st, node), `Tree of the statement at ${st.lines}`));
  box.append(scroll, detail);
  li.querySelector('.card-head').after(box);
  button.setAttribute('aria-expanded', 'true');
  // the root has the focus, its box in the middle of a tree wider than the card
  const root = box.querySelector('[role=treeitem]');
  root.focus({ preventScroll: true });
  const at = root.querySelector('.node-box').getBoundingClientRect();
  const view = scroll.getBoundingClientRect();
  scroll.scrollLeft += at.left + at.width / 2 - (view.left + scroll.clientWidth / 2);
}

async function showNode(detail, st, node) {
  detail.replaceChildren();
  detail.append(el('p', 'node-title', label(st.tree, node)));
  if (node.kind === 'DIVIDEBY') {
    const [dividend, divisor] = node.children.map((c) => st.tree.nodes[c].heading);
    const parts = el('dl', 'division');
    for (const [name, heading] of [['dividend', dividend], ['divisor', divisor], ['quotient', node.heading]]) {
      parts.append(el('dt', null, name), el('dd', null, heading ? headingText(heading) : 'not known'));
    }
    detail.append(parts);
  }
  if (!node.sql) {
    detail.append(el('p', 'note', 'This part has no query of its own: its statement\'s SQL reads it.'));
    return;
  }
  detail.append(el('pre', 'sql', node.sql));
  const box = el('div', 'outcome', 'Running…');
  detail.append(box);
  await playground.dbReady;
  if (!playground.db) return;
  try {
    showRows(box, await playground.db.query(node.sql));
  } catch (error) {
    showError(box, error);
  }
  document.body.dataset.node = `done-${++playground.nodeRuns}`;
}

// ---- rows -------------------------------------------------------------------------------

const collator = new Intl.Collator('en', { numeric: true });
function compareValues(a, b) {
  if (a === b) return 0;
  if (a === null) return 1;  // NULL last
  if (b === null) return -1;
  return collator.compare(String(a), String(b));
}

// A table of rows, sorted: at first by every column, left to right (a set has no order of its
// own; with `asGiven` the rows stay in the order they came, as an ORDER BY made it), then by the
// column whose header is clicked (again: the other way). Sorting orders all the rows; the first
// `shown` of them are drawn, and more() draws more.
function table(columns, rows, asGiven = false, shown = ROWS_SHOWN) {
  const t = el('table');
  const head = el('tr');
  const order = { column: -1, direction: 1 };
  const headers = columns.map((c, i) => {
    const th = el('th');
    const button = el('button', 'sort', c);
    button.type = 'button';
    button.title = `Sort by ${c}`;
    button.addEventListener('click', () => {
      order.direction = order.column === i ? -order.direction : 1;
      order.column = i;
      sort();
      body.replaceChildren();
      draw(0, view.shown);
    });
    th.append(button);
    head.append(th);
    return th;
  });
  t.append(el('thead'));
  t.tHead.append(head);
  const body = el('tbody');
  t.append(body);
  let sorted = rows;
  function sort() {
    sorted = asGiven && order.column < 0 ? rows : [...rows].sort((a, b) => {
      if (order.column >= 0) {
        const c = compareValues(a[order.column], b[order.column]) * order.direction;
        if (c) return c;
      }
      for (let i = 0; i < columns.length; i++) {
        const c = compareValues(a[i], b[i]);
        if (c) return c;
      }
      return 0;
    });
    headers.forEach((th, i) => {
      if (i === order.column) th.setAttribute('aria-sort', order.direction > 0 ? 'ascending' : 'descending');
      else th.removeAttribute('aria-sort');
    });
  }
  function draw(from, to) {
    const part = document.createDocumentFragment();
    for (const row of sorted.slice(from, to)) {
      const tr = el('tr');
      for (const v of row) tr.append(v === null ? el('td', 'null', 'NULL') : el('td', null, String(v)));
      part.append(tr);
    }
    body.append(part);
  }
  const view = {
    node: t,
    shown: Math.min(shown, rows.length),
    more(n) {
      const to = Math.min(rows.length, view.shown + n);
      draw(view.shown, to);
      view.shown = to;
    },
  };
  sort();
  draw(0, view.shown);
  return view;
}

function rowCount(n) {
  return `${n} row${n === 1 ? '' : 's'}`;
}

// A result's rows in the box: their count and the first ROWS_SHOWN of them, with a button that
// shows as many more as are shown.
function showRows(box, result, asGiven = false) {
  box.replaceChildren();
  box.className = 'outcome rows';
  const n = result.rows.length;
  const count = el('p', 'count', rowCount(n));
  box.append(count);
  if (!result.columns.length) return;
  const view = table(result.columns, result.rows, asGiven);
  // many rows scroll in a box of their own, under headers that stay
  const scroll = el('div', 'rows-scroll');
  scroll.append(view.node);
  box.append(scroll);
  if (view.shown >= n) return;
  const more = el('button', 'more-rows');
  more.type = 'button';
  const update = () => {
    count.textContent = view.shown < n ? `${rowCount(n)}, the first ${view.shown} shown` : rowCount(n);
    more.textContent = `Show ${Math.min(view.shown, n - view.shown)} more`;
    more.hidden = view.shown >= n;
  };
  more.addEventListener('click', () => {
    view.more(view.shown);
    update();
  });
  update();
  box.append(more);
}

function showError(box, error, st) {
  box.replaceChildren();
  box.className = 'outcome failed';
  box.append(el('p', 'pg-error', `ERROR: ${error.message ?? error}`));
  if (st) box.append(el('p', 'pg-where', refusedAt(st)));
}

function refusedAt(st) {
  return `PostgreSQL refused the SQL of the statement at ${place(st.line, st.column)}.`;
}

// ---- the database -----------------------------------------------------------------------

// The sample database with a data file (from beside the page) and SQL run on it, in order.
// What cannot be loaded is said in the data panel and forgotten.
async function startDatabase(file, data) {
  // the name has no "/" and no "%" (isDataFile): a file in the page's own folder, fetched while
  // the database starts
  const fetching = file ? fetch(new URL(file, location.href)).catch(() => null) : null;
  // the database started with the page, the first time; a new one for "Reset"
  const opened = await (startDatabase.first ? openDatabase({}) : starting);
  startDatabase.first = true;
  await opened.refreshTypes();
  const problems = [];
  if (file) {
    try {
      const response = await fetching;
      if (!response?.ok) {
        throw new Error(response ? `it is not beside the page (${response.status})` : 'it cannot be fetched');
      }
      await opened.exec(await response.text());
    } catch (error) {
      problems.push(`The data file ${file} could not be loaded: ${error.message ?? error}`);
      file = '';
    }
  }
  if (data) {
    try {
      await opened.exec(data);
    } catch (error) {
      problems.push(`Your data could not be rebuilt: ERROR: ${error.message ?? error}`);
      data = '';
    }
  }
  if (problems.length) $('data-result').replaceChildren(...problems.map((p) => el('p', 'pg-error', p)));
  await keepData(file, data);
  return opened;
}

playground.dbReady = linked.then((l) => {
  if (l.error) {
    $('data-result').replaceChildren(el('p', 'pg-error', `The link's data could not be read: ${l.error}.`));
  }
  if (l.fromLink) {
    playground.origin = { file: l.file, sql: exercise.exercise?.database === 'data' ? l.sql : '' };
  }
  return startDatabase(l.file, l.sql);
}).then(async (opened) => {
  playground.db = opened;
  playground.readyMs = performance.now();  // since the page was opened
  playground.dbStart = playground.db.start;
  $('db-status').textContent =
    `PostgreSQL (PGlite) is ready, ${(playground.readyMs / 1000).toFixed(1)} s after the page opened.`;
  $('db-status').classList.add('ready');
  runButton.disabled = false;
  $('data-run').disabled = false;
  $('data-reset').disabled = false;
  document.body.dataset.db = 'ready';
  await showSchema();
}, (error) => {
  $('db-status').textContent = `PostgreSQL did not start: ${error.message ?? error}`;
  $('db-status').classList.add('failed');
  document.body.dataset.db = 'failed';
});

// A name that the database holds, as a statement of the extended language must write it (as
// schema/schema.cpp's written_name does): as it is where relsql reads it so unquoted, a name of
// lower-case letters, digits, "_" and "#" (and Unicode's identifier characters) that is no
// keyword; else quoted, with "" for a quote inside.
const KEYWORDS = new Set(['rest', 'where', 'and', 'union', 'intersect', 'minus', 'times', 'join',
  'divideby', 'or', 'not']);
const UNQUOTED_NAME = /^[\p{XID_Start}_0-9][\p{XID_Continue}#]*$/u;
function writtenName(name) {
  if (UNQUOTED_NAME.test(name) && !/[A-Z]/.test(name) && !KEYWORDS.has(name)) return name;
  return `"${name.replaceAll('"', '""')}"`;
}

// The tables in the schema file's form, for the checks: "s(sno text, city text)" a line, a name
// quoted where the file would fold or cut it ("Teacher"("teacherId" integer)). A name with a
// line break (which the file cannot hold) is left out: a table with one, a column with one.
const FILE_NAME = /^[a-z0-9_#$\u0080-\uffff]+$/;
function schemaText(tables) {
  const name = (n) => (FILE_NAME.test(n) ? n : `"${n.replaceAll('"', '""')}"`);
  const holds = (n) => !/[\r\n]/.test(n);
  const lines = [];
  for (const t of tables) {
    if (!holds(t.table)) continue;
    const columns = t.columns.filter((c) => holds(c.name) && /^[A-Za-z0-9_ ()\[\],]+$/.test(c.type));
    lines.push(`${name(t.table)}(${columns.map((c) => `${name(c.name)} ${c.type}`).join(', ')})`);
  }
  return lines.join('\n');
}

async function showSchema() {
  const box = $('schema');
  const tables = await playground.db.schema();
  const schema = schemaText(tables);
  if (schema !== playground.schema) {
    playground.schema = schema;
    translate();  // the checks now see these tables
  }
  const list = el('ul', 'tables');
  for (const t of tables) {
    const item = el('li');
    item.dataset.table = t.table;
    item.append(el('span', 'table-name', writtenName(t.table)));
    const cols = el('span', 'columns');
    for (const [i, c] of t.columns.entries()) {
      if (i) cols.append(', ');
      const col = el('span', 'column', writtenName(c.name));
      col.title = c.type;
      cols.append(col);
    }
    item.append(cols);
    list.append(item);
  }
  box.replaceChildren(tables.length ? list : el('p', 'note', 'No tables.'));
}

async function runAll() {
  if (playground.running) return playground.running;
  playground.running = (async () => {
    await playground.dbReady;
    if (!playground.db) return;
    // Run pressed before the first translation runs it when it arrives
    if (!playground.translation) await firstTranslation;
    if (playground.waiting) await playground.waiting;
    const t = playground.translation;
    if (!t) return;
    runButton.disabled = true;
    document.body.dataset.run = 'running';
    const cards = results.querySelectorAll('li.card');
    for (const [i, st] of t.statements.slice(0, MAX_CARDS).entries()) {
      if (!st.send) continue;
      const box = cards[i]?.querySelector('.outcome');
      playground.sent.push(st.sql);
      try {
        const result = await playground.db.query(st.sql);
        playground.outcomes.set(st.key, { result });
        if (box) showRows(box, result);
        playground.firstRowsMs ??= performance.now();
      } catch (error) {
        playground.outcomes.set(st.key, { error });
        if (box) showError(box, error, st);
      }
    }
    exercise.show(t.statements.slice(0, MAX_CARDS), [...cards], playground.outcomes,
      dataChanged());
    if (await searchAnswers(t.statements.slice(0, MAX_CARDS))) {
      exercise.show(t.statements.slice(0, MAX_CARDS), [...cards], playground.outcomes,
        dataChanged());
    }
    playground.runs++;
    document.body.dataset.run = `done-${playground.runs}`;
    runButton.disabled = false;
  })();
  try {
    await playground.running;
  } finally {
    playground.running = null;
  }
}

// For each failed answer whose rows differ from its task's, on the exercise's database as it
// comes, a few rows on which it still goes wrong (counterexample.js), kept with the outcome of
// its run; returns whether it found any.
async function searchAnswers(statements) {
  if (!exercise.answers || dataChanged()) return false;
  let any = false;
  for (const answer of exercise.answers.values()) {
    if (answer.result !== 'fail' || !answer.differs) continue;
    const st = statements[answer.statement];
    const outcome = playground.outcomes.get(st.key);
    if (!outcome?.result || exercise.found.has(outcome)) continue;
    const found = await searchAnswer(playground.db, st, answer.differs);
    exercise.found.set(outcome, found);
    playground.searches.push({ label: st.label, kind: found.kind, error: found.error,
      runs: found.runs, ms: found.ms, complete: found.complete });
    any = true;
  }
  return any;
}

async function runData() {
  await playground.dbReady;
  if (!playground.db) return;
  const box = $('data-result');
  box.replaceChildren();
  playground.outcomes.clear();
  const sql = $('data-sql').value;
  try {
    const all = await playground.db.exec(sql);
    if (sql.trim()) {
      await keepData(playground.dataFile, playground.data ? `${playground.data}\n${sql.trim()}` : sql.trim());
    }
    const last = all.at(-1);
    if (last && last.columns.length) {
      showRows(box, last, true);
    } else {
      box.className = 'outcome';
      box.append(el('p', 'count', last?.affected ? `Done: ${rowCount(last.affected)} changed.` : 'Done.'));
    }
  } catch (error) {
    showError(box, error);
  }
  playground.drawn = new Map();  // the rows shown may no longer be the data's
  await showSchema();
  if (playground.translation) renderCards(playground.translation.statements);
  document.body.dataset.data = `done-${++playground.dataRuns}`;
}

// Back to the database as the link made it (its data file, an exercise's data), else to the
// sample database as it comes: the data kept besides is forgotten.
async function resetData() {
  await playground.dbReady;
  if (!playground.db) return;
  $('data-reset').disabled = true;
  const { file, sql } = playground.origin;
  const old = playground.db;
  $('data-result').replaceChildren();
  playground.db = await startDatabase(file, sql);
  await old.close();
  if (!$('data-result').childElementCount) {
    $('data-result').append(el('p', 'note', file ? `${file} on the sample database, as it comes.`
      : sql ? 'The exercise\'s data, as it comes.' : 'The sample database, as it comes.'));
  }
  playground.outcomes.clear();
  playground.drawn = new Map();
  await showSchema();
  if (playground.translation) renderCards(playground.translation.statements);
  $('data-reset').disabled = false;
  document.body.dataset.data = `done-${++playground.dataRuns}`;
}

// A .sql file, chosen or dropped on the data panel, is run as it stands.
async function loadFile(file) {
  if (!file) return;
  $('data-sql').value = await file.text();
  await runData();
}

// ---- wiring -----------------------------------------------------------------------------

runButton.addEventListener('click', runAll);
$('data-run').addEventListener('click', runData);
$('extended').checked = playground.extended;
$('extended').addEventListener('change', () => {
  playground.extended = $('extended').checked;
  translate();
});
$('data-reset').addEventListener('click', resetData);
$('data-file').addEventListener('change', (e) => {
  loadFile(e.target.files[0]);
  e.target.value = '';
});
$('data-panel').addEventListener('dragover', (e) => {
  if (![...e.dataTransfer.types].includes('Files')) return;
  e.preventDefault();
  $('data-panel').classList.add('dropping');
});
$('data-panel').addEventListener('dragleave', () => $('data-panel').classList.remove('dropping'));
$('data-panel').addEventListener('drop', (e) => {
  e.preventDefault();
  $('data-panel').classList.remove('dropping');
  loadFile(e.dataTransfer.files[0]);
});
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
  const bytes = new TextEncoder().encode(playground.translation?.output ?? '');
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
  if (script === null && exercise.exercise) script = skeleton(exercise.exercise);
  if (script === null) {
    const example = await fetch('examples/suppliers.ra');
    script = example.ok ? await example.text() : '';
  }
  editor.value = script;
}
start();

// Once the page is ready, the service worker keeps what it loaded, for working offline.
async function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  try {
    await navigator.serviceWorker.register('sw.js');
    // a new version of the page, kept in the background (sw.js), is the next visit's
    navigator.serviceWorker.addEventListener('message', ({ data }) => {
      if (data?.updated === false) document.body.dataset.updated = 'no';
      if (!data?.updated) return;
      document.body.dataset.updated = 'ready';
      $('db-status').textContent += ' A new version of this page is ready: reload to use it.';
    });
    const registration = await navigator.serviceWorker.ready;
    await playground.dbReady;
    if (playground.waiting) await playground.waiting;
    const keep = [location.pathname, ...['worker.js', 'relsql.js', 'script.js', 'statements.js', 'dataset.js', 'wasm/relsql.mjs', 'wasm/relsql.wasm']
        .map((file) => new URL(file, location.href).pathname),
      ...performance.getEntriesByType('resource').map((e) => e.name)
        .filter((url) => new URL(url).origin === location.origin)];
    const channel = new MessageChannel();
    const kept = new Promise((resolve) => { channel.port1.onmessage = resolve; });
    registration.active.postMessage({ keep: [...new Set(keep)] }, [channel.port2]);
    await kept;
    document.body.dataset.offline = 'ready';
  } catch (error) {
    document.body.dataset.offline = `failed: ${error.message ?? error}`;
  }
}
keepForOffline();
