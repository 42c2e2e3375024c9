// The playground's static server, on the loopback address only. It serves the page from
// web/page, the translator module from build/wasm/web, the npm packages (PGlite, the editor)
// from web/node_modules and the sample database from examples/; nothing comes from elsewhere.
// It answers only requests addressed to itself (Host 127.0.0.1 or localhost with its port), so
// that a page elsewhere cannot reach it through a name that it points at the loopback address;
// it serves only files whose real path lies inside their folder (a symbolic link that leads out
// is not followed); and every answer carries a Content-Security-Policy that lets the page load
// only this server's scripts, styles, workers and WebAssembly. A request whose target it cannot
// read is answered with 400, an error while answering one with 500; it goes on serving.
//   node web/server.mjs [--port N] [--host ADDR]
// N: the port (default 8080; 0 picks a free one). ADDR: the address to listen on (default
// 127.0.0.1, this machine only); on another (0.0.0.0: every one of the machine's), other machines
// reach the page too, and the server answers for any Host, as a static site does.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(web, '..');

// URL prefix -> folder
const mounts = [
  ['/wasm/', path.join(root, 'build', 'wasm', 'web')],
  ['/npm/', path.join(web, 'node_modules')],
  ['/examples/', path.join(root, 'examples')],
  ['/', path.join(web, 'page')],
];

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.gz': 'application/gzip',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ra': 'text/plain; charset=utf-8',
  '.sql': 'text/plain; charset=utf-8',
};

// The page's import map is the one script written inline: the policy allows it by its hash.
function inlineScriptHashes() {
  const html = fs.readFileSync(path.join(web, 'page', 'index.html'), 'utf8');
  const hashes = [];
  for (const m of html.matchAll(/<script type="importmap">([\s\S]*?)<\/script>/g)) {
    hashes.push(`'sha256-${crypto.createHash('sha256').update(m[1]).digest('base64')}'`);
  }
  return hashes;
}

// 'wasm-unsafe-eval' lets the page compile WebAssembly (the translator, PostgreSQL), and
// nothing else that eval would allow. The editor writes its styles into a <style> element of
// the page, which carries the nonce that the page's own answer names (its meta style-nonce).
export function contentSecurityPolicy(nonce = null) {
  return [
    "default-src 'none'",
    `script-src 'self' 'wasm-unsafe-eval' ${inlineScriptHashes().join(' ')}`.trimEnd(),
    nonce ? `style-src 'self' 'nonce-${nonce}'` : "style-src 'self'",
    "worker-src 'self'",
    "connect-src 'self'",
    "img-src 'self' data: blob:",
    "manifest-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
    "frame-ancestors 'none'",
  ].join('; ');
}

// The real path of a folder, or null when it does not exist (yet: build/wasm/web is made by
// the build).
function realFolder(dir) {
  try {
    return fs.realpathSync(dir);
  } catch {
    return null;
  }
}

// Whether `file` exists and, with every symbolic link on its way followed, still lies inside
// `dir`.
function inside(file, dir) {
  const real = realFolder(dir);
  if (real === null) return false;
  let target;
  try {
    target = fs.realpathSync(file);
  } catch {
    return false;
  }
  return target.startsWith(real + path.sep);
}

// The file a request's path names, or null when it is outside every mounted folder.
function resolve(urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  for (const [prefix, dir] of mounts) {
    if (!decoded.startsWith(prefix)) continue;
    const rest = decoded.slice(prefix.length) || 'index.html';
    const file = path.resolve(dir, rest);
    if (!file.startsWith(dir + path.sep)) return null;
    return inside(file, dir) ? file : '';  // '': not found
  }
  return null;
}

// The Host values that name this server: its loopback address or localhost, with its port.
// Listening elsewhere than on the loopback address it is reached by whatever name or address
// others give it: every Host is its own.
function ownHost(host, port, anyHost = false) {
  return anyHost || host === `127.0.0.1:${port}` || host === `localhost:${port}`;
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '::1']);

const page = path.join(web, 'page', 'index.html');
const NONCE = '{{style-nonce}}';

function handle(req, res, policy, anyHost = false) {
  if (!ownHost(req.headers.host, req.socket.localPort, anyHost)) {
    res.writeHead(421, { 'content-type': 'text/plain' });
    res.end('this server answers only for its own address\n');
    return;
  }
  let urlPath;
  try {
    urlPath = new URL(req.url, 'http://localhost').pathname;
  } catch {  // a target that is no URL, such as "http://["
    res.writeHead(400, { 'content-type': 'text/plain' });
    res.end('bad request\n');
    return;
  }
  const file = req.method === 'GET' || req.method === 'HEAD' ? resolve(urlPath) : null;
  fs.stat(file || '', (err, stat) => guarded(res, () => {
    if (!file || err || !stat.isFile()) {
      const found = file !== null;
      if (process.env.PLAYGROUND_LOG) console.error(`${found ? 404 : 400} ${req.method} ${urlPath}`);
      res.writeHead(found ? 404 : 400, { 'content-type': 'text/plain' });
      res.end(found ? 'not found\n' : 'bad request\n');
      return;
    }
    if (file === page) {
      const nonce = crypto.randomBytes(18).toString('base64');
      const body = Buffer.from(fs.readFileSync(file, 'utf8').replaceAll(NONCE, nonce));
      // Its validator tells its version, which its nonce does not change; it is always sent
      // whole (a 304 would pair the kept page's nonce with the new one of its policy).
      res.writeHead(200, {
        'content-type': types['.html'],
        'content-length': body.length,
        'cache-control': 'no-cache',
        etag: `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}"`,
        'x-content-type-options': 'nosniff',
        'content-security-policy': contentSecurityPolicy(nonce),
      });
      return res.end(req.method === 'HEAD' ? undefined : body);
    }
    // Every load asks again (no-cache) but moves a file only when it changed: its validator
    // is its size and time of change.
    const etag = `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}"`;
    const headers = {
      'content-type': types[path.extname(file)] ?? 'application/octet-stream',
      'cache-control': 'no-cache',
      etag,
      'last-modified': stat.mtime.toUTCString(),
      'x-content-type-options': 'nosniff',
      'content-security-policy': policy,
    };
    if (req.headers['if-none-match'] === etag) {
      res.writeHead(304, headers);
      return res.end();
    }
    res.writeHead(200, { ...headers, 'content-length': stat.size });
    if (req.method === 'HEAD') return res.end();
    fs.createReadStream(file).on('error', () => res.destroy()).pipe(res);
  }));
}

// Runs one request's work: an error in it is answered with 500 (or, once the answer has begun,
// ends its connection), and the server goes on serving the others.
function guarded(res, work) {
  try {
    work();
  } catch (e) {
    if (process.env.PLAYGROUND_LOG) console.error(`500: ${e?.stack ?? e}`);
    if (res.headersSent) {
      res.destroy();
    } else {
      res.writeHead(500, { 'content-type': 'text/plain' });
      res.end('internal error\n');
    }
  }
}

// Starts the server on `host` (127.0.0.1 by default); resolves to it once it listens
// (server.address().port).
export function start(port = 8080, host = '127.0.0.1') {
  return new Promise((resolvePromise, reject) => {
    const policy = contentSecurityPolicy();
    const anyHost = !LOOPBACK.has(host);
    const server = http.createServer((req, res) =>
      guarded(res, () => handle(req, res, policy, anyHost)));
    server.once('error', reject);
    server.listen(port, host, () => resolvePromise(server));
  });
}

// The command line's arguments: {port, host}, or {error} with the line that says what is wrong.
export function serverArguments(args) {
  const usage = 'usage: node web/server.mjs [--port N] [--host ADDR]';
  const chosen = { port: 8080, host: '127.0.0.1' };
  for (let i = 0; i < args.length; i++) {
    const [name, inline] = args[i].startsWith('--') && args[i].includes('=')
      ? [args[i].slice(0, args[i].indexOf('=')), args[i].slice(args[i].indexOf('=') + 1)]
      : [args[i], undefined];
    if (name !== '--port' && name !== '--host') return { error: `unknown argument '${args[i]}'; ${usage}` };
    const value = inline ?? args[++i];
    if (value === undefined || value === '') return { error: `${name} needs a value; ${usage}` };
    if (name === '--port') {
      if (!/^[0-9]{1,5}$/.test(value) || Number(value) > 65535) {
        return { error: `--port needs a port number from 0 to 65535, not '${value}'` };
      }
      chosen.port = Number(value);
    } else {
      chosen.host = value;
    }
  }
  return chosen;
}

// A failure to listen, in one line: a port in use says how to choose another.
export function listenError(error, { port, host }) {
  if (error.code === 'EADDRINUSE') {
    return `relsql playground: port ${port} on ${host} is in use; choose another with --port N (--port 0 picks a free one)`;
  }
  if (error.code === 'EACCES') {
    return `relsql playground: port ${port} on ${host} needs privileges this user lacks; choose another with --port N`;
  }
  if (error.code === 'EADDRNOTAVAIL' || error.code === 'ENOTFOUND' || error.code === 'EAI_AGAIN') {
    return `relsql playground: cannot listen on ${host}: it is not an address of this machine; choose another with --host ADDR`;
  }
  return `relsql playground: cannot listen on ${host} port ${port}: ${error.message}`;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const chosen = serverArguments(process.argv.slice(2));
  if (chosen.error) {
    console.error(`relsql playground: ${chosen.error}`);
    process.exit(2);
  }
  let server;
  try {
    server = await start(chosen.port, chosen.host);
  } catch (error) {
    console.error(listenError(error, chosen));
    process.exit(1);
  }
  const { port } = server.address();
  const shown = chosen.host.includes(':') ? `[${chosen.host}]` : chosen.host;
  console.log(`relsql playground: http://${shown}:${port}/`);
}
