// The folder's service worker: it keeps one build's files so that the game
// starts offline, and answers from them only what belongs to that build.
// The build fills in its digest and its files (each with the versions its
// addresses carry, its size and SHA-256).  A new build's worker fetches its
// files beside the running one and waits until a page of its build, or the
// player's "Reload", asks it to take over; the old caches go then.
// index.html comes from the network whenever there is one.  Hand-written:
// a precaching library checks a file's integrity only as it downloads it,
// not each copy it answers with, and would be larger than this whole file.
const BUILD = "@BUILD@";
const FILES = @FILES@;
const PREFIX = `game ${self.registration.scope} `;
const CACHE = PREFIX + BUILD;
const BY_NAME = new Map(FILES.map((f) => [f.name, f]));
// Files found damaged in the cache and fetched again, until a page asks.
const repaired = [];

async function tell(message) {
  for (const client of await self.clients.matchAll({ includeUncontrolled: true, type: "window" })) {
    client.postMessage({ build: BUILD, ...message });
  }
}

async function whyBad(file, bytes) {
  if (bytes.length !== file.size) return `${bytes.length} bytes, not ${file.size}`;
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  if (Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") !== file.sha256) return "its digest differs";
  return null;
}

// A file as the build recorded it, or an error.  By the address the page
// asks for (index.html: the folder's), so that what the browser already
// has is not downloaded again; then from the server itself.
async function fetchChecked(file, counted = () => {}) {
  const url = file.v.length ? `${file.name}?v=${file.v[0]}` : file.name;
  let bad;
  for (const [address, cache] of [[file.name === "index.html" ? "./" : url, "default"], [url, "reload"]]) {
    const response = await fetch(address, { cache });
    if (!response.ok) throw new Error(`${file.name}: ${response.status} ${response.statusText}`);
    const reader = response.body.getReader();
    const chunks = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      counted(value.length);
    }
    const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
    bad = await whyBad(file, bytes);
    if (!bad) return new Response(bytes, { headers: response.headers });
  }
  throw new Error(`the server's ${file.name} is not this build's (${bad})`);
}

// An older build's cached copy of a file that did not change.
async function unchanged(file) {
  for (const name of await caches.keys()) {
    if (!name.startsWith(PREFIX) || name === CACHE) continue;
    const hit = await (await caches.open(name)).match(file.name);
    if (!hit) continue;
    const bytes = new Uint8Array(await hit.arrayBuffer());
    if (!(await whyBad(file, bytes))) return new Response(bytes, { headers: hit.headers });
  }
  return null;
}

// Every file at once, counted as it arrives, so that the page can show how far.
async function precache() {
  const cache = await caches.open(CACHE);
  const total = FILES.reduce((n, f) => n + f.size, 0);
  let loaded = 0;
  const counted = (file) => (n) => {
    loaded += n;
    tell({ loaded, total, file: file.name });
  };
  await Promise.all(FILES.map(async (file) => {
    let response = await unchanged(file);
    if (response) counted(file)(file.size);
    else response = await fetchChecked(file, counted(file));
    await cache.put(file.name, response);
  }));
}

self.addEventListener("install", (event) => {
  event.waitUntil(precache().catch(async (e) => {
    await caches.delete(CACHE);
    // Told before the install fails, so the page hears why before it sees the worker go.
    await tell({ failed: String(e.message || e), quota: e?.name === "QuotaExceededError" });
    throw e;
  }));
});

self.addEventListener("message", (event) => {
  if (event.data === "activate") self.skipWaiting();
  if (event.data === "repaired") event.ports[0]?.postMessage(repaired.splice(0));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The cached copy when it is still the build's, else the build's again.
async function answer(file) {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(file.name);
  const bytes = hit && new Uint8Array(await hit.arrayBuffer());
  if (hit && !(await whyBad(file, bytes))) return new Response(bytes, { headers: hit.headers });
  const fresh = await fetchChecked(file);
  await cache.put(file.name, fresh.clone());
  if (hit) repaired.push(file.name);
  return fresh;
}

// The build's file an address names: its name, with no version or one of its own.
function fileOf(url) {
  const file = BY_NAME.get(url.pathname.slice(new URL(self.registration.scope).pathname.length));
  const v = url.searchParams.get("v");
  if (!file || (url.search && !(v && file.v.includes(v) && [...url.searchParams].length === 1))) return null;
  return file;
}

async function navigate(request) {
  try {
    return await fetch(request, { cache: "no-cache" });
  } catch {
    return answer(BY_NAME.get("index.html")).catch(() => Response.error());
  }
}

self.addEventListener("fetch", (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== "GET" || !url.href.startsWith(self.registration.scope)) return;
  if (request.mode === "navigate") return event.respondWith(navigate(request));
  const file = fileOf(url);
  // Another build's, or asked of the server itself: the network answers.
  if (!file || ["no-cache", "reload", "no-store"].includes(request.cache)) return;
  event.respondWith(answer(file));
});
