// The engine saves only when asked.  Twice a second the page compares the
// drive's names and sizes (about a millisecond) and asks the engine for
// its changes when they differ; it also asks each time while that costs
// little, less often as the changes grow (packing them takes the
// engine's thread about 10 ms per MB), so that a rewrite of the same size
// is seen too.  A save is written only when the archive's names, sizes
// and CRCs differ from the last one.  A failing save is retried until it
// works, and the page is told both.
import { entries, fingerprint, without } from "./zip.js";

// An archive of no entries: what the drive holds once the game has
// deleted every file it wrote.
const EMPTY = Uint8Array.of(0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0));
// Of the time, at most this share goes to asking for the changes.
const SHARE = 0.05;
const TICK_MS = 500, RETRY_MS = 3000, MS_PER_BYTE = 10 / 1e6;

function treeOf(node, path = "") {
  return (node.nodes || []).map((n) => n.nodes ? treeOf(n, path + n.name + "/") : `${path}${n.name}:${n.size}`).join("\n");
}

// handlers: saved(), failed(error), works() (after a failure).
export function saveLoop(ci, saves, firstPrint, handlers) {
  let lastTree = null, lastPrint = firstPrint, askedAt = -Infinity, cost = 0;
  let busy = null, stopped = false, failing = null, failedAt = 0;
  const allowed = (name) => saves.mayWrite(name);

  // The changes as a save: the files the game may write.
  async function changes() {
    const bytes = await ci.persist(true);
    // Packing takes the engine about 10 ms a MB (its wall time would count
    // a busy machine's waits too).
    cost = (bytes?.length || 0) * MS_PER_BYTE;
    askedAt = performance.now();
    if (bytes === null || bytes.length === 0) return EMPTY;
    const list = entries(bytes);
    return list.every((e) => allowed(e.name)) ? bytes : without(bytes, list, allowed);
  }

  async function save(force) {
    const now = performance.now();
    if (failing && now - failedAt < RETRY_MS && !force) return;
    const tree = treeOf(await ci.fsTree());
    const due = now - askedAt >= Math.max(TICK_MS, cost / SHARE) - 50;
    if (!force && !failing && tree === lastTree && !due) return;
    lastTree = tree;
    const bytes = await changes();
    const print = fingerprint(bytes);
    if (print === lastPrint && !failing) return;
    try {
      await saves.save(bytes);
    } catch (e) {
      failing = e;
      failedAt = performance.now();
      handlers.failed(e);
      return;
    }
    lastPrint = print;
    if (failing) {
      failing = null;
      handlers.works();
    }
    handlers.saved();
  }

  function once(force = false) {
    if (stopped) return busy || Promise.resolve();
    busy = (busy || Promise.resolve()).then(() => save(force)).catch((e) => console.error("saving failed", e));
    return busy;
  }
  let timer = setInterval(() => once(), TICK_MS);
  document.addEventListener("visibilitychange", () => { if (document.hidden) once(true); });
  // A closing tab: the save starts at the first sign, which may be all it gets.
  addEventListener("beforeunload", () => { once(true); });
  addEventListener("pagehide", () => once(true));
  return {
    // A save now: resolves once it is written (or found unchanged).
    now: () => once(true),
    // The last save, then no more: for a take-over and an import.
    stop: async () => {
      clearInterval(timer);
      await once(true);
      stopped = true;
      await busy;
    },
    // Saving again after a stop whose purpose failed (an import).
    resume: () => {
      if (!stopped) return;
      stopped = false;
      timer = setInterval(() => once(), TICK_MS);
    },
    // The drive's changes as they are, for a download while saves fail.
    changes,
  };
}
