// The playground in headless Chromium, served as a user gets it: scripts are typed into the
// editor and run; the SQL shown must be the command line tool's (with the postgresql target),
// the rows PostgreSQL's.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { PGlite } from '@electric-sql/pglite';

import { pieces } from '../page/relsql.js';
import { statementsOf } from '../page/statements.js';
import { start } from '../server.mjs';
import { launch } from './browser.mjs';
import { cli, loadModule, root } from './support.mjs';

const out = path.join(root, 'build', 'web-test');
fs.mkdirSync(out, { recursive: true });

const translate = await loadModule();
let env;
let page;
const violations = [];  // what the server's Content-Security-Policy blocked
before(async () => {
  env = await launch();
  page = await env.browser.newPage({ viewport: { width: 1400, height: 1100 } });
  page.on('pageerror', (e) => { throw e; });
  page.on('console', (m) => {
    if (/Content Security Policy/.test(m.text())) violations.push(m.text());
  });
  await page.goto(env.url);
  await page.waitForSelector('body[data-db=ready]', { timeout: 60000 });
});
after(async () => {
  await env?.close();
});

// What the command line writes with the postgresql target, of the extended language (the
// page's default) unless `extended` is false.
function cliOutput(script, { extended = true } = {}) {
  return spawnSync(cli, [...(extended ? ['-x'] : []), '-t', 'postgresql'],
    { input: script, maxBuffer: 1 << 28 }).stdout;
}

// Chooses the language with the switch, as a user would, and waits for the script's
// translation in it.
async function setLanguage(extended, on = page) {
  if (await on.isChecked('#extended') !== extended) await on.click('#extended');
  await on.waitForFunction((x) => window.playground.translation?.extended === x &&
    window.playground.translation.script === window.playground.editor.value, extended);
}

// Puts a script into the editor (typed key by key when `typed`) and waits for its translation.
async function setScript(text, { typed = false } = {}) {
  if (typed) {
    await page.click('.cm-content');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Delete');
    await page.keyboard.type(text);
  } else {
    await page.evaluate((t) => { window.playground.editor.value = t; }, text);
  }
  await page.waitForFunction((t) => window.playground.translation?.script === t, text);
}

// Runs SQL in the data panel and waits for it.
async function runData(sql) {
  await page.fill('#data-sql', sql);
  const runs = await page.evaluate(() => document.body.dataset.data ?? '');
  await page.click('#data-run');
  await page.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, runs);
}

// Runs every statement with Ctrl+Enter, as a user would.
async function runAll() {
  const runs = await page.evaluate(() => window.playground.runs);
  await page.focus('.cm-content');
  await page.keyboard.press('Control+Enter');
  await page.waitForSelector(`body[data-run="done-${runs + 1}"]`);
}

// What the statement cards show.
function cards() {
  return page.$$eval('#results li.card', (items) => items.map((li) => {
    const text = (sel) => li.querySelector(sel)?.textContent ?? null;
    const table = li.querySelector('.outcome table');
    return {
      kind: li.dataset.kind,
      where: text('.where'),
      input: text('pre.input'),
      sql: text('pre.sql'),
      count: text('.outcome .count'),
      columns: table ? [...table.querySelectorAll('th')].map((th) => th.textContent) : null,
      rows: table ? [...table.querySelectorAll('tbody tr')].map((tr) =>
        [...tr.querySelectorAll('td')].map((td) => td.textContent)) : null,
      pgError: text('.pg-error'),
      pgWhere: text('.pg-where'),
      // [severity, place, message] and, under it, the advice where there is one
      findings: [...li.querySelectorAll('ul.findings li')].map((f) =>
        [f.dataset.severity, f.querySelector('.at').textContent, f.querySelector('.message').textContent,
          ...(f.querySelector('.advice') ? [f.querySelector('.advice').textContent] : [])]),
      message: text('p.message'),
      outcome: text('.outcome'),
      explain: text('.explain'),
    };
  }));
}

// A picture of the page from its top, for review.
async function screenshot(name) {
  await page.evaluate(() => {
    window.scrollTo(0, 0);
    window.playground.editor.view.scrollDOM.scrollTop = 0;
    document.activeElement?.blur();
  });
  await page.screenshot({ path: path.join(out, name) });
}

const sorted = (rows) => [...rows].map((r) => r.join('\t')).sort();

// The findings marked in the editor: [class, text, title] of each underline, and the gutter's
// marks as [line number, class].
function editorMarks() {
  return page.evaluate(() => {
    const view = window.playground.editor.view;
    const underlines = [...view.contentDOM.querySelectorAll('.cm-relsql-error, .cm-relsql-warning')]
      .map((e) => [e.className, e.textContent, e.title]);
    const gutter = [...view.dom.querySelectorAll('.cm-relsql-findings .cm-gutterElement span')]
      .map((e) => [view.state.doc.lineAt(view.lineBlockAtHeight(
        e.getBoundingClientRect().top + 2 - view.documentTop).from).number, e.className]);
    return { underlines, gutter };
  });
}

test('the example: SQL as the command line writes it, rows of a join, a set operation, divisions', async () => {
  const script = fs.readFileSync(path.join(root, 'examples', 'suppliers.ra'), 'utf8');
  await setScript(script);
  const expected = cliOutput(script);
  assert.equal(await page.textContent('#sql'), expected.toString());
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-sql')]);
  assert.equal(download.suggestedFilename(), 'relsql.sql');
  assert.ok(fs.readFileSync(await download.path()).equals(expected), 'downloaded bytes');

  await runAll();
  const c = await cards();
  assert.equal(c.length, 8);
  assert.deepEqual(c.map((x) => x.where),
    ['line 6', 'line 9', 'line 12', 'line 15', 'line 18', 'line 21', 'line 24', 'line 27']);
  assert.equal(c[0].input, "REST(s) WHERE city='London';");
  assert.equal(c[0].sql, "Select distinct * from  s  WHERE city='London' ");
  assert.deepEqual(c[0].columns, ['sno', 'sname', 'status', 'city']);
  assert.deepEqual(sorted(c[0].rows), ['S1\tSmith\t20\tLondon', 'S4\tClark\t20\tLondon']);
  // join
  assert.deepEqual(c[2].columns, ['sname', 'pno', 'qty']);
  assert.equal(c[2].count, '12 rows');
  assert.deepEqual(sorted(c[2].rows), sorted([
    ['Smith', 'P1', '300'], ['Smith', 'P2', '200'], ['Smith', 'P3', '400'],
    ['Smith', 'P4', '200'], ['Smith', 'P5', '100'], ['Smith', 'P6', '100'],
    ['Jones', 'P1', '300'], ['Jones', 'P2', '400'], ['Blake', 'P2', '200'],
    ['Clark', 'P2', '200'], ['Clark', 'P4', '300'], ['Clark', 'P5', '400']]));
  // set operation: cities of suppliers or of parts, but not of both
  assert.deepEqual(c[3].columns, ['city']);
  assert.deepEqual(sorted(c[3].rows), ['Athens', 'Oslo']);
  assert.equal(c[4].count, '25 rows');  // 5 names times 5 distinct part names
  // divisions: every part, every red part, projects with every red part
  assert.deepEqual(c[5].rows, [['S1']]);
  assert.deepEqual(c[6].rows, [['S1']]);
  assert.deepEqual(c[7].columns, ['jno']);
  assert.deepEqual(c[7].rows, [['J4']]);

  await screenshot('playground.png');
});

test('a syntax error is one card with its finding; nothing of it, nor of a division without a query, is sent', async () => {
  const script = "/* first */\n(sname): REST(s) WHERE city='Paris';\n\n(sno): s UNION;\nsp;\n" +
    '(sno, pno): sp DIVIDEBY (sno, pno): sp;\n';
  await setScript(script);
  assert.equal(await page.textContent('#sql'), cliOutput(script).toString());
  const sentBefore = await page.evaluate(() => window.playground.sent.length);
  await runAll();
  const c = await cards();
  assert.deepEqual(c.map((x) => x.kind), ['query', 'error', 'query', 'division_error']);
  assert.deepEqual(c.map((x) => x.where), ['line 2', 'line 4', 'line 5', 'line 6']);
  assert.equal(c[1].input, '(sno): s UNION;');
  assert.deepEqual(c[1].findings, [['error', 'line 4, column 15', "syntax error at ';'"]]);
  assert.equal(c[1].sql, null);
  assert.equal(c[1].outcome, null);
  assert.equal(c[3].sql, null);
  assert.deepEqual(c[3].findings, [['error', 'line 6, column 16', 'cannot divide: every column of the ' +
    'dividend (sno, pno) is one of the divisor (sno, pno), so no column is left for the quotient']]);
  assert.equal(c[3].outcome, null);
  assert.match(c[3].explain, /Nothing is sent/);
  assert.deepEqual(sorted(c[0].rows), ['Blake', 'Jones']);
  assert.equal(c[2].count, '12 rows');
  const sent = await page.evaluate((n) => window.playground.sent.slice(n), sentBefore);
  assert.deepEqual(sent, ["Select distinct sname FROM  s  WHERE city='Paris' ", 'Select distinct * from sp']);
  const marks = await editorMarks();
  assert.deepEqual(marks.underlines.map((m) => m.slice(0, 2)),
    [['cm-relsql-error', ';'], ['cm-relsql-error', 'DIVIDEBY']]);
  assert.deepEqual(marks.gutter, [[4, 'cm-relsql-gutter-error'], [6, 'cm-relsql-gutter-error']]);
  await screenshot('playground-error.png');
  // an unfinished statement at the end of the input is the user's error; the empty one
  // after a last ";" is not shown
  await setScript('s UNION');
  const end = await cards();
  assert.deepEqual(end.map((x) => [x.kind, x.findings]),
    [['error', [['error', 'line 1, column 8', 'syntax error at the end of the input']]]]);
  assert.deepEqual((await editorMarks()).gutter, [[1, 'cm-relsql-gutter-error']]);
});

// Under each syntax error, what to write instead, as the command's diagnostics say it.
test('the advice of a syntax error stands under it', async () => {
  await setLanguage(false);
  try {
    await setScript('(sname, city) : s;\nREST(s) WHERE city="Paris";\nRest(s) WHERE city=\'Paris\';\n');
    const c = await cards();
    assert.deepEqual(c.map((x) => x.findings), [
      [['error', 'line 1, column 13', "syntax error at ')'",
        "a projection is written (a, b): R, with ':' right after ')' (the space at line 1, column 14)"]],
      [['error', 'line 2, column 20', 'syntax error at \'"\'', "values take single quotes: 'Paris'"]],
      [['error', 'line 3, column 5', "syntax error at '('",
        'keywords are written in capitals (REST), or in any case with -x']],
    ]);
  } finally {
    await setLanguage(true);
  }
});

// A student's first eleven statements with the usual mistakes: one card each; a statement
// that a syntax error or an error finding stops is not sent, nor is any part of it.
test('eleven statements make eleven cards, each finding at its token', async () => {
  const script = `/* a student's first try */
REST(s) WHERE city='Paris' OR city='London';
(city): s ∪ (city): p;
(sno): s JOIN sp WHERE s.sno=sp.sno;
(sname): s WHERE city='Paris';
(sname, city): REST(s) WHERE status>10;
(pno): REST(p) WHERE color='Red';
(sno, pno): sp DIVIDEBY (pno): p;
(snam): s;
REST(s) WHERE status='x';
(city): s UNION (city): p;
(city): s UNION (pname): p;
`;
  // the mistakes of the language without its extension
  await setLanguage(false);
  try {
    await elevenStatements(script);
  } finally {
    await setLanguage(true);
  }
});

async function elevenStatements(script) {
  await setScript(script, { typed: true });
  assert.match(await page.textContent('#translate-status'), /^11 statements,/);
  const sentBefore = await page.evaluate(() => window.playground.sent.length);
  await runAll();
  const c = await cards();
  assert.equal(c.length, 11);
  // statement -> its findings, and its rows' count when it is sent
  const expected = [
    ["REST(s) WHERE city='Paris' OR city='London';", [['error', 'line 2, column 28', "syntax error at 'OR'", 'OR needs the extended language (-x)']], null],
    ['(city): s ∪ (city): p;', [['error', 'line 3, column 11', "syntax error at '∪'", '∪ for UNION needs the extended language (-x)']], null],
    ['(sno): s JOIN sp WHERE s.sno=sp.sno;',
      [['error', 'line 4, column 2', 'sno is a column of both s and sp: write s.sno or sp.sno']], null],
    ["(sname): s WHERE city='Paris';", [['error', 'line 5, column 18', 'city is not a column of (sname)']], null],
    ['(sname, city): REST(s) WHERE status>10;', [], '4 rows'],
    ["(pno): REST(p) WHERE color='Red';", [], '3 rows'],
    ['(sno, pno): sp DIVIDEBY (pno): p;', [], '1 row'],
    ['(snam): s;', [['error', 'line 9, column 2', 'snam is not a column of s(sno, sname, status, city)']], null],
    ["REST(s) WHERE status='x';", [['error', 'line 10, column 22', "status is a number, 'x' is text"]], null],
    ['(city): s UNION (city): p;', [], '4 rows'],
    ['(city): s UNION (pname): p;', [['warning', 'line 12, column 11', 'UNION of (city) and (pname): ' +
      'the columns are named differently; the result takes the names of the left']], '8 rows'],
  ];
  assert.deepEqual(c.map((x) => [x.input, x.findings, x.count]), expected);
  assert.deepEqual(sorted(c[9].rows), ['Athens', 'London', 'Oslo', 'Paris']);
  const sent = await page.evaluate((n) => window.playground.sent.slice(n), sentBefore);
  assert.deepEqual(sent, c.filter((x) => x.count !== null).map((x) => x.sql));
  const marks = await editorMarks();
  assert.deepEqual(marks.underlines.map((m) => m.slice(0, 2)), [
    ['cm-relsql-error', 'OR'], ['cm-relsql-error', '∪'], ['cm-relsql-error', 'sno'],
    ['cm-relsql-error', 'city'], ['cm-relsql-error', 'snam'],
    ['cm-relsql-error', "'x'"], ['cm-relsql-warning', 'UNION']]);
  assert.equal(marks.underlines[0][2], "syntax error at 'OR': OR needs the extended language (-x)");  // the message on hover
  assert.deepEqual(marks.gutter.map(([line, cls]) => `${line} ${cls.replace('cm-relsql-gutter-', '')}`),
    ['2 error', '3 error', '4 error', '5 error', '9 error', '10 error', '12 warning']);
  await screenshot('playground-findings.png');
}

test('an error PostgreSQL still gives shows beside its statement, with its place', async () => {
  await runData('create view boom as select 1/0 as x;');
  await setScript('/* runs, then fails */\n  boom;\n(pno): REST(p) WHERE weight>17;');
  await runAll();
  const c = await cards();
  assert.equal(c[0].sql, 'Select distinct * from boom');
  assert.deepEqual(c[0].findings, []);
  assert.equal(c[0].pgError, 'ERROR: division by zero');
  assert.equal(c[0].pgWhere, 'PostgreSQL refused the SQL of the statement at line 2, column 3.');
  assert.deepEqual(c[1].rows, [['P6']]);
  await runData('drop view boom;');
});

// The tree's items as [level, label, heading], those shown only.
function treeItems(card) {
  return page.$$eval(`${card} [role=treeitem]`, (items) => items.filter((li) => li.offsetParent !== null)
    .map((li) => [Number(li.getAttribute('aria-level')), li.querySelector('.node-label').textContent,
      li.querySelector('.node-heading')?.textContent ?? null]));
}

async function nodeChosen(key) {
  const runs = await page.evaluate(() => document.body.dataset.node ?? '');
  await page.keyboard.press(key);
  await page.waitForFunction((r) => (document.body.dataset.node ?? '') !== r, runs);
}

test('the tree of a division: an ARIA tree used from the keyboard; a part\'s SQL and rows', async () => {
  await setScript("(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';\n(n): big;\n");
  const card = '#results li.card:nth-child(1)';
  await page.click(`${card} button.tree-button`);
  assert.equal(await page.getAttribute(`${card} [role=tree]`, 'aria-label'), 'Tree of the statement at line 1');
  assert.deepEqual(await treeItems(card), [
    [1, 'DIVIDEBY', '(sno text)'],
    [2, '(sno, pno): sp', '(sno text, pno text)'],
    [3, 'sp', '(sno text, pno text, qty integer)'],
    [2, '(pno): …', '(pno text)'],
    [3, "REST p WHERE color='Red'", '(pno text, pname text, color text, weight numeric, city text)'],
    [4, 'p', '(pno text, pname text, color text, weight numeric, city text)'],
  ]);
  // the root has the focus; Down three times is the divisor
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
  await nodeChosen('Enter');
  const detail = `${card} .node-detail`;
  assert.equal(await page.textContent(`${detail} .node-title`), '(pno): …');
  assert.equal(await page.textContent(`${detail} pre.sql`), "Select distinct pno FROM  p  WHERE color='Red' ");
  assert.deepEqual(await page.$$eval(`${detail} tbody tr`, (r) => r.map((x) => x.textContent)), ['P1', 'P4', 'P6']);
  assert.equal(await page.getAttribute(`${card} [role=treeitem][data-kind="(...):"] >> nth=1`, 'aria-selected'), 'true');
  // the division: its three headings and the quotient's rows
  await page.keyboard.press('Home');
  await nodeChosen('Enter');
  assert.deepEqual(await page.$$eval(`${detail} dl.division > *`, (d) => d.map((x) => x.textContent)),
    ['dividend', '(sno text, pno text)', 'divisor', '(pno text)', 'quotient', '(sno text)']);
  assert.deepEqual(await page.$$eval(`${detail} tbody tr`, (r) => r.map((x) => x.textContent)), ['S1']);
  // Left closes the root, Right opens it, Right again goes to its first child
  await page.keyboard.press('ArrowLeft');
  assert.deepEqual((await treeItems(card)).map((x) => x[1]), ['DIVIDEBY']);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('.node-label').textContent),
    '(sno, pno): sp');
  await screenshot('playground-tree.png');
});

// A statement of 25 operators: every node a box of its own, none over another, none cut off,
// each below its parent; a tree wider than its card scrolls in its box, and the keyboard brings
// the node it moves to into view.
test('a tree of twenty operators is drawn as boxes, readable; a wide tree scrolls', async () => {
  await setScript("(((city): REST(s) WHERE status>10 UNION (city): REST(p) WHERE color='Red') MINUS " +
    '((city): s INTERSECT (city): j)) UNION (((city): REST(j) WHERE jname=\'Sorter\' UNION (city): p) ' +
    'INTERSECT ((city): s MINUS (city): REST(p) WHERE weight>15));');
  const card = '#results li.card:nth-child(1)';
  await page.click(`${card} button.tree-button`);
  const layout = await page.$eval(`${card} .tree-scroll`, (scroll) => {
    const boxes = [...scroll.querySelectorAll('.node-box')];
    const rect = (b) => b.getBoundingClientRect();
    const overlaps = [];
    for (let i = 0; i < boxes.length; i++) {
      for (let k = i + 1; k < boxes.length; k++) {
        const a = rect(boxes[i]), b = rect(boxes[k]);
        if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) overlaps.push([i, k]);
      }
    }
    const cut = boxes.filter((b) => b.scrollWidth > b.clientWidth + 1 || b.scrollHeight > b.clientHeight + 1).length;
    const above = boxes.filter((b) => {
      const parent = b.parentElement.parentElement.closest('[role=treeitem]');
      return parent && rect(parent.querySelector(':scope > .node-box')).bottom >= rect(b).top;
    }).length;
    return { boxes: boxes.length, overlaps, cut, above, operators: boxes.filter((b) => b.parentElement.dataset.kind !== 'relation').length,
      wide: scroll.scrollWidth > scroll.clientWidth, overflow: getComputedStyle(scroll).overflowX };
  });
  assert.deepEqual(layout, { boxes: 33, overlaps: [], cut: 0, above: 0, operators: 25, wide: true, overflow: 'auto' });
  // the root, which has the focus, is in view; End goes to the last node, far to the right,
  // and the box scrolls to show it
  const inView = () => page.$eval(`${card} .tree-scroll`, (scroll) => {
    const r = document.activeElement.querySelector('.node-box').getBoundingClientRect();
    const s = scroll.getBoundingClientRect();
    return r.left >= s.left - 1 && r.right <= s.right + 1;
  });
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-level')), '1');
  assert.ok(await inView(), 'the root in view');
  const left = await page.$eval(`${card} .tree-scroll`, (scroll) => scroll.scrollLeft);
  await page.keyboard.press('End');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.kind), 'relation');
  assert.ok(await page.$eval(`${card} .tree-scroll`, (scroll, l) => scroll.scrollLeft > l, left), 'scrolled right');
  assert.ok(await inView(), 'the last node in view');
  await page.evaluate(() => document.activeElement.blur());
  await page.locator(card).screenshot({ path: path.join(out, 'playground-tree-wide.png') });
});

test('a part with many rows shows the first 200 and their count', async () => {
  await runData('create table big as select generate_series(1, 250) as n;');
  await setScript('(n): big;');
  await page.click('#results li.card button.tree-button');
  await nodeChosen('Enter');
  assert.equal(await page.textContent('#results .node-detail .count'), '250 rows, the first 200 shown');
  assert.equal(await page.$$eval('#results .node-detail tbody tr', (r) => r.length), 200);
  assert.equal(await page.textContent('#results .node-detail tbody tr:nth-child(10)'), '10');
  await runData('drop table big;');
});

test('rows are sorted by every column at first, then by the column clicked, both ways', async () => {
  await setScript('(sname, status): s;');
  await runAll();
  const rows = () => page.$$eval('#results .outcome tbody tr', (r) =>
    r.map((tr) => [...tr.children].map((td) => td.textContent).join(' ')));
  assert.deepEqual(await rows(), ['Adams 30', 'Blake 30', 'Clark 20', 'Jones 10', 'Smith 20']);
  await page.click('#results .outcome th:nth-child(2) button');
  assert.deepEqual(await rows(), ['Jones 10', 'Clark 20', 'Smith 20', 'Adams 30', 'Blake 30']);
  assert.equal(await page.getAttribute('#results .outcome th:nth-child(2)', 'aria-sort'), 'ascending');
  await page.click('#results .outcome th:nth-child(2) button');
  assert.deepEqual(await rows(), ['Adams 30', 'Blake 30', 'Clark 20', 'Smith 20', 'Jones 10']);
  assert.equal(await page.getAttribute('#results .outcome th:nth-child(2)', 'aria-sort'), 'descending');
});

test('results stay while the text is edited: only the statements that changed are not run yet', async () => {
  await setScript("REST(s) WHERE city='London';\n(pno): REST(p) WHERE weight>17;\n(city): j;\n");
  await runAll();
  await page.evaluate(() => { document.querySelector('#results li.card:nth-child(3)').dataset.mine = 'kept'; });
  // a space at the end, then a change of the second statement and a new fourth
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' ');
  await page.waitForFunction(() => window.playground.translation?.script.endsWith(';\n '));
  let c = await cards();
  assert.deepEqual(c.map((x) => x.count), ['2 rows', '1 row', '5 rows']);
  await page.evaluate(() => {
    const view = window.playground.editor.view;
    const line = view.state.doc.line(2);
    view.dispatch({ changes: { from: line.to - 3, to: line.to - 1, insert: '12' } });
    view.dispatch({ changes: { from: view.state.doc.length, insert: '\n(jname): j;' } });
  });
  await page.waitForFunction(() => window.playground.translation?.script.endsWith('(jname): j;'));
  c = await cards();
  assert.deepEqual(c.map((x) => [x.input, x.count ?? x.outcome]), [
    ["REST(s) WHERE city='London';", '2 rows'],
    ['(pno): REST(p) WHERE weight>12;', 'Not run yet.'],
    ['(city): j;', '5 rows'],
    ['(jname): j;', 'Not run yet.'],
  ]);
  // the third card was not drawn again
  assert.equal(await page.evaluate(() => document.querySelector('#results li.card:nth-child(3)').dataset.mine), 'kept');
  await runAll();
  assert.deepEqual((await cards()).map((x) => x.count), ['2 rows', '4 rows', '5 rows', '7 rows']);
});

test('the switch chooses the extended language or the one without its extension, and the link keeps the choice', async () => {
  const script = "REST(s) WHERE city='Paris' OR city='London';\n(city): s ∪ (city): p;";
  assert.ok(await page.isVisible('#language'));
  assert.ok(await page.isChecked('#extended'));  // the extended language by default
  await setScript(script);
  const kinds = async () => (await cards()).map((x) => x.kind);
  assert.deepEqual(await kinds(), ['query', 'query']);
  assert.equal(await page.textContent('#sql'), cliOutput(script).toString());
  assert.doesNotMatch(page.url(), /lang=/);
  try {
    await setLanguage(false);
    assert.deepEqual(await kinds(), ['error', 'error']);
    assert.equal(await page.textContent('#sql'), cliOutput(script, { extended: false }).toString());
    assert.match(page.url(), /&lang=specified$/);
    // an opened link translates in the language it names
    const other = await env.browser.newPage();
    await other.goto(page.url());
    await other.waitForFunction((t) => window.playground.translation?.script === t, script);
    assert.equal(await other.isChecked('#extended'), false);
    assert.equal(await other.textContent('#sql'), cliOutput(script, { extended: false }).toString());
    await other.close();
  } finally {
    await setLanguage(true);
  }
  assert.deepEqual(await kinds(), ['query', 'query']);
  assert.doesNotMatch(page.url(), /lang=/);
});

test('translation requests are answered latest only, each for the text that was sent', async () => {
  const texts = ['s;', 's; p;', 's; p; j;', "REST(s) WHERE city='Paris';\n(city): j;"];
  const { sent, script, request } = await page.evaluate(async (list) => {
    const state = window.playground;
    const before = state.seq;
    for (const t of list) state.editor.value = t;  // faster than the worker answers
    await state.waiting;
    return { sent: state.seq - before, script: state.translation.script, request: state.request };
  }, texts);
  // the first text and the latest are translated, the ones between never
  assert.equal(sent, 2);
  assert.equal(script, texts.at(-1));
  assert.equal(request, null);
  assert.equal(await page.textContent('#sql'), cliOutput(texts.at(-1)).toString());
  assert.deepEqual((await cards()).map((x) => x.input), ["REST(s) WHERE city='Paris';", '(city): j;']);
});

test('the tables panel lists the sample tables and their columns', async () => {
  // the database came from the data directory made at build time, not from initdb
  assert.equal(await page.evaluate(() => window.playground.dbStart), 'data directory');
  const tables = await page.$$eval('#schema li', (items) => items.map((li) =>
    [li.querySelector('.table-name').textContent,
      [...li.querySelectorAll('.column')].map((c) => c.textContent).join(',')]));
  for (const t of [['s', 'sno,sname,status,city'], ['p', 'pno,pname,color,weight,city'],
    ['j', 'jno,jname,city'], ['sp', 'sno,pno,qty'], ['spj', 'sno,pno,jno,qty']]) {
    assert.ok(tables.some((x) => x[0] === t[0] && x[1] === t[1]), JSON.stringify(t));
  }
});

test('a shared link restores the script', async () => {
  const script = "/* é → ü */ (city): REST(j) WHERE jname='OCR' OR x;\n(jno): j;";
  await setScript(script);
  const link = page.url();
  assert.match(link, /#ra=/);
  const other = await env.browser.newPage();
  await other.goto(link);
  await other.waitForFunction((t) => window.playground.translation?.script === t, script);
  assert.equal(await other.evaluate(() => window.playground.editor.value), script);
  assert.equal(await other.textContent('#sql'), cliOutput(script).toString());
  await other.close();
  // markup in a link's script and data shows as text
  const hostile = '/* <img src=x onerror="window.pwned=1"> */ (a): "<b>x</b>";\n<script>window.pwned=2</script>';
  const data = 'create table "<i>t</i>" (c int); select \'<img src=y onerror="window.pwned=3">\' as "<b>v</b>";';
  const third = await env.browser.newPage();
  await third.goto(`${env.url}#ra=${encodeURIComponent(hostile)}&data=${encodeURIComponent(data)}`);
  await third.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  await third.waitForFunction((t) => window.playground.translation?.script === t, hostile);
  assert.ok((await third.$$eval('#schema .table-name', (n) => n.map((x) => x.textContent))).includes('"<i>t</i>"'));
  assert.match(await third.textContent('#results'), /<img src=x onerror="window.pwned=1">/);
  assert.equal(await third.$('#results img, #results b, #results script, #schema i'), null);
  assert.equal(await third.evaluate(() => window.pwned), undefined);
  await third.close();
});

test('a table made in the data panel can be queried; names and values show as text', async () => {
  await runData(`create table notes (id int, body text, "<i>tag</i>" text);
insert into notes values (1, '<b>bold</b>', null),
  (2, '<img src=x onerror="window.pwned=1">', '&amp;');
create table "<em>odd</em>" (c int);`);
  const names = await page.$$eval('#schema .table-name', (n) => n.map((x) => x.textContent));
  assert.ok(names.includes('notes') && names.includes('"<em>odd</em>"'), names.join(' '));

  await setScript('notes;\n(id, body): notes;\n(id, body): REST(notes) WHERE id=2;');
  await runAll();
  const c = await cards();
  assert.deepEqual(c[0].columns, ['id', 'body', '<i>tag</i>']);
  assert.equal(c[0].count, '2 rows');
  assert.deepEqual(sorted(c[1].rows),
    ['1\t<b>bold</b>', '2\t<img src=x onerror="window.pwned=1">']);
  assert.equal(await page.$('#results b, #results img, #results em, #schema em'), null);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  // a value that is null shows as NULL, set apart from text
  await page.fill('#data-sql', 'select * from notes order by id');
  await page.press('#data-sql', 'Control+Enter');
  await page.waitForSelector('#data-result td.null');
  assert.deepEqual(await page.$$eval('#data-result th', (t) => t.map((x) => x.textContent)),
    ['id', 'body', '<i>tag</i>']);
  assert.equal(await page.textContent('#data-result tbody tr:nth-child(2) td:nth-child(3)'), '&amp;');
});

test('mixed-case tables: the panel writes their names as a statement must, quoted names run, the checks tell what to write', async () => {
  await runData(`create table "Teacher" ("teacherId" int, "fullName" text, room text);
insert into "Teacher" values (1, 'Ada', 'r1'), (2, 'Alan', 'r2');
create table "say ""hi""" (n int);`);
  const tables = await page.$$eval('#schema li', (items) => items.map((li) =>
    [li.querySelector('.table-name').textContent,
      [...li.querySelectorAll('.column')].map((c) => c.textContent).join(',')]));
  assert.ok(tables.some((x) => x[0] === '"Teacher"' && x[1] === '"teacherId","fullName",room'),
    JSON.stringify(tables));
  assert.ok(tables.some((x) => x[0] === '"say ""hi"""' && x[1] === 'n'), JSON.stringify(tables));

  await setScript('("fullName"): REST("Teacher") WHERE "teacherId"=2;\n(fullName): Teacher;\n(x): Teachers;');
  await runAll();
  const d = await cards();
  assert.deepEqual(d[0].findings, []);
  assert.deepEqual(d[0].rows, [['Alan']]);
  assert.deepEqual(d[1].findings, [['error', 'line 2, column 13',
    'Teacher: the relation is "Teacher" (made with quotes): write "Teacher"']]);
  assert.deepEqual(d[2].findings, [['error', 'line 3, column 6',
    'unknown relation Teachers: did you mean "Teacher"?']]);
  await runData('drop table "Teacher"; drop table "say ""hi""";');
});

test('your data is kept: a reload and an opened link rebuild it, a .sql file loads, reset forgets it', async () => {
  const mine = await env.browser.newPage();  // a browser of its own: storage of its own
  const ready = async (p) => p.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  const tables = (p) => p.$$eval('#schema .table-name', (n) => n.map((x) => x.textContent));
  const dataDone = async (p, act) => {
    const runs = await p.evaluate(() => document.body.dataset.data ?? '');
    await act();
    await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, runs);
  };
  const rowsOf = async (p, script) => {
    await p.evaluate((t) => { window.playground.editor.value = t; }, script);
    await p.waitForFunction((t) => window.playground.translation?.script === t, script);
    const runs = await p.evaluate(() => window.playground.runs);
    await p.click('#run');
    await p.waitForSelector(`body[data-run="done-${runs + 1}"]`);
    return p.$$eval('#results .outcome tbody tr', (r) => r.map((tr) => tr.textContent));
  };
  await mine.goto(env.url);
  await ready(mine);
  await mine.fill('#data-sql', "create table emp (eno int, name text);\ninsert into emp values (1, 'Ada'), (2, '<b>Bob</b>');");
  await dataDone(mine, () => mine.click('#data-run'));
  assert.deepEqual(await rowsOf(mine, '(name): emp;'), ['<b>Bob</b>', 'Ada']);
  const link = mine.url();
  assert.match(link, /#ra=.*&data=create%20table%20emp/);

  await mine.reload();
  await ready(mine);
  assert.ok((await tables(mine)).includes('emp'));
  assert.deepEqual(await rowsOf(mine, '(name): emp;'), ['<b>Bob</b>', 'Ada']);
  const other = await env.browser.newPage();
  await other.goto(link);
  await ready(other);
  assert.equal(await other.evaluate(() => window.playground.editor.value), '(name): emp;');
  assert.deepEqual(await rowsOf(other, '(name): emp;'), ['<b>Bob</b>', 'Ada']);
  assert.equal(await other.$('#results b'), null);
  await other.close();

  // a course's .sql file, chosen in the file picker
  const file = path.join(out, 'course.sql');
  fs.writeFileSync(file, "create table course (cno int, title text);\ninsert into course values (7, 'Databases');\n");
  await dataDone(mine, () => mine.setInputFiles('#data-file', file));
  assert.deepEqual(await rowsOf(mine, '(title): course;'), ['Databases']);
  await mine.reload();
  await ready(mine);
  assert.ok((await tables(mine)).includes('course') && (await tables(mine)).includes('emp'));

  await dataDone(mine, () => mine.click('#data-reset'));
  assert.deepEqual((await tables(mine)).sort(), ['j', 'p', 's', 'sp', 'spj']);
  assert.doesNotMatch(mine.url(), /&data=/);
  await mine.reload();
  await ready(mine);
  assert.deepEqual((await tables(mine)).sort(), ['j', 'p', 's', 'sp', 'spj']);
  await mine.close();
});

test('a 1 MB script translates in the worker; the page shows all of its SQL', async () => {
  const gen = spawnSync('python3', [path.join(root, 'bench', 'gen.py'), 'mixed', '1', '7'],
    { maxBuffer: 1 << 26 });
  const script = gen.stdout.toString();
  assert.ok(script.length > 900000);
  await page.evaluate((t) => { window.playground.editor.value = t; }, script);
  await page.waitForFunction((n) => window.playground.translation?.script.length === n,
    script.length, { timeout: 60000 });
  const sql = await page.evaluate(() => document.getElementById('sql').textContent);
  assert.ok(sql === cliOutput(script).toString(), 'the whole SQL script of the 1 MB input');
  assert.equal(await page.$$eval('#results li.card', (c) => c.length), 300);
  assert.match(await page.textContent('#results-note'), /first 300 of \d+ statements/);
});

// Typing in a 1 MB script: every key reaches the editor, the cards come first (from the
// translation of a beginning of the text) and are those of the whole text, the SQL shown is
// the final text's, and only the card of the statement typed in is drawn again. The page's longest task is
// reported (the figures are web/keystroke.mjs's).
test('a 1 MB script stays responsive while typed in; its longest task is reported', async (t) => {
  const script = spawnSync('python3', [path.join(root, 'bench', 'gen.py'), 'mixed', '1', '7'],
    { maxBuffer: 1 << 26 }).stdout.toString();
  await page.evaluate((text) => { window.playground.editor.value = text; }, script);
  await page.waitForFunction((n) => window.playground.translation?.script.length === n && !window.playground.waiting,
    script.length, { timeout: 60000 });
  const end = script.indexOf(';');
  const partials = await page.evaluate(() => window.playground.partials);
  await page.evaluate((at) => {
    window.longestTask = 0;
    window.longTasks = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longestTask = Math.max(window.longestTask, e.duration);
    });
    window.longTasks.observe({ type: 'longtask' });
    document.querySelectorAll('#results li.card').forEach((li) => { li.dataset.mine = 'kept'; });
    const view = window.playground.editor.view;
    view.focus();
    view.dispatch({ selection: { anchor: at } });
  }, end);
  await page.keyboard.type('   x');
  const typed = `${script.slice(0, end)}   x${script.slice(end)}`;
  await page.waitForFunction((n) => window.playground.translation?.script.length === n && !window.playground.waiting,
    typed.length, { timeout: 60000 });
  assert.ok(await page.evaluate((text) => window.playground.editor.value === text, typed));
  assert.ok(await page.evaluate(() => document.getElementById('sql').textContent) === cliOutput(typed).toString(),
    'the SQL shown is the typed text\'s');
  // the cards came from a beginning of the text first, and are the whole text's statements
  assert.ok(await page.evaluate((n) => window.playground.partials > n, partials), 'cards came first');
  const fromWhole = statementsOf(pieces(translate(typed, { postgresql: true, extended: true })), null, typed)
    .slice(0, 300).map((st) => [st.kind, st.from, st.to, st.text, st.sql, st.comments]);
  assert.deepEqual(await page.evaluate(() => window.playground.translation.statements.map((st) =>
    [st.kind, st.from, st.to, st.text, st.sql, st.comments])), fromWhole);
  const kept = await page.$$eval('#results li.card', (c) => c.map((li) => li.dataset.mine === 'kept'));
  assert.equal(kept.length, 300);
  assert.deepEqual([kept[0], kept.slice(1).every(Boolean)], [false, true], JSON.stringify(kept.map((k, i) => k ? -1 : i).filter((i) => i >= 0)));
  const longest = await page.evaluate(() => { window.longTasks.disconnect(); return window.longestTask; });
  // the browser tells only tasks of more than 50 ms
  t.diagnostic('longest task while typing 4 characters into the 1 MB script: ' +
    (longest ? `${longest.toFixed(0)} ms` : 'none over 50 ms'));
  await page.evaluate(() => { window.playground.editor.value = ''; });
});

test('the page works with the server stopped after the first visit', async () => {
  const server = await start(0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const context = await env.browser.newContext();
  const first = await context.newPage();
  await first.goto(url);
  await first.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  await first.waitForSelector('body[data-offline=ready]', { timeout: 60000 });
  // the files asked for again after the visit are the same version: nothing says otherwise
  await first.waitForSelector('body[data-updated]', { timeout: 60000 });
  assert.equal(await first.evaluate(() => document.body.dataset.updated), 'no');
  assert.doesNotMatch(await first.textContent('#db-status'), /new version/);
  await first.close();
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  const again = await context.newPage();
  await again.goto(`${url}#ra=${encodeURIComponent("(sname): REST(s) WHERE city='Paris';")}`);
  await again.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  await again.waitForFunction(() => window.playground.translation !== null);
  const runs = await again.evaluate(() => window.playground.runs);
  await again.click('#run');
  await again.waitForSelector(`body[data-run="done-${runs + 1}"]`);
  assert.deepEqual(await again.$$eval('#results .outcome tbody tr', (r) => r.map((x) => x.textContent)),
    ['Blake', 'Jones']);
  await context.close();
});

// ---- exercises ----------------------------------------------------------------------------

// A page of its own (storage of its own) opened at a link with an exercise, and its script.
async function exercisePage(exercise, script) {
  const p = await env.browser.newPage({ viewport: { width: 1400, height: 1300 } });
  p.on('pageerror', (e) => { throw e; });
  const ra = script === null ? '' : `#ra=${encodeURIComponent(script)}`;
  const part = typeof exercise === 'string' ? exercise : encodeURIComponent(JSON.stringify(exercise));
  await p.goto(`${env.url}${ra}${ra ? '&' : '#'}exercise=${part}`);
  await p.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  await p.waitForFunction(() => window.playground.translation !== null);
  return p;
}

async function runOn(p) {
  const runs = await p.evaluate(() => window.playground.runs);
  await p.click('#run');
  await p.waitForSelector(`body[data-run="done-${runs + 1}"]`);
}

// The task list: [label, result, text, facts] of each task; and each card's mark: [label,
// result, message, missing rows, extra rows] (null for a card without one).
function exerciseShown(p) {
  return p.evaluate(() => ({
    summary: document.querySelector('.exercise-summary')?.textContent ?? null,
    note: document.querySelector('.exercise-data')?.hidden === false
      ? document.querySelector('.exercise-data').textContent : null,
    tasks: [...document.querySelectorAll('li.exercise-task')].map((li) => [li.dataset.label,
      li.dataset.result, li.querySelector('.task-text')?.textContent ?? null,
      li.querySelector('.task-facts').textContent, li.querySelector('.task-answer')?.textContent ?? null]),
    marks: [...document.querySelectorAll('#results li.card')].map((li) => {
      const badge = li.querySelector('.exercise-badge');
      if (!badge) return null;
      const rows = (cls) => [...li.querySelectorAll(`.exercise-mark .${cls} tr`)].map((tr) =>
        [...tr.children].map((c) => c.textContent));
      return [badge.querySelector('.exercise-label').textContent,
        badge.querySelector('.exercise-result').textContent,
        li.querySelector('.exercise-message')?.textContent ?? null, rows('missing'), rows('extra')];
    }),
  }));
}

const hostile = '<img src=x onerror="window.pwned=1">';
const sampleExercise = {
  exercise: 1,
  database: 'sample',
  tasks: [
    { label: 'q1', task: 'Names of the suppliers in Paris.', not_allowed: [], columns: ['sname'],
      rows: [['Blake'], ['Jones']] },
    { label: 'q2', task: 'Numbers and weights of the red parts.', not_allowed: ['JOIN'],
      columns: ['pno', 'weight'], rows: [['P1', '12.0'], ['P4', '14.0'], ['P6', '19.0']] },
    { label: 'q3', task: 'Suppliers who supply every part, without division.',
      not_allowed: ['DIVIDEBY'], columns: ['sno'], rows: [['S1']] },
    { label: 'q4', task: `Cities of the projects ${hostile}`, not_allowed: [`<b>JOIN</b>`],
      columns: [`<i>city</i>`], rows: [['Athens'], [`<script>window.pwned=2</script>`]] },
  ],
};

test('an exercise link: the tasks, a pass, a fail with its rows, a not-allowed operator, a missing answer', async () => {
  // answers in another order than the tasks, q1 written otherwise than it might be
  const script = "/* q2 */\n(pno, weight): REST(p) WHERE weight<15;\n\n/* q1 */\n" +
    "/* any further comment is mine */\n(sname): (s WHERE city='Paris');\n\n" +
    "/* q3 */ (sno, pno): sp DIVIDEBY (pno): p;\n\n(city): j;\n";
  const p = await exercisePage(sampleExercise, script);
  let shown = await exerciseShown(p);
  assert.equal(shown.summary, '0 of 4 passed.');
  assert.deepEqual(shown.tasks.map((t) => t[1]), ['not run', 'not run', 'not allowed', 'missing']);
  await runOn(p);
  shown = await exerciseShown(p);
  assert.equal(shown.summary, '1 of 4 passed.');
  assert.equal(shown.note, null);
  assert.deepEqual(shown.tasks, [
    ['q1', 'pass', 'Names of the suppliers in Paris.', 'Result: 1 column (sname), 2 rows on the sample database.', null],
    ['q2', 'fail', 'Numbers and weights of the red parts.',
      'Result: 2 columns (pno, weight), 3 rows on the sample database. Not allowed: JOIN.',
      "The answer at line 2: The rows differ from the task's result."],
    ['q3', 'not allowed', 'Suppliers who supply every part, without division.',
      'Result: 1 column (sno), 1 row on the sample database. Not allowed: DIVIDEBY.',
      'The answer at line 8: uses DIVIDEBY'],
    ['q4', 'missing', `Cities of the projects ${hostile}`,
      // upper case, as text
      'Result: 1 column (<i>city</i>), 2 rows on the sample database. Not allowed: <B>JOIN</B>.',
      'No statement labelled q4 was read: write /* q4 */ just before the answer.'],
  ]);
  assert.deepEqual(shown.marks, [
    // the rows compare as PostgreSQL's text: numeric(5, 1) as 12.0
    ['q2', 'fail', "The rows differ from the task's result.",
      [['pno', 'weight'], ['P6', '19.0']], [['pno', 'weight'], ['P5', '12.0']]],
    ['q1', 'pass', null, [], []],
    ['q3', 'not allowed', 'uses DIVIDEBY', [], []],
    null,
  ]);
  // then the few rows on which q2 still gives P5 (exercise-search below)
  assert.deepEqual(await p.$$eval('.exercise-mark .rows-title', (t) => t.map((x) => x.textContent)), [
    "Missing (in the task's result, not in yours): 1 row", "Extra (in yours, not in the task's result): 1 row",
    'p: 1 row', "Your answer's rows on them: 1 row", "Your answer's tree on them:"]);
  assert.equal(await p.$('#exercise-panel img, #exercise-panel b, #exercise-panel i, #exercise-panel script'), null);
  await p.evaluate(() => window.scrollTo(0, 0));
  await p.screenshot({ path: path.join(out, 'exercise.png'), fullPage: true });

  // the link keeps the exercise as it came while the script changes; the answer's mark follows
  await p.evaluate(() => {
    window.playground.editor.value = window.playground.editor.value
      .replace("(city): j;", "/* q4 */ (city): j WHERE city='Athens';");
  });
  await p.waitForFunction(() => window.playground.translation.script.includes('/* q4 */'));
  assert.ok(p.url().endsWith(`&exercise=${encodeURIComponent(JSON.stringify(sampleExercise))}`), p.url());
  await runOn(p);
  shown = await exerciseShown(p);
  assert.deepEqual(shown.marks[3], ['q4', 'fail', "The rows differ from the task's result.",
    [['<i>city</i>'], ['<script>window.pwned=2</script>']], []]);
  assert.equal(await p.$('#results img, #results script, #results i'), null);
  assert.equal(await p.evaluate(() => window.pwned), undefined);
  await p.close();
});

test('an exercise link: an answer with a syntax error is not translated, at its line and column; one not allowed is not sent', async () => {
  const script = "/* q1 */ (sname): REST(s)\n  WHERE city='Paris' UNION;\n" +
    "/* q3 */ (sno, pno): sp DIVIDEBY (pno): p;\n/* q2 */ (pno, weight): REST(p) WHERE color='Red';\n";
  const p = await exercisePage(sampleExercise, script);
  const sentBefore = await p.evaluate(() => window.playground.sent.length);
  await runOn(p);
  const shown = await exerciseShown(p);
  assert.deepEqual(shown.tasks.map((t) => [t[0], t[1], t[4]]), [
    ['q1', 'not translated', "The answer at lines 1–2: line 2, column 27: syntax error at ';'"],
    ['q2', 'pass', null],
    ['q3', 'not allowed', 'The answer at line 3: uses DIVIDEBY'],
    ['q4', 'missing', 'No statement labelled q4 was read: write /* q4 */ just before the answer.'],
  ]);
  assert.deepEqual(shown.marks, [
    ['q1', 'not translated', "line 2, column 27: syntax error at ';'", [], []],
    ['q3', 'not allowed', 'uses DIVIDEBY', [], []],
    ['q2', 'pass', null, [], []],
  ]);
  assert.equal(shown.summary, '1 of 4 passed.');
  // the card's finding is at the same place; the answer not allowed gets no rows and is not sent
  const cards = await p.$$eval('#results li.card', (list) => list.map((li) => ({
    at: [...li.querySelectorAll('.findings .at')].map((b) => b.textContent),
    outcome: li.querySelector('.outcome') !== null,
    explain: li.querySelector('.explain')?.textContent ?? null,
    sql: li.querySelector('pre.sql')?.textContent ?? null,
  })));
  assert.deepEqual(cards[0].at, ['line 2, column 27']);
  assert.deepEqual(cards.map((c) => c.outcome), [false, false, true]);
  assert.match(cards[1].explain, /Nothing is sent/);
  const sent = await p.evaluate((n) => window.playground.sent.slice(n), sentBefore);
  assert.ok(cards[1].sql !== null);
  assert.deepEqual(sent, [cards[2].sql]);
  await p.close();
});

test('an exercise link without a script starts with its labels; a bad exercise says why', async () => {
  const p = await exercisePage(sampleExercise, null);
  assert.equal(await p.evaluate(() => window.playground.editor.value),
    '/* q1 */\n\n\n/* q2 */\n\n\n/* q3 */\n\n\n/* q4 */\n\n');
  assert.deepEqual((await exerciseShown(p)).tasks.map((t) => t[1]), ['missing', 'missing', 'missing', 'missing']);
  await p.close();
  // link part -> what the panel says
  for (const [part, message] of [
    ['%7B%22exercise', 'it is not JSON'],
    ['%E0%A4%A', "it is not JSON"],  // not a URI component's encoding
    [encodeURIComponent(JSON.stringify({ ...sampleExercise, database: 'course' })), 'it is about neither the sample database nor the data of the link'],
  ]) {
    const bad = await exercisePage(part, 's;');
    assert.equal(await bad.textContent('.exercise-error'), `The link's exercise could not be read: ${message}.`);
    assert.equal(await bad.$$eval('#results li.card', (c) => c.length), 1);
    await bad.close();
  }
});

test('an exercise on a changed database: the page says so; booleans, numerics and NULL compare as text', async () => {
  const p = await exercisePage({
    exercise: 1, database: 'sample', tasks: [
      { label: 'flags', task: '', not_allowed: [], columns: ['b', 'n', 't'],
        rows: [[null, '0.10', 'NULL'], ['f', '2', 'x'], ['t', '1.50', null]] },
      { label: 'wrong', task: '', not_allowed: [], columns: ['b', 'n', 't'],
        rows: [['false', '2.0', 'x'], ['true', '1.5', '']] },
    ],
  }, '/* flags */ flags;\n/* wrong */ flags;\n');
  await p.fill('#data-sql', "create table flags (b boolean, n numeric, t text);\n" +
    "insert into flags values (true, 1.50, null), (false, 2, 'x'), (null, 0.10, 'NULL'), (false, 2, 'x');");
  const runs = await p.evaluate(() => document.body.dataset.data ?? '');
  await p.click('#data-run');
  await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, runs);
  await runOn(p);
  const shown = await exerciseShown(p);
  assert.match(shown.note, /^Your data panel has changed the sample database: .* Reset to the sample database/);
  assert.deepEqual(shown.marks.map((m) => m.slice(0, 2)), [['flags', 'pass'], ['wrong', 'fail']]);
  assert.deepEqual(shown.marks[1].slice(3), [
    [['b', 'n', 't'], ['false', '2.0', 'x'], ['true', '1.5', '']],
    [['b', 'n', 't'], ['NULL', '0.10', 'NULL'], ['f', '2', 'x'], ['t', '1.50', 'NULL']]]);
  // a NULL is set apart from the text NULL
  assert.deepEqual(await p.$$eval('.exercise-mark .extra td', (t) => t.map((x) => x.className)),
    ['null', '', '', '', '', '', '', '', 'null']);
  await p.screenshot({ path: path.join(out, 'exercise-data.png') });
  const reset = await p.evaluate(() => document.body.dataset.data ?? '');
  await p.click('#data-reset');
  await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, reset);
  assert.equal((await exerciseShown(p)).note, null);
  await p.close();
});

test('an exercise link made by the command line: the page checks against it; no reference statement is in the link or the page', async () => {
  const reference = [
    "/* q1 */\n/* Names of the suppliers in Paris. */\n", "(sname): REST(s) WHERE city='Paris';",
    "\n\n/* q2: no UNION */ /* Suppliers who supply every red part. */\n",
    "(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';", '\n'];
  const statements = [reference[1], reference[3]];
  const file = path.join(out, 'exercise-reference.ra');
  fs.writeFileSync(file, reference.join(''));
  const made = spawnSync(cli, [`--grade=${file}`, '--sample', '--exercise-link'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const fragment = made.stdout.trim();
  assert.match(fragment, /^#exercise=[A-Za-z0-9\-_.!~*'()%]+$/);
  assert.deepEqual(JSON.parse(decodeURIComponent(fragment.slice('#exercise='.length))), {
    exercise: 1, database: 'sample', tasks: [
      { label: 'q1', task: 'Names of the suppliers in Paris.', not_allowed: [], columns: ['sname'],
        rows: [['Blake'], ['Jones']] },
      { label: 'q2', task: 'Suppliers who supply every red part.', not_allowed: ['UNION'],
        columns: ['sno'], rows: [['S1']] },
    ],
  });
  // the student's answers, written otherwise than the reference's
  const student = "/* q2 */ (sno): (sp JOIN p WHERE sp.pno=p.pno AND color='Red');\n" +
    "/* q1 */ (sname): (s WHERE city='Paris');\n";
  const p = await exercisePage(fragment.slice('#exercise='.length), student);
  await runOn(p);
  const shown = await exerciseShown(p);
  assert.deepEqual(shown.marks, [
    ['q2', 'fail', "The rows differ from the task's result.", [], [['sno'], ['S2'], ['S4']]],
    ['q1', 'pass', null, [], []],
  ]);
  assert.equal(shown.summary, '1 of 2 passed.');
  // neither a reference statement nor its SQL is in the link or anywhere in the page
  const sql = statements.map((st) => spawnSync(cli, ['-t', 'postgresql'], { input: st, encoding: 'utf8' })
    .stdout.trim().replace(/;$/, '').trim());
  const link = decodeURIComponent(p.url());
  const html = await p.evaluate(() => document.documentElement.outerHTML);
  const kept = await p.evaluate(() => JSON.stringify(window.playground.translation));
  for (const text of [...statements, ...sql, 'DIVIDEBY', "REST(s) WHERE city='Paris'"]) {
    assert.ok(!link.includes(text), `the link holds ${text}`);
    assert.ok(!html.includes(text), `the page holds ${text}`);
    assert.ok(!kept.includes(text), `the page's translation holds ${text}`);
  }
  await p.screenshot({ path: path.join(out, 'exercise-link.png'), fullPage: true });
  await p.close();
});

// ---- a failed answer's few rows (counterexample.js) ---------------------------------------

// The sample in PGlite in Node, every value as text: where what the page found is checked.
async function sampleDatabase() {
  const db = await PGlite.create();
  await db.exec(fs.readFileSync(path.join(root, 'examples', 'suppliers.sql'), 'utf8'));
  const types = await db.query('select oid::int from pg_type', [], { rowMode: 'array' });
  const parsers = Object.fromEntries(types.rows.map(([oid]) => [oid, (text) => text]));
  const rows = async (sql) => (await db.query(sql, [], { rowMode: 'array', parsers })).rows;
  // The database with only the rows of `keep` ({table: rows}) but `without`, every other table
  // emptied, in a transaction that `undo` rolls back; false when a row left refers to one gone.
  async function only(keep, without = null) {
    await db.exec('begin');
    try {
      for (const t of ['spj', 'sp', 'j', 'p', 's']) {
        const wanted = new Set((keep[t] ?? []).filter((r) => r !== without).map((r) => JSON.stringify(r)));
        const gone = (await rows(`select ctid::text, * from ${t}`))
          .filter(([, ...r]) => !wanted.has(JSON.stringify(r))).map(([ctid]) => `'${ctid}'`);
        if (gone.length) await db.exec(`delete from ${t} where ctid = any (array[${gone.join(', ')}]::tid[])`);
      }
      return true;
    } catch {
      return false;
    }
  }
  return { db, rows, only, undo: () => db.exec('rollback') };
}

test('a failed answer gets the fewest rows on which it still goes wrong, real and 1-minimal, with its tree on them; the tables stay as they were', async () => {
  const file = path.join(out, 'search-reference.ra');
  fs.writeFileSync(file, [
    "/* r1 */ /* Suppliers who supply every red part. */ (sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';",
    '/* r2 */ /* Cities where no supplier has the status 20. */ (city): s MINUS (city): REST(s) WHERE status=20;',
    "/* r3 */ /* Parts that S1 and S2 both supply. */ (pno): REST(sp) WHERE sno='S1' INTERSECT (pno): REST(sp) WHERE sno='S2';",
    '/* r4 */ (city): s MINUS (city): REST(s) WHERE status=20;',
    '/* r5 */ (city): s MINUS (city): REST(s) WHERE status=20;',
    "/* r6 */ (sname): s MINUS (sname): s JOIN sp WHERE s.sno=sp.sno AND sp.pno='P4';",
    '/* r7 */ (sno): s;', ''].join('\n'));
  const made = spawnSync(cli, [`--grade=${file}`, '--sample', '--exercise-link'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  // wrong answers of several kinds; r6 is right on the sample (names projected before MINUS
  // go wrong only with two suppliers of one name), r7 has other columns
  const student = [
    "/* r1 */ (sno): (sp JOIN p WHERE sp.pno=p.pno AND color='Red');",  // a JOIN for "every"
    '/* r2 */ (city): s MINUS (city): REST(s) WHERE status<>20;',  // a flipped comparison
    "/* r3 */ (pno): REST(sp) WHERE sno='S1' UNION (pno): REST(sp) WHERE sno='S2';",  // UNION for INTERSECT
    '/* r4 */ (city): REST(s) WHERE status=20 MINUS (city): s;',  // MINUS's operands swapped
    '/* r5 */ (city): s;',  // a dropped condition
    "/* r6 */ (sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P4';",
    '/* r7 */ (sno, sname): s;', ''].join('\n');
  const p = await exercisePage(made.stdout.trim().slice('#exercise='.length), student);
  const tables = () => p.evaluate(async () => {
    const db = window.playground.db;
    const all = [];
    for (const t of ['s', 'p', 'j', 'sp', 'spj']) all.push((await db.query(`select * from ${t}`)).rows);
    all.push((await db.query("select count(*)::text from pg_class where relpersistence = 't'")).rows);
    return all;
  });
  const before = await tables();
  await runOn(p);
  const shown = await p.evaluate(() => [...document.querySelectorAll('#results li.card')].map((li) => {
    const part = li.querySelector('.exercise-search');
    if (!part) return null;
    const st = li.statement;
    const found = window.playground.exercise.found.get(window.playground.outcomes.get(st.key));
    return { label: st.label, title: part.querySelector('.search-title').textContent,
      tables: [...part.querySelectorAll('.search-relation')].map((r) => r.querySelector('.rows-title').textContent),
      result: [...part.querySelectorAll('.search-result tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
      marked: [...part.querySelectorAll('.search-node-head')].filter((h) => h.querySelector('.node-wrong, .node-holds'))
        .map((h) => h.textContent),
      nodes: part.querySelectorAll('li.search-node').length, treeNodes: st.tree.nodes.length,
      sql: st.sql, holder: found.wrong?.holder === undefined ? null : st.tree.nodes[found.wrong.holder].sql,
      kind: found.kind, row: found.row, complete: found.complete,
      relations: Object.fromEntries(found.relations.map((r) => [r.name, r.rows])) };
  }));
  assert.deepEqual(shown.map((s) => s && [s.label, s.title, s.tables, s.result, s.marked]), [
    ['r1', "On these 3 rows (of the database's 23 in p, s and sp) your answer still gives the extra row S2:",
      ['p: 1 row', 's: 1 row', 'sp: 1 row'], [['sno'], ['S2']], ['sp line 1, column 18 ← S2 first appears here']],
    ['r2', "On this row (of the database's 5 in s) your answer still gives the extra row London:",
      ['s: 1 row'], [['city'], ['London']], ['s line 2, column 18 ← London first appears here']],
    ['r3', "On these 3 rows (of the database's 23 in p, s and sp) your answer still gives the extra row P3:",
      ['p: 1 row', 's: 1 row', 'sp: 1 row'], [['pno'], ['P3']], ['sp line 3, column 22 ← P3 first appears here']],
    ['r4', "On this row (of the database's 5 in s) your answer still lacks the row Athens, which its MINUS at " +
      'line 4, column 42 drops:', ['s: 1 row'], [],
      ['MINUS line 4, column 42 ← drops Athens', '(city): s line 4, column 49 ← has Athens']],
    ['r5', "On this row (of the database's 5 in s) your answer still gives the extra row London:",
      ['s: 1 row'], [['city'], ['London']], ['s line 5, column 18 ← London first appears here']],
    null, null,
  ]);
  // every node of the tree is shown, with its rows
  for (const s of shown.filter(Boolean)) assert.equal(s.nodes, s.treeNodes);
  // each is real (on its rows alone, with the sample's keys, the answer goes wrong so) and
  // 1-minimal (without any one row that no row left refers to, it does not); none is larger
  // than the smallest by hand: one shipment with its supplier and part, or one supplier
  const check = await sampleDatabase();
  const wrong = async (s) => {
    const rows = await check.rows(s.sql);
    const has = rows.some((r) => JSON.stringify(r) === JSON.stringify(s.row));
    if (s.kind === 'extra') return has;
    const holder = await check.db.query(s.holder, [], { rowMode: 'array' });
    const at = holder.fields.findIndex((f) => f.name === 'city');
    return !has && holder.rows.some((r) => r[at] === s.row[0]);
  };
  for (const s of shown.filter(Boolean)) {
    assert.equal(s.complete, true);
    assert.ok(await check.only(s.relations), s.label);
    assert.equal(await wrong(s), true, `${s.label} on its rows`);
    await check.undo();
    for (const rows of Object.values(s.relations)) {
      for (const row of rows) {
        if (await check.only(s.relations, row)) assert.equal(await wrong(s), false, `${s.label} without ${row}`);
        await check.undo();
      }
    }
  }
  await check.db.close();
  assert.deepEqual(Object.values(shown[0].relations).flat(), [['P1', 'Nut', 'Red', '12.0', 'London'],
    ['S2', 'Jones', '10', 'Paris'], ['S2', 'P1', '300']]);
  // the tables as they were, no copy left, and the database goes on as before
  assert.deepEqual(await tables(), before);
  assert.equal(before.at(-1)[0][0], '0');
  await p.screenshot({ path: path.join(out, 'exercise-search.png'), fullPage: true });

  // on a changed database the page looks for none (r6 fails there too: Ford is no row of the
  // task's on the sample)
  await p.fill('#data-sql', "insert into s values ('S9', 'Ford', 20, 'Rome');");
  const runs = await p.evaluate(() => document.body.dataset.data ?? '');
  await p.click('#data-run');
  await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, runs);
  await runOn(p);
  assert.equal(await p.$$eval('.exercise-search', (x) => x.length), 0);
  assert.deepEqual((await exerciseShown(p)).marks.map((m) => m[1]),
    ['fail', 'fail', 'fail', 'fail', 'fail', 'fail', 'fail']);
  await p.close();
});

// Last (the tests run in order): the editor, the worker, the module and PostgreSQL all ran
// under the server's policy, and nothing the page did was blocked.
test('the page works under its Content-Security-Policy', async () => {
  assert.deepEqual(violations, []);
});
