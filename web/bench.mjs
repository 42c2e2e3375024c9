// The playground's figures (a benchmark, not a test): the WebAssembly module's translation
// throughput on the benchmark's mixed script as a ratio of the native binary's, measured in
// the same run, and the time from opening the page to a ready database.
//   node web/bench.mjs [MEGABYTES]      (default 5; web/bench.sh builds first)
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { launch } from './test/browser.mjs';
import { cli, loadModule, root } from './test/support.mjs';

const megabytes = Number(process.argv[2] ?? 5);
const data = path.join(root, 'build', 'web-bench');
fs.mkdirSync(data, { recursive: true });
const file = path.join(data, `mixed-${megabytes}.ra`);
if (!fs.existsSync(file)) {
  fs.writeFileSync(file, execFileSync('python3', [path.join(root, 'bench', 'gen.py'), 'mixed',
    String(megabytes)], { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore'] }));
}
const input = fs.readFileSync(file);
const MB = input.length / 1e6;
const REPEAT = 7;

function best(times) {
  return Math.min(...times);
}

// The native binary, whole runs with the script on standard input, output discarded (with
// `args`, "-t postgresql -x" for the page's translation).
function native(args = []) {
  const times = [];
  for (let i = 0; i < REPEAT; i++) {
    const fd = fs.openSync(file, 'r');
    const t = process.hrtime.bigint();
    const r = spawnSync(cli, args, { stdio: [fd, 'ignore', 'ignore'] });
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
    fs.closeSync(fd);
    if (r.status !== 0 && r.status !== 1) throw new Error(`relsql exited with ${r.status}`);
  }
  return best(times);
}

// The module in Node's V8: the input in, the output and the piece table out.
async function wasmNode() {
  const translate = await loadModule();
  const times = [];
  let pieces = 0;
  for (let i = 0; i < REPEAT; i++) {
    const t = performance.now();
    const r = translate(input);
    times.push(performance.now() - t);
    pieces = r.table.length / r.fields;
  }
  return { ms: best(times), pieces };
}

// Times the module's one call on the whole text, classic (as the command line without
// options) and as the page translates (the postgresql target, the extended language, its
// units and, for the first 300 statements, their analyses), in whatever engine runs it (Node
// here, or Chromium through page.evaluate).
async function timeModule({ text, repeat }) {
  const { default: createRelsql } = await import('/wasm/relsql.mjs');
  const { answerer } = await import('/relsql.js');
  const answer = answerer(await createRelsql());
  const bytes = new TextEncoder().encode(text);
  const classic = [];
  const page = [];
  for (let i = 0; i < repeat; i++) {
    let t = performance.now();
    answer(bytes);
    classic.push(performance.now() - t);
    t = performance.now();
    answer(bytes, { postgresql: true, extended: true, treesFor: 300 });
    page.push(performance.now() - t);
  }
  return { classic: Math.min(...classic), page: Math.min(...page) };
}

// The module in Chromium, as the page's worker runs it; the page's time to a ready database;
// and the page's longest pause while a 1 MB script is pasted, translated and shown.
async function inChromium() {
  const env = await launch();
  try {
    const ready = [];
    for (let i = 0; i < 3; i++) {
      const context = await env.browser.newContext();
      const page = await context.newPage();
      await page.goto(env.url);
      await page.waitForSelector('body[data-db=ready]', { timeout: 60000 });
      ready.push(await page.evaluate(() => window.playground.readyMs));
      await context.close();
    }
    const page = await env.browser.newPage();
    await page.goto(env.url);
    await page.waitForSelector('body[data-db=ready]', { timeout: 60000 });
    const ms = await page.evaluate(timeModule, { text: input.toString(), repeat: REPEAT });
    const oneMB = execFileSync('python3', [path.join(root, 'bench', 'gen.py'), 'mixed', '1', '7'],
      { maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
    const pause = await page.evaluate(async (text) => {
      let last = performance.now();
      let longest = 0;
      const beat = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
      }, 5);
      const t = performance.now();
      window.playground.editor.value = text;
      while (window.playground.translation?.script !== text) {
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      clearInterval(beat);
      return { shown: performance.now() - t, longest };
    }, oneMB);
    return { ms, ready, pause };
  } finally {
    await env.close();
  }
}

const nativeMs = native();
const nativePgMs = native(['-t', 'postgresql', '-x']);
const node = await wasmNode();
const chromium = await inChromium();
const line = (what, ms, of = nativeMs) => console.log(`  ${what.padEnd(58)} ${ms.toFixed(0).padStart(5)} ms` +
  `  ${(MB / (ms / 1000)).toFixed(1).padStart(5)} MB/s  ratio ${(of / ms).toFixed(2)}`);
console.log(`mixed script: ${MB.toFixed(1)} MB, ${node.pieces} pieces; best of ${REPEAT} runs;` +
  ' ratio: throughput over the native binary\'s with the same options');
line('native binary (whole run, file to /dev/null)', nativeMs);
line('WebAssembly in Chromium, classic, with the pieces', chromium.ms.classic);
line('WebAssembly in Node, classic, with the pieces', node.ms);
line('native binary -t postgresql -x', nativePgMs, nativePgMs);
line('WebAssembly in Chromium, as the page: -t postgresql -x, units, trees', chromium.ms.page, nativePgMs);
console.log(`page open to ready database: ${chromium.ready.map((x) => (x / 1000).toFixed(2)).join(', ')} s`);
console.log(`1 MB script pasted: shown after ${chromium.pause.shown.toFixed(0)} ms,` +
  ` longest pause of the page ${chromium.pause.longest.toFixed(0)} ms`);
