// The playground's server: it answers only for its own address, serves only files inside its
// folders, and sends a policy that allows only its own scripts, styles, workers and
// WebAssembly.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { serverArguments, start } from '../server.mjs';
import { root } from './support.mjs';

let server;
let port;
before(async () => {
  server = await start(0);
  port = server.address().port;
});
after(async () => {
  await new Promise((resolve) => server.close(resolve));
});

// GET of `urlPath` with the Host header given (the server's own by default; none for null).
function get(urlPath, host = `127.0.0.1:${port}`, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: urlPath,
      headers: host === null ? headers : { host, ...headers }, setHost: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers,
        body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('only requests addressed to the server itself are answered', async () => {
  // host -> status
  const cases = [
    [`127.0.0.1:${port}`, 200],
    [`localhost:${port}`, 200],
    [`attacker.example:${port}`, 421],  // a name rebound to the loopback address
    ['attacker.example', 421],
    ['127.0.0.1', 421],
    [`127.0.0.1:${port + 1}`, 421],
    [`localhost.:${port}`, 421],
    [`127.0.0.1:${port}.evil`, 421],
    ['', 421],
    // HTTP/1.1 without a Host: Node 20 answers 400 itself, Node 18 leaves it to the server
    [null, [400, 421]],
  ];
  for (const [host, status] of cases) {
    const r = await get('/index.html', host);
    if (Array.isArray(status)) assert.ok(status.includes(r.status), `${JSON.stringify(host)}: ${r.status}`);
    else assert.equal(r.status, status, JSON.stringify(host));
    if (status !== 200) assert.doesNotMatch(r.body, /relsql playground/);
  }
});

test('the policy allows the server\'s own scripts, workers and WebAssembly only', async () => {
  const policyOf = (r) => Object.fromEntries(r.headers['content-security-policy'].split('; ')
    .map((d) => { const [name, ...values] = d.split(' '); return [name, values]; }));
  const r = await get('/');
  assert.equal(r.status, 200);
  const policy = policyOf(r);
  assert.deepEqual(policy['default-src'], ["'none'"]);
  assert.deepEqual(policy['script-src'].slice(0, 2), ["'self'", "'wasm-unsafe-eval'"]);
  // the inline import map, by its hash; nothing else inline, no eval
  assert.equal(policy['script-src'].length, 3);
  assert.match(policy['script-src'][2], /^'sha256-[A-Za-z0-9+/]+=*'$/);
  // the editor's <style> element: by the nonce that the page names, a new one every answer
  const nonce = /<meta name="style-nonce" content="([A-Za-z0-9+/=]{24})">/.exec(r.body)?.[1];
  assert.ok(nonce, 'the page names its nonce');
  assert.deepEqual(policy['style-src'], ["'self'", `'nonce-${nonce}'`]);
  assert.notEqual(policyOf(await get('/'))['style-src'][1], `'nonce-${nonce}'`);
  assert.deepEqual(policyOf(await get('/app.js'))['style-src'], ["'self'"]);
  assert.deepEqual(policy['worker-src'], ["'self'"]);
  assert.deepEqual(policy['connect-src'], ["'self'"]);
  assert.deepEqual(policy['frame-ancestors'], ["'none'"]);
  for (const values of Object.values(policy)) {
    assert.ok(!values.includes("'unsafe-inline'") && !values.includes("'unsafe-eval'") &&
      !values.includes('*'), JSON.stringify(values));
  }
});

test('files outside the folders are not served, through ".." or a symbolic link', async () => {
  const dir = path.join(root, 'examples');
  const link = path.join(dir, 'outside-link.sql');
  const inner = path.join(dir, 'inside-link.ra');
  fs.rmSync(link, { force: true });
  fs.rmSync(inner, { force: true });
  fs.symlinkSync(path.join(root, 'README.md'), link);
  fs.symlinkSync(path.join(dir, 'suppliers.ra'), inner);
  try {
    assert.equal((await get('/examples/outside-link.sql')).status, 404);
    // a link that stays inside its folder is served
    const ok = await get('/examples/inside-link.ra');
    assert.equal(ok.status, 200);
    assert.equal(ok.body, fs.readFileSync(path.join(dir, 'suppliers.ra'), 'utf8'));
    for (const p of ['/examples/../README.md', '/examples/%2e%2e/README.md',
      '/%2e%2e/server.mjs', '/npm/..%2f..%2fREADME.md']) {
      const r = await get(p);
      assert.ok(r.status === 400 || r.status === 404, `${p}: ${r.status}`);
      assert.doesNotMatch(r.body, /relsql/);
    }
  } finally {
    fs.rmSync(link, { force: true });
    fs.rmSync(inner, { force: true });
  }
});

test('a file that did not change is not sent again: its validator answers 304', async () => {
  const first = await get('/app.js');
  assert.equal(first.status, 200);
  assert.equal(first.headers['cache-control'], 'no-cache');
  assert.match(first.headers.etag, /^"[0-9a-z]+-[0-9a-z]+"$/);
  const again = await get('/app.js', undefined, { 'if-none-match': first.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body, '');
  assert.ok(again.headers['content-security-policy']);
  const stale = await get('/app.js', undefined, { 'if-none-match': '"0-0"' });
  assert.equal(stale.status, 200);
  assert.equal(stale.body, first.body);
});

// The bytes of one raw request on a connection of its own, and the status line of the answer.
function raw(request) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(request));
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', reject);
    socket.on('close', () => resolve(Buffer.concat(chunks).toString().split('\r\n')[0]));
  });
}

test('a request that cannot be read is answered with 400, an error in one with 500, and the server goes on', async () => {
  const host = `Host: 127.0.0.1:${port}\r\n`;
  // request line -> status line
  const cases = [
    [`GET http://[ HTTP/1.1\r\n${host}Connection: close\r\n\r\n`, 'HTTP/1.1 400 Bad Request'],
    [`GET http://[::1 HTTP/1.1\r\n${host}Connection: close\r\n\r\n`, 'HTTP/1.1 400 Bad Request'],
    [`GET //[/x HTTP/1.1\r\n${host}Connection: close\r\n\r\n`, 'HTTP/1.1 400 Bad Request'],
    [`GET /app.js HTTP/1.1\r\n${host}Connection: close\r\n\r\n`, 'HTTP/1.1 200 OK'],
  ];
  for (const [request, status] of cases) assert.equal(await raw(request), status, request);
  // An error while the page is read: 500 for that request, the next one is served.
  const readFileSync = fs.readFileSync;
  fs.readFileSync = () => { throw new Error('the disk went away'); };
  try {
    const failed = await get('/');
    assert.equal(failed.status, 500);
    assert.equal(failed.body, 'internal error\n');
  } finally {
    fs.readFileSync = readFileSync;
  }
  const r = await get('/');
  assert.equal(r.status, 200);
  assert.match(r.body, /relsql playground/);
});

test('the command line: --port and --host, or one line that says what is wrong', () => {
  // arguments -> what the server takes
  const usage = 'usage: node web/server.mjs [--port N] [--host ADDR]';
  const cases = [
    [[], { port: 8080, host: '127.0.0.1' }],
    [['--port', '9000'], { port: 9000, host: '127.0.0.1' }],
    [['--port=0', '--host=0.0.0.0'], { port: 0, host: '0.0.0.0' }],
    [['--host', '::1', '--port', '65535'], { port: 65535, host: '::1' }],
    [['--port', '65536'], { error: "--port needs a port number from 0 to 65535, not '65536'" }],
    [['--port=-1'], { error: "--port needs a port number from 0 to 65535, not '-1'" }],
    [['--port', '80x'], { error: "--port needs a port number from 0 to 65535, not '80x'" }],
    [['--port'], { error: `--port needs a value; ${usage}` }],
    [['--host='], { error: `--host needs a value; ${usage}` }],
    [['8080'], { error: `unknown argument '8080'; ${usage}` }],
    [['--prot', '1'], { error: `unknown argument '--prot'; ${usage}` }],
  ];
  for (const [args, expected] of cases) assert.deepEqual(serverArguments(args), expected, args.join(' '));
});

// Runs the server's command line; resolves to {status, stdout, stderr} once it ends.
function serve(args) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [path.join(root, 'web', 'server.mjs'), ...args]);
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (c) => { stdout += c; });
    child.stderr.on('data', (c) => { stderr += c; });
    child.on('exit', (status) => resolve({ status, stdout, stderr }));
  });
}

test('a port in use, or an address that is not this machine\'s, is one line and status 1', async () => {
  assert.deepEqual(await serve(['--port', String(port)]), { status: 1, stdout: '',
    stderr: `relsql playground: port ${port} on 127.0.0.1 is in use; choose another with --port N (--port 0 picks a free one)\n` });
  assert.deepEqual(await serve(['--port', '0', '--host', '192.0.2.1']), { status: 1, stdout: '',
    stderr: 'relsql playground: cannot listen on 192.0.2.1: it is not an address of this machine; choose another with --host ADDR\n' });
  assert.deepEqual(await serve(['--port', 'x']), { status: 2, stdout: '',
    stderr: "relsql playground: --port needs a port number from 0 to 65535, not 'x'\n" });
});

test('on an address other than the loopback one the server answers for any Host', async () => {
  // 127.0.0.2 stands for a machine's network address here: nothing outside reaches it
  const other = await start(0, '127.0.0.2');
  const otherPort = other.address().port;
  try {
    for (const host of [`127.0.0.2:${otherPort}`, 'lab-42.example.edu:8080', `192.0.2.7:${otherPort}`]) {
      const r = await new Promise((resolve, reject) => {
        http.get({ host: '127.0.0.2', port: otherPort, path: '/', headers: { host }, setHost: false }, (res) => {
          res.resume();
          res.on('end', () => resolve(res.statusCode));
        }).on('error', reject);
      });
      assert.equal(r, 200, host);
    }
  } finally {
    await new Promise((resolve) => other.close(resolve));
  }
});
