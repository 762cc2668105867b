// The folder's service worker: it keeps the build's files so that the game
// starts offline.  The build fills in its digest and its files; a new build
// gets a cache of its own and the old ones are removed.  index.html comes
// from the network whenever there is one.
const BUILD = "@BUILD@";
const FILES = @FILES@;
const PREFIX = `game ${self.registration.scope} `;
const CACHE = PREFIX + BUILD;

async function tell(message) {
  for (const client of await self.clients.matchAll({ includeUncontrolled: true, type: "window" })) {
    client.postMessage({ build: BUILD, ...message });
  }
}

// Every file at once, counted as it arrives, so that the page can show how far.
async function precache() {
  const cache = await caches.open(CACHE);
  const total = FILES.reduce((n, f) => n + f.size, 0);
  let loaded = 0;
  await Promise.all(FILES.map(async (file) => {
    const response = await fetch(file.name, { cache: "no-cache" });
    if (!response.ok) throw new Error(`${file.name}: ${response.status}`);
    const reader = response.body.getReader();
    const chunks = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      loaded += value.length;
      tell({ loaded, total, file: file.name });
    }
    const body = new Blob(chunks);
    if (body.size !== file.size) throw new Error(`${file.name}: ${body.size} bytes, expected ${file.size}`);
    await cache.put(file.name, new Response(body, { headers: response.headers }));
  }));
}

self.addEventListener("install", (event) => {
  event.waitUntil(precache().then(() => self.skipWaiting()).catch(async (e) => {
    await caches.delete(CACHE);
    tell({ failed: String(e.message || e) });
    throw e;
  }));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

async function answer(request) {
  const cache = await caches.open(CACHE);
  if (request.mode === "navigate") {
    try {
      return await fetch(request, { cache: "no-cache" });
    } catch {
      return (await cache.match("index.html")) || Response.error();
    }
  }
  // The cache is this build's own: the version in an address adds nothing.
  return (await cache.match(request, { ignoreSearch: true })) || fetch(request);
}

self.addEventListener("fetch", (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || !url.href.startsWith(self.registration.scope)) return;
  event.respondWith(answer(event.request));
});
