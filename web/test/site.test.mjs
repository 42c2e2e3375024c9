// The playground as a static site: built by scripts/playground.sh's step (web/build-site.mjs)
// into a sub-folder, relsql/, of a folder that a plain static server (python3 -m http.server)
// serves, and used in headless Chromium as a student would: a dataset by name and one in the
// link, an exercise link made by the command line over a course's data, a big result, and the
// page offline after its first visit.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { compress } from '../page/dataset.js';
import { launch } from './browser.mjs';
import { cli, root } from './support.mjs';

const out = path.join(root, 'build', 'web-test');
const served = path.join(out, 'site');     // what the static server serves
const site = path.join(served, 'relsql');  // the build, in a sub-folder of it

// A course's data, as a teacher writes it: its own tables, beside the sample's.
const course = `-- the course's tables
create table student (sid int, name text, year int);
create table enrolled (sid int, cno text);
insert into student values (1, 'Ada', 2), (2, 'Ben', 1), (3, 'Cleo', 2), (4, 'Dev', 3);
insert into enrolled values (1, 'DB'), (1, 'OS'), (2, 'DB'), (3, 'AI'), (4, 'DB');
`;

// Starts python3 -m http.server on a free port serving `dir`; resolves to {url, stop()}.
function staticServer(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
      { stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const port = /port (\d+)/.exec(text)?.[1];
      if (port) {
        resolve({
          url: `http://127.0.0.1:${port}/`,
          stop: () => new Promise((done) => { child.once('exit', done); child.kill(); }),
        });
      }
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`python3 -m http.server ended (${code}): ${text}`)));
  });
}

// the course's file where the teacher keeps it (another test writes a course.sql of its own)
const courseFile = path.join(out, 'site-data', 'course.sql');

let env;
let server;
let base;  // the page's address: http://127.0.0.1:PORT/relsql/
before(async () => {
  fs.rmSync(served, { recursive: true, force: true });
  fs.mkdirSync(served, { recursive: true });
  fs.mkdirSync(path.dirname(courseFile), { recursive: true });
  fs.writeFileSync(courseFile, course);
  const built = spawnSync('node', [path.join(root, 'web', 'build-site.mjs'), site, courseFile],
    { encoding: 'utf8' });
  assert.equal(built.status, 0, built.stderr);
  assert.match(built.stdout, /: the playground, \d+ files, [\d.]+ MB; data files: course\.sql\n$/);
  server = await staticServer(served);
  base = `${server.url}relsql/`;
  env = await launch();
});
after(async () => {
  await env?.close();
  await server?.stop();
});

// A page of its own (a context of its own: storage and service worker) at `hash`, once its
// database is ready; it records what the page's policy blocked and what it threw.
async function open(hash, { context = null } = {}) {
  const owned = context ?? await env.browser.newContext({ viewport: { width: 1400, height: 1100 } });
  const p = await owned.newPage();
  p.problems = [];
  p.on('pageerror', (e) => p.problems.push(e.message));
  p.on('console', (m) => {
    if (/Content Security Policy|Refused to/.test(m.text())) p.problems.push(m.text());
  });
  p.done = async () => {
    assert.deepEqual(p.problems, []);
    if (!context) await owned.close();
  };
  await p.goto(`${base}${hash}`);
  await p.waitForSelector('body[data-db]', { timeout: 60000 });
  assert.equal(await p.evaluate(() => document.body.dataset.db), 'ready');
  await p.waitForFunction(() => window.playground.translation !== null &&
    window.playground.translation.script === window.playground.editor.value);
  return p;
}

// Puts a script into the editor, runs every statement and returns the cards' outcomes.
async function run(p, script) {
  await p.evaluate((t) => { window.playground.editor.value = t; }, script);
  await p.waitForFunction((t) => window.playground.translation?.script === t, script);
  const runs = await p.evaluate(() => window.playground.runs);
  await p.click('#run');
  await p.waitForSelector(`body[data-run="done-${runs + 1}"]`);
  return p.$$eval('#results li.card .outcome', (boxes) => boxes.map((b) => ({
    count: b.querySelector('.count')?.textContent ?? null,
    rows: [...b.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent).join(' ')),
    error: b.querySelector('.pg-error')?.textContent ?? null,
  })));
}

const tables = (p) => p.$$eval('#schema .table-name', (n) => n.map((x) => x.textContent));
const SAMPLE = ['j', 'p', 's', 'sp', 'spj'];

test('the build holds the page and what it loads, with relative paths only', () => {
  for (const file of ['index.html', 'app.js', 'sw.js', 'worker.js', 'dataset.js', 'wasm/relsql.mjs',
    'wasm/relsql.wasm', 'wasm/suppliers-datadir.tar.gz', 'examples/suppliers.ra', 'examples/suppliers.sql',
    'npm/@electric-sql/pglite/dist/index.js', 'npm/@electric-sql/pglite/dist/pglite.wasm',
    'npm/@electric-sql/pglite/LICENSE', 'npm/@codemirror/view/dist/index.js', 'course.sql']) {
    assert.ok(fs.existsSync(path.join(site, file)), file);
  }
  assert.equal(fs.readFileSync(path.join(site, 'course.sql'), 'utf8'), course);
  // no extension of PGlite's, no source map, no type declaration
  const all = [];
  (function walk(d) {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      if (e.isDirectory()) walk(path.join(d, e.name));
      else all.push(path.relative(site, path.join(d, e.name)));
    }
  })(site);
  assert.deepEqual(all.filter((f) => /\.(tar\.gz|map|d\.ts|cjs)$/.test(f) && f !== 'wasm/suppliers-datadir.tar.gz'), []);
  // every address the page's own files name is relative: none begins with "/"
  const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  assert.deepEqual([...html.matchAll(/(?:src|href)="([^"]*)"|": "([^"]*)"/g)]
    .map((m) => m[1] ?? m[2]).filter((u) => u.startsWith('/')), []);
  assert.match(html, /<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self' 'wasm-unsafe-eval' 'sha256-[^']+'; style-src 'self' 'unsafe-inline';/);
  assert.doesNotMatch(html, /style-nonce/);
  for (const file of ['app.js', 'db.js', 'worker.js', 'sw.js', 'dataset.js']) {
    const text = fs.readFileSync(path.join(site, file), 'utf8');
    assert.deepEqual([...text.matchAll(/(?:fetch|import|register|URL)\(\s*'(\/[^']*)'/g)].map((m) => m[1]), [], file);
  }
  // a second build empties the folder; a folder that holds something else is left alone
  const again = spawnSync('node', [path.join(root, 'web', 'build-site.mjs'), site], { encoding: 'utf8' });
  assert.equal(again.status, 0, again.stderr);
  assert.ok(!fs.existsSync(path.join(site, 'course.sql')));
  const other = path.join(out, 'not-a-site');
  fs.rmSync(other, { recursive: true, force: true });
  fs.mkdirSync(other);
  fs.writeFileSync(path.join(other, 'notes.txt'), 'mine');
  const refused = spawnSync('node', [path.join(root, 'web', 'build-site.mjs'), other], { encoding: 'utf8' });
  assert.equal(refused.status, 2);
  assert.equal(refused.stderr, `build-site: ${other} is not empty and was not made by this build: choose a new folder\n`);
  assert.deepEqual(fs.readdirSync(other), ['notes.txt']);
  for (const [name, message] of [
    ['.hidden.sql', "a data file's name is letters, digits, '_', '-' and '.', ending in .sql, not beginning with '.'"],
    ['a b.sql', "a data file's name is letters, digits, '_', '-' and '.', ending in .sql, not beginning with '.'"],
    ['notes.txt', "a data file's name is letters, digits, '_', '-' and '.', ending in .sql, not beginning with '.'"],
    ['missing.sql', 'no such file'],
  ]) {
    const file = path.join(other, name);
    if (name !== 'missing.sql') fs.writeFileSync(file, 'select 1;');
    const bad = spawnSync('node', [path.join(root, 'web', 'build-site.mjs'), site, file], { encoding: 'utf8' });
    assert.equal(bad.status, 2, name);
    assert.equal(bad.stderr, `build-site: ${file}: ${message}\n`);
  }
  // and back, with the course's data beside the page
  const rebuilt = spawnSync('node', [path.join(root, 'web', 'build-site.mjs'), site, courseFile],
    { encoding: 'utf8' });
  assert.equal(rebuilt.status, 0, rebuilt.stderr);
});

test('a dataset by name loads the file beside the page; the page says which; a reload keeps it', async () => {
  const p = await open('#data=course.sql');
  assert.equal(await p.textContent('#dataset'), 'Dataset: course.sql (beside this page), on the sample database.');
  assert.deepEqual(await tables(p), ['enrolled', 'j', 'p', 's', 'sp', 'spj', 'student']);
  const outcomes = await run(p, '(name): (student JOIN enrolled WHERE student.sid=enrolled.sid AND cno=\'DB\');');
  assert.deepEqual(outcomes, [{ count: '3 rows', rows: ['Ada', 'Ben', 'Dev'], error: null }]);
  await p.locator('header').screenshot({ path: path.join(out, 'site-dataset.png') });
  // the link keeps the name; the data panel's SQL follows it, compressed in the link
  assert.match(p.url(), /^[^#]*#ra=[^&]*&data=course\.sql$/);
  await p.fill('#data-sql', "insert into student values (5, 'Eve', 1);");
  const runs = await p.evaluate(() => document.body.dataset.data ?? '');
  await p.click('#data-run');
  await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, runs);
  assert.match(p.url(), /&data=course\.sql&dataz=[A-Za-z0-9_-]+$/);
  assert.equal(await p.textContent('#dataset'),
    'Dataset: course.sql (beside this page), on the sample database, then SQL of 1 line, kept in the link.');
  assert.equal(await p.textContent('#data-reset'), 'Reset to course.sql');
  await p.reload();
  await p.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  assert.deepEqual((await run(p, '(name): REST(student) WHERE year=1;'))[0].rows, ['Ben', 'Eve']);
  // reset: back to the file as it comes
  const reset = await p.evaluate(() => document.body.dataset.data ?? '');
  await p.click('#data-reset');
  await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, reset);
  assert.equal(await p.textContent('#data-result'), 'course.sql on the sample database, as it comes.');
  assert.deepEqual((await run(p, '(name): REST(student) WHERE year=1;'))[0].rows, ['Ben']);
  assert.match(p.url(), /&data=course\.sql$/);
  await p.done();
});

test('what is not a data file\'s name is SQL; a name with no file beside the page says so', async () => {
  // data= value -> the data panel's message, the dataset line
  const cases = [
    ['missing.sql', 'The data file missing.sql could not be loaded: it is not beside the page (404)',
      'Dataset: the sample database (suppliers and parts).'],
    // a path, a name with a leading "." or with "%2F" is no file's name: it is run as SQL
    ['../relsql/course.sql', 'Your data could not be rebuilt: ERROR: syntax error at or near ".."',
      'Dataset: the sample database (suppliers and parts).'],
    ['.course.sql', 'Your data could not be rebuilt: ERROR: syntax error at or near "."',
      'Dataset: the sample database (suppliers and parts).'],
    ['relsql%2Fcourse.sql', 'Your data could not be rebuilt: ERROR: syntax error at or near "relsql"',
      'Dataset: the sample database (suppliers and parts).'],
  ];
  for (const [value, message, dataset] of cases) {
    const p = await open(`#data=${encodeURIComponent(value)}`);
    assert.equal(await p.textContent('#data-result'), message, value);
    assert.equal(await p.textContent('#dataset'), dataset, value);
    assert.deepEqual(await tables(p), SAMPLE);
    assert.doesNotMatch(p.url(), /&data/);
    await p.done();
  }
  const bad = await open('#dataz=not*base64');
  assert.equal(await bad.textContent('#data-result'),
    "The link's data could not be read: its part dataz= cannot be read: it is not base64url.");
  await bad.done();
});

test('a dataset in the link: SQL compressed (dataz=) runs as the data panel runs it; a 1000-row table\'s link is under a third of the plain one', async () => {
  const rows = Array.from({ length: 1000 }, (_, i) =>
    `(${i + 1}, 'Student ${i + 1}', ${(i % 4) + 1}, 'student${i + 1}@example.org')`);
  const sql = `create table roster (sid int, name text, year int, mail text);\ninsert into roster values\n  ${rows.join(',\n  ')};`;
  const plain = `#data=${encodeURIComponent(sql)}`;
  const packed = `#dataz=${await compress(sql)}`;
  assert.ok(packed.length * 3 <= plain.length, `${packed.length} of ${plain.length}`);
  const p = await open(packed);
  assert.equal(await p.textContent('#dataset'),
    'Dataset: the sample database (suppliers and parts), then SQL of 1002 lines, kept in the link.');
  assert.deepEqual((await run(p, '(name): REST(roster) WHERE sid=1000 OR sid=7;'))[0].rows, ['Student 7', 'Student 1000']);
  // the page writes the link the same way: the data compressed, after the script
  const [, part] = /(&dataz=[A-Za-z0-9_-]+)$/.exec(p.url());
  assert.ok(part.length < plain.length / 3);
  await p.done();
  // a short one stays readable in the link
  const short = await open(`#data=${encodeURIComponent("create table t (a int); insert into t values (1);")}`);
  assert.match(short.url(), /&data=create%20table%20t%20\(a%20int\)%3B%20insert%20into%20t%20values%20\(1\)%3B$/);
  await short.done();
});

// The command line's exercise link, over the course's data.
const reference = `/* q1 */ /* Names of the students enrolled in DB. */
(name): (student JOIN enrolled WHERE student.sid=enrolled.sid AND cno='DB');
/* q2: no MINUS */ /* Names of the students in no course but DB. */
(name): student MINUS (name): (student JOIN enrolled WHERE student.sid=enrolled.sid AND cno<>'DB');
`;

function exerciseLink(...options) {
  const file = path.join(out, 'course-exercise.ra');
  fs.writeFileSync(file, reference);
  const made = spawnSync(cli, [`--grade=${file}`, `--sample=${courseFile}`, ...options],
    { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  assert.equal(made.stderr, '');
  return made.stdout;
}

async function marks(p) {
  return p.$$eval('#results li.card', (cards) => cards.map((li) => {
    const badge = li.querySelector('.exercise-badge');
    return badge ? `${badge.querySelector('.exercise-label').textContent} ${badge.querySelector('.exercise-result').textContent}` : null;
  }));
}

test('an exercise link made by relsql --grade --sample=FILE --exercise-link=URL: the page checks the answers against that data', async () => {
  for (const [options, dataPart] of [
    [[`--exercise-link=${base}`], /&dataz=[A-Za-z0-9_-]+$/],
    [[`--exercise-link=${base}`, '--exercise-data=course.sql'], /&data=course\.sql$/],
  ]) {
    const link = exerciseLink(...options);
    assert.ok(link.startsWith(`${base}#exercise=`), link);
    assert.match(link.trimEnd(), dataPart);
    assert.equal(link.split('\n').length, 2, 'one line');
    const exercise = JSON.parse(decodeURIComponent(/#exercise=([^&]*)/.exec(link)[1]));
    assert.equal(exercise.database, 'data');
    assert.deepEqual(exercise.tasks.map((t) => [t.label, t.rows]), [
      ['q1', [['Ada'], ['Ben'], ['Dev']]], ['q2', [['Ben'], ['Dev']]]]);
    const p = await open(link.trimEnd().slice(base.length));
    assert.deepEqual(await tables(p), ['enrolled', 'j', 'p', 's', 'sp', 'spj', 'student']);
    assert.equal(await p.textContent('#dataset'), options.length === 1
      ? "Dataset: the sample database (suppliers and parts), then the exercise's data (5 lines) from the link."
      : 'Dataset: course.sql (beside this page), on the sample database.');
    // q1 right, written otherwise; q2 wrong: it leaves out no one enrolled elsewhere
    await run(p, "/* q1 */ (name): (enrolled JOIN student WHERE enrolled.sid=student.sid AND 'DB'=cno);\n" +
      "/* q2 */ (name): (student JOIN enrolled WHERE student.sid=enrolled.sid AND cno='DB');\n");
    assert.deepEqual(await marks(p), ['q1 pass', 'q2 fail']);
    assert.equal(await p.textContent('.exercise-summary'), '1 of 2 passed.');
    assert.deepEqual(await p.$$eval('li.exercise-task .task-facts', (f) => f.map((x) => x.textContent)), [
      "Result: 1 column (name), 3 rows on the exercise's data.",
      "Result: 1 column (name), 2 rows on the exercise's data. Not allowed: MINUS."]);
    assert.equal(await p.$eval('.exercise-data', (n) => n.hidden), true);
    assert.deepEqual(await p.$$eval('.exercise-mark.fail .extra tbody tr', (r) => r.map((x) => x.textContent)), ['Ada']);
    if (options.length === 1) await p.screenshot({ path: path.join(out, 'site-exercise.png'), fullPage: true });
    // the data changed in the panel: said; reset goes back to the exercise's data
    await p.fill('#data-sql', "delete from enrolled where cno <> 'DB';");
    const runs = await p.evaluate(() => document.body.dataset.data ?? '');
    await p.click('#data-run');
    await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, runs);
    await p.click('#run');
    await p.waitForFunction(() => document.querySelector('.exercise-data')?.hidden === false);
    assert.match(await p.textContent('.exercise-data'), /^Your data panel has changed the exercise's data: /);
    const reset = await p.evaluate(() => document.body.dataset.data ?? '');
    assert.equal(await p.textContent('#data-reset'), options.length === 1 ? "Reset to the exercise's data" : 'Reset to course.sql');
    await p.click('#data-reset');
    await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, reset);
    await p.click('#run');
    await p.waitForFunction(() => document.querySelector('.exercise-data')?.hidden === true);
    assert.deepEqual(await marks(p), ['q1 pass', 'q2 fail']);
    await p.done();
  }
  // an exercise on data that the link does not carry cannot be checked
  const link = exerciseLink('--exercise-link').trimEnd();
  assert.ok(link.startsWith('#exercise='));
  const p = await open(link.replace(/&dataz=.*$/, ''));
  assert.equal(await p.textContent('.exercise-error'),
    "The link's exercise could not be read: its rows are on data that the link does not carry.");
  await p.done();
});

test('a big result: the first 200 rows and the count, more on demand, sorting over all rows', async (t) => {
  const p = await open('');
  await p.fill('#data-sql', 'create table big as select n, md5(n::text) as h, n % 7 as k from generate_series(1, 10080) as n;');
  const runs = await p.evaluate(() => document.body.dataset.data ?? '');
  await p.click('#data-run');
  await p.waitForFunction((r) => (document.body.dataset.data ?? '') !== r, runs);
  const script = '(n, h, k): big;';
  await p.evaluate((s) => { window.playground.editor.value = s; }, script);
  await p.waitForFunction((s) => window.playground.translation?.script === s, script);
  // from the rows' arrival (the query answered) to their card drawn and the next frame
  const ms = await p.evaluate(async () => {
    const db = window.playground.db;
    const query = db.query.bind(db);
    let arrived = 0;
    db.query = async (sql) => { const r = await query(sql); arrived = performance.now(); return r; };
    document.querySelector('#run').click();
    while (document.body.dataset.run !== `done-${window.playground.runs}` || !arrived) {
      await new Promise((r) => setTimeout(r, 1));
    }
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    db.query = query;
    return performance.now() - arrived;
  });
  t.diagnostic(`10080 rows shown ${ms.toFixed(0)} ms after they arrived`);
  const box = '#results li.card .outcome';
  const shownRows = () => p.$$eval(`${box} tbody tr`, (r) => r.map((tr) => tr.firstChild.textContent));
  assert.equal(await p.textContent(`${box} .count`), '10080 rows, the first 200 shown');
  let rows = await shownRows();
  assert.equal(rows.length, 200);
  assert.deepEqual([rows[0], rows[1], rows[199]], ['1', '2', '200']);
  assert.equal(await p.textContent(`${box} button.more-rows`), 'Show 200 more');
  await p.locator('#results li.card').first().screenshot({ path: path.join(out, 'site-big-result.png') });
  await p.click(`${box} button.more-rows`);
  assert.equal(await p.textContent(`${box} .count`), '10080 rows, the first 400 shown');
  assert.equal(await p.textContent(`${box} button.more-rows`), 'Show 400 more');
  rows = await shownRows();
  assert.deepEqual([rows.length, rows[399]], [400, '400']);
  // sorting orders all rows, not the ones drawn: the largest n first, then the largest k's
  await p.click(`${box} th:nth-child(1) button`);
  await p.click(`${box} th:nth-child(1) button`);
  rows = await shownRows();
  assert.deepEqual([rows.length, rows[0], rows[399]], [400, '10080', '9681']);
  await p.click(`${box} th:nth-child(3) button`);
  const firstK = await p.$$eval(`${box} tbody tr td:nth-child(3)`, (c) => [...new Set(c.map((x) => x.textContent))]);
  assert.deepEqual(firstK, ['0']);  // the 1440 rows with k=0 come first, by n after
  assert.deepEqual((await shownRows()).slice(0, 3), ['7', '14', '21']);
  // until every row is drawn
  for (let i = 0; i < 5; i++) await p.click(`${box} button.more-rows`);
  assert.equal(await p.textContent(`${box} .count`), '10080 rows');
  assert.equal((await shownRows()).length, 10080);
  assert.equal(await p.$eval(`${box} button.more-rows`, (b) => b.hidden), true);
  await p.done();
});

test('offline after the first visit: the service worker serves the site from its folder', async () => {
  const own = await staticServer(served);
  const url = `${own.url}relsql/`;
  const context = await env.browser.newContext();
  const first = await context.newPage();
  await first.goto(`${url}#data=course.sql`);
  await first.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  await first.waitForSelector('body[data-offline=ready]', { timeout: 60000 });
  await first.waitForSelector('body[data-updated]', { timeout: 60000 });
  assert.equal(await first.evaluate(() => document.body.dataset.updated), 'no');
  assert.equal(await first.evaluate(() => navigator.serviceWorker.controller?.scriptURL ??
    navigator.serviceWorker.getRegistration().then((r) => r.active.scriptURL)), `${url}sw.js`);
  assert.equal(await first.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.scope)), url);
  await first.close();
  await own.stop();
  const again = await context.newPage();
  const problems = [];
  again.on('pageerror', (e) => problems.push(e.message));
  await again.goto(`${url}#ra=${encodeURIComponent('(name): REST(student) WHERE year=2;')}&data=course.sql`);
  await again.waitForSelector('body[data-db]', { timeout: 60000 });
  assert.equal(await again.evaluate(() => document.body.dataset.db), 'ready');
  assert.equal(await again.textContent('#dataset'), 'Dataset: course.sql (beside this page), on the sample database.');
  await again.waitForFunction(() => window.playground.translation !== null);
  const runs = await again.evaluate(() => window.playground.runs);
  await again.click('#run');
  await again.waitForSelector(`body[data-run="done-${runs + 1}"]`);
  assert.deepEqual(await again.$$eval('#results .outcome tbody tr', (r) => r.map((x) => x.textContent)), ['Ada', 'Cleo']);
  assert.deepEqual(problems, []);
  await context.close();
});
