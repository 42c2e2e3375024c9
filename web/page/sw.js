// The playground's service worker: every file the page loads comes from the server while it
// answers (so a change shows at once) and is kept, so that the page works offline after its
// first visit; it serves the folder it is in and below (the page's, wherever a site puts it). The page names what it loaded (its own files, the translator's and PGlite's) in
// a message {keep: [url, ...]} once it is ready; the answer on the message's port says they
// are kept.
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
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    let response;
    try {
      // asked again every time (a static host may say nothing of how long a file stays fresh)
      response = await fetch(request, { cache: 'no-cache' });
    } catch (error) {
      const kept = await cache.match(request);
      if (kept) return kept;
      throw error;
    }
    // a file is written again only when it changed (its validator says so), after it is
    // answered
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil((async () => {
        const kept = await cache.match(request);
        const validator = (r) => r.headers.get('etag') ?? r.headers.get('last-modified');
        const now = validator(copy);
        if (!kept || !now || validator(kept) !== now) await cache.put(request, copy);
      })());
    }
    return response;
  })());
});
