// game.jsdos, fetched by the page itself (the engine never keeps a copy of
// its own) and checked against the digest the build wrote into the page.
// A damaged copy in the service worker's cache is dropped and fetched again.
import { entries } from "./zip.js";
import { said } from "./words.js";

async function sha256(bytes) {
  if (!crypto.subtle) return null;
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

async function fetchCounting(url, cacheMode, progress) {
  const response = await fetch(url, { cache: cacheMode });
  if (!response.ok) throw said(`the server answered ${response.status} for the game's files`);
  const reader = response.body.getReader();
  const chunks = [];
  let got = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    got += value.length;
    progress(got);
  }
  return new Uint8Array(await new Blob(chunks).arrayBuffer());
}

async function whyBad(bytes, want) {
  if (bytes.length !== want.size) return `${bytes.length} bytes, not ${want.size}`;
  const got = await sha256(bytes);
  if (got !== null && got !== want.sha256) return "its digest differs";
  try {
    entries(bytes);
  } catch (e) {
    return e.message;
  }
  return null;
}

// Copies of bundles that pages before this one let the engine keep.
async function dropEngineCopies(notes) {
  try {
    const root = await navigator.storage.getDirectory();
    const engine = await root.getDirectoryHandle("jsdos");
    const caches = await engine.getDirectoryHandle("caches");
    let damaged = 0;
    try {
      for await (const handle of (await caches.getDirectoryHandle("bundles")).values()) {
        if (handle.kind === "file" && (await handle.getFile()).size < 22) damaged++;
      }
    } catch {
      // no bundles folder
    }
    await engine.removeEntry("caches", { recursive: true });
    if (damaged) notes.push(`A damaged copy of the game that the browser kept was removed (${damaged} file${damaged > 1 ? "s" : ""}).`);
  } catch {
    // none there
  }
}

export async function downloadBundle(want, progress) {
  const notes = [];
  await dropEngineCopies(notes);
  let bytes = await fetchCounting(want.url, "default", progress);
  let bad = await whyBad(bytes, want);
  if (bad) {
    // From the service worker's cache or the browser's: drop it, ask the server.
    for (const name of await caches.keys()) await (await caches.open(name)).delete(want.url, { ignoreSearch: true });
    bytes = await fetchCounting(want.url, "reload", progress);
    const still = await whyBad(bytes, want);
    if (still) throw said(`the server's ${want.url.split("?")[0]} does not match this page (${still})`);
    notes.push(`A damaged copy of the game's files in this browser (${bad}) was replaced from the server.`);
  }
  return { bytes, notes };
}
