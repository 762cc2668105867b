// Makes this build's service worker control the page before the game's
// files are asked for: it downloads them once, with progress, and from
// then on the game starts offline.  Whatever the worker does (it is there
// but not in charge after a hard reload, it fails, its download stalls),
// this settles within seconds, and the page then loads from the network
// as any page.
const STALLED_MS = 8000;
// After a hard reload the worker is active and controls nothing; one that
// has just been activated claims the page a moment later.
const CLAIM_MS = 500;

// A worker's build is in its address.
export const buildOf = (worker) => worker && new URL(worker.scriptURL).searchParams.get("build");

// short() is called when the worker finds too little room for the copy,
// also when that comes after the page has gone on without it.
export async function offlineCopy(build, progress, short = () => {}) {
  const sw = navigator.serviceWorker;
  if (!sw) return "no service worker";
  if (buildOf(sw.controller) === build) return "offline copy";
  let registration;
  try {
    registration = await sw.register(`sw.js?build=${build}`, { updateViaCache: "none" });
  } catch (e) {
    return `no offline copy (${e.message})`;
  }
  return new Promise((resolve) => {
    let stalled, claim, settled = false;
    const done = (how) => {
      settled = true;
      clearTimeout(stalled);
      clearTimeout(claim);
      sw.removeEventListener("controllerchange", check);
      // Still listening for a full storage that a stalled install finds later.
      if (how.startsWith("offline copy")) sw.removeEventListener("message", listen);
      resolve(how);
    };
    const waiting = () => {
      clearTimeout(stalled);
      stalled = setTimeout(() => done("no offline copy yet (its download stalled)"), STALLED_MS);
    };
    function listen(event) {
      if (event.data?.build !== build) return;
      if (event.data.quota) {
        short();
        return done("no offline copy (too little room: quota)");
      }
      if (settled) return;
      if (event.data.failed) return done(`no offline copy (${event.data.failed})`);
      if (!event.data.total) return;
      waiting();
      progress(event.data.loaded, event.data.total, event.data.file);
    }
    function check() {
      if (buildOf(sw.controller) === build) return done("offline copy");
      const worker = [registration.installing, registration.waiting, registration.active].find((w) => buildOf(w) === build);
      if (!worker || worker.state === "redundant") return done("no offline copy (the service worker failed to install)");
      if (worker.state === "activated") {
        claim ??= setTimeout(() => done("offline copy, not used by this load"), CLAIM_MS);
        return;
      }
      // A new build's worker waits for a page of its own build.
      worker.postMessage("activate");
      worker.addEventListener("statechange", check, { once: true });
    }
    sw.addEventListener("message", listen);
    sw.addEventListener("controllerchange", check);
    waiting();
    check();
  });
}

// What the worker found damaged in its copy and fetched again, in words.
export async function repairs() {
  const worker = navigator.serviceWorker?.controller;
  if (!worker) return [];
  const channel = new MessageChannel();
  const names = await new Promise((resolve) => {
    channel.port1.onmessage = (event) => resolve(event.data);
    setTimeout(() => resolve([]), 1000);
    worker.postMessage("repaired", [channel.port2]);
  });
  return names.length ? [`A damaged copy of ${names.join(", ")} in this browser was replaced from the server.`] : [];
}
