// The playground's static server, on the loopback address only. It serves the page from
// web/page, the translator module from build/wasm/web, the npm packages (PGlite, the editor)
// from web/node_modules and the sample database from examples/; nothing comes from elsewhere.
//   node web/server.mjs [PORT]     (default 8080; 0 picks a free one)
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
    return file.startsWith(dir + path.sep) ? file : null;
  }
  return null;
}

function handle(req, res) {
  const urlPath = new URL(req.url, 'http://localhost').pathname;
  const file = req.method === 'GET' || req.method === 'HEAD' ? resolve(urlPath) : null;
  fs.stat(file ?? '', (err, stat) => {
    if (!file || err || !stat.isFile()) {
      if (process.env.PLAYGROUND_LOG) console.error(`${file ? 404 : 400} ${req.method} ${urlPath}`);
      res.writeHead(file ? 404 : 400, { 'content-type': 'text/plain' });
      res.end(file ? 'not found\n' : 'bad request\n');
      return;
    }
    res.writeHead(200, {
      'content-type': types[path.extname(file)] ?? 'application/octet-stream',
      'content-length': stat.size,
      'cache-control': 'no-cache',
      'x-content-type-options': 'nosniff',
    });
    if (req.method === 'HEAD') return res.end();
    fs.createReadStream(file).pipe(res);
  });
}

// Starts the server on 127.0.0.1; resolves to it once it listens (server.address().port).
export function start(port = 8080) {
  return new Promise((resolvePromise, reject) => {
    const server = http.createServer(handle);
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolvePromise(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const port = process.argv[2] === undefined ? 8080 : Number(process.argv[2]);
  const server = await start(port);
  console.log(`relsql playground: http://127.0.0.1:${server.address().port}/`);
}
