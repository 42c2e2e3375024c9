// Headless Chromium (Debian's, found on PATH or named by CHROMIUM) driven by playwright-core,
// and the playground's server on a free loopback port.
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { start } from '../server.mjs';

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('chromium not found on PATH (apt-get install chromium, or set CHROMIUM)');
}

// The network here is closed: without these flags Chromium keeps trying to reach its services.
// Playwright gives every launch a fresh profile folder of its own.
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function launch() {
  const args = [...flags];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium's sandbox refuses root
  const server = await start(0);
  const browser = await chromium.launch({ executablePath: findChromium(), args });
  return {
    server,
    browser,
    url: `http://127.0.0.1:${server.address().port}/`,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
