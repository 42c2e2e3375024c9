// The playground's typing figures (a benchmark, not a test): the time from a key pressed in the
// editor to its new SQL shown, in its card and in the whole SQL script (each with the next frame
// laid out), in the example script and in a 1 MB script, and the page's longest task meanwhile.
//   node web/keystroke.mjs [KEYSTROKES]      (default 20; web/build-wasm.sh builds first)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { launch } from './test/browser.mjs';
import { root } from './test/support.mjs';

const strokes = Number(process.argv[2] ?? 20);
const example = fs.readFileSync(path.join(root, 'examples', 'suppliers.ra'), 'utf8');
const oneMB = execFileSync('python3', [path.join(root, 'bench', 'gen.py'), 'mixed', '1', '7'],
  { maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'ignore'] }).toString();

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// In the page: a key pressed at `at` (a space, then Backspace, in turns) is timed from its
// keydown to the frame after its translation is shown.
function install() {
  const state = window.playground;
  window.keystroke = { down: 0, longest: 0 };
  document.addEventListener('keydown', () => { window.keystroke.down = performance.now(); }, true);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.keystroke.longest = Math.max(window.keystroke.longest, e.duration);
  }).observe({ type: 'longtask' });
  // [the cards shown, the whole SQL script shown], each with the next frame
  window.keystrokeShown = async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
    const whole = () => state.translation?.script === state.editor.value && !state.waiting;
    while (state.cards?.script !== state.editor.value) await tick();
    const together = whole();  // a short script's cards and SQL come at once
    await frame();
    const cards = performance.now() - window.keystroke.down;
    if (together) return [cards, cards];
    while (!whole()) await tick();
    await frame();
    return [cards, performance.now() - window.keystroke.down];
  };
}

async function measure(page, script, at) {
  await page.evaluate((t) => { window.playground.editor.value = t; }, script);
  await page.waitForFunction((t) => window.playground.translation?.script === t && !window.playground.waiting,
    script, { timeout: 60000 });
  await page.evaluate((offset) => {
    const view = window.playground.editor.view;
    view.focus();
    view.dispatch({ selection: { anchor: offset }, scrollIntoView: true });
    window.keystroke.longest = 0;
  }, at);
  const cards = [];
  const whole = [];
  for (let i = 0; i < strokes; i++) {
    await page.keyboard.press(i % 2 ? 'Backspace' : 'Space');
    const [c, w] = await page.evaluate(() => window.keystrokeShown());
    cards.push(c);
    whole.push(w);
  }
  const longest = await page.evaluate(() => window.keystroke.longest);
  return { cards: median(cards), whole: median(whole), max: Math.max(...whole), longest };
}

const env = await launch();
try {
  const page = await env.browser.newPage({ viewport: { width: 1400, height: 1100 } });
  await page.goto(env.url);
  await page.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  await page.evaluate(install);
  // in the example, inside its first statement's condition; in the 1 MB script, in its first
  // statement (every statement after it moves)
  const inExample = example.indexOf("city='London'");
  const figures = [
    ['example script', example, inExample],
    ['1 MB script', oneMB, oneMB.indexOf(';')],
  ];
  console.log(`a key typed to its new SQL shown, in its card and in the whole SQL script: median of ${strokes}` +
    ' (space and Backspace in turns)');
  for (const [name, script, at] of figures) {
    const r = await measure(page, script, at);
    console.log(`  ${name.padEnd(16)} card ${r.cards.toFixed(0).padStart(4)} ms, whole script ` +
      `${r.whole.toFixed(0).padStart(4)} ms (slowest ${r.max.toFixed(0)} ms), longest task ` +
      (r.longest ? `${r.longest.toFixed(0)} ms` : 'none over 50 ms (the browser tells no shorter)'));
  }
} finally {
  await env.close();
}
