// The playground's start (a benchmark, not a test): the median of 10 cold loads (a new browser
// profile each: nothing cached, no service worker) and of 10 warm ones (reloads after a first
// visit: the service worker and the browser's cache answer), from opening the page to the first
// statement's rows, Run pressed as soon as the database is ready, with the parts: the page's
// own scripts, PGlite's files and the data directory fetched, PGlite compiled, the database
// started, and the first query (from the database ready to the rows shown).
//   node web/timing.mjs [LOADS]      (default 10; web/build-wasm.sh builds first)
import { launch } from './test/browser.mjs';

const loads = Number(process.argv[2] ?? 10);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// In the page, before its scripts: Run is pressed the moment the database is ready.
function pressRunWhenReady() {
  new MutationObserver((_, observer) => {
    if (document.body?.dataset.db !== 'ready') return;
    observer.disconnect();
    document.getElementById('run').click();
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-db'] });
}

async function load(page, url, reload) {
  if (reload) await page.reload();
  else await page.goto(url);
  await page.waitForFunction(() => window.playground?.firstRowsMs != null, null, { timeout: 60000 });
  return page.evaluate(() => {
    const s = window.playground;
    return { page: s.timing.begin, assets: s.timing.assets, compile: s.timing.compile,
      start: s.timing.start, ready: s.readyMs, firstQuery: s.firstRowsMs - s.readyMs,
      rows: s.firstRowsMs };
  });
}

const env = await launch();
const figures = { cold: [], warm: [] };
try {
  for (let i = 0; i < loads; i++) {
    const context = await env.browser.newContext();
    await context.addInitScript(pressRunWhenReady);
    figures.cold.push(await load(await context.newPage(), env.url, false));
    await context.close();
  }
  const context = await env.browser.newContext();
  await context.addInitScript(pressRunWhenReady);
  const page = await context.newPage();
  await load(page, env.url, false);
  await page.waitForFunction(() => document.body.dataset.offline === 'ready', null, { timeout: 60000 });
  for (let i = 0; i < loads; i++) figures.warm.push(await load(page, env.url, true));
  await context.close();
} finally {
  await env.close();
}

const parts = [['page', 'page scripts'], ['assets', 'files fetched'], ['compile', 'PGlite compiled'],
  ['start', 'database started'], ['ready', 'database ready'], ['firstQuery', 'first query'],
  ['rows', 'first rows shown']];
console.log(`the page's start, median of ${loads} loads, ms (the parts from page scripts to database ` +
  'started follow one another; database ready and first rows shown count from opening the page)');
console.log(`  ${''.padEnd(20)} ${'cold'.padStart(6)} ${'warm'.padStart(6)}`);
for (const [key, name] of parts) {
  const cell = (kind) => median(figures[kind].map((f) => f[key])).toFixed(0).padStart(6);
  console.log(`  ${name.padEnd(20)} ${cell('cold')} ${cell('warm')}`);
}
