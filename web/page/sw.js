// The playground's service worker: it keeps every file the page loads, so that the page works
// offline after its first visit, and answers from what it keeps first, so that a visit does
// not wait for the server. It serves the folder it is in and below (the page's, wherever a
// site puts it). The page names what it loaded (its own files, the translator's and PGlite's)
// in a message {keep: [url, ...]} once it is ready; the answer on the message's port says they
// are kept.
//
// A new version is picked up in the background: each time the page has loaded (its message
// {keep}), every file kept is asked for again (with its validator, so that the server sends
// only what changed), and when any of them changed, all of them are kept anew at once (never
// some files of one version with some of another, nor while a page loads its files) and the
// open pages are told {updated: true}: the next visit, or a reload, is the new version's
// (else {updated: false}).
const CACHE = 'relsql-playground';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('message', (event) => {
  const urls = (event.data?.keep ?? []).filter((url) => new URL(url, location.href).origin === location.origin);
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(urls.map(async (url) => {
      if (await cache.match(url)) return;
      try {
        await cache.add(url);
      } catch {
        // a file that is gone is not kept
      }
    }));
    event.ports[0]?.postMessage({ kept: urls.length });
    // the page has loaded all it needs: the files can change now without mixing versions in it
    await refresh();
  })());
});

const validator = (r) => r.headers.get('etag') ?? r.headers.get('last-modified');

// Whether a file kept and the server's answer for it are the same version: by their validators
// where the server gives them, else by their bytes (a server without validators must not look
// like a new version on every visit).
async function same(old, response) {
  if (validator(old) && validator(response)) return validator(old) === validator(response);
  const [a, b] = await Promise.all([old.clone().arrayBuffer(), response.clone().arrayBuffer()]);
  if (a.byteLength !== b.byteLength) return false;
  const x = new Uint8Array(a), y = new Uint8Array(b);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

// Every file kept, asked for again; all of them kept anew when one changed.
async function refresh() {
  const cache = await caches.open(CACHE);
  const kept = await cache.keys();
  // a few at a time: a small static server has room for a few connections at once only
  const fresh = [];
  for (let i = 0; i < kept.length; i += 3) {
    fresh.push(...await Promise.all(kept.slice(i, i + 3).map(async (request) => {
      try {
        const response = await fetch(request.url, { cache: 'no-cache' });
        return response.ok ? [request, response] : null;
      } catch {
        return null;  // offline: what is kept stays
      }
    })));
  }
  let changed = false;
  for (const pair of fresh) {
    if (!pair || changed) continue;
    const old = await cache.match(pair[0]);
    changed = !old || !(await same(old, pair[1]));
  }
  if (changed)
    await Promise.all(fresh.filter(Boolean).map(([request, response]) => cache.put(request, response)));
  for (const client of await self.clients.matchAll()) client.postMessage({ updated: changed });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
    if (kept) return kept;
    // a file asked for the first time is kept too (PGlite loads some of its own while it runs)
    const response = await fetch(request);
    if (response.ok && response.status === 200) {
      const copy = response.clone();
      event.waitUntil(cache.put(request, copy).catch(() => {}));
    }
    return response;
  })());
});
