// Takes the README's picture of the playground: a short script of a division, a set
// operation, a join and a syntax error, run on the sample database, with the division's tree
// open and its divisor's rows shown.
//   node web/screenshot.mjs [FILE]      (default web/screenshot.png; build first)
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from './test/browser.mjs';

const file = process.argv[2] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), 'screenshot.png');
const script = `/* suppliers who supply every red part */
(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE color='Red';

/* cities of suppliers or of parts, not of both */
((city): s UNION (city): p) MINUS ((city): s INTERSECT (city): p);

/* large shipments with their suppliers' names */
(sname, pno, qty): s JOIN sp WHERE s.sno=sp.sno AND qty>300;

s UNION;
`;

const env = await launch();
try {
  const page = await env.browser.newPage({ viewport: { width: 1200, height: 1000 } });
  await page.goto(`${env.url}#ra=${encodeURIComponent(script)}`);
  await page.waitForSelector('body[data-db=ready]', { timeout: 60000 });
  await page.waitForFunction((t) => window.playground.translation?.script === t, script);
  await page.click('#run');
  await page.waitForSelector('body[data-run^=done]');
  await page.click('#results li.card:nth-child(1) button.tree-button');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.waitForSelector('body[data-node^=done]');
  await page.evaluate(() => document.activeElement?.blur());
  await page.screenshot({ path: file });
  console.log(file);
} finally {
  await env.close();
}
