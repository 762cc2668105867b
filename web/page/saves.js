// The player's saves: what the game wrote on its drive, as the engine's
// changes archive, in the origin's private file storage.  One folder per
// game and web folder holds current.zip and previous.zip, the last good
// save before it; a save that does not read back is moved aside under a
// name of its own and never written over.  An entry of the wrong kind
// where a save or its folder belongs (a folder for a file, a file for a
// folder) is moved aside, or removed when it cannot be, and said.
import { check, entries, without } from "./zip.js";
import { said } from "./words.js";

const ROOT = "game-saves";
const CURRENT = "current.zip", PREVIOUS = "previous.zip", NEXT = "next.zip";
// Saves kept aside by an import, which the Saves menu can bring back.
const REPLACED = /^replaced-.*\.zip$/;
// A DOS name: eight characters, a dot and three, of those DOS allows.
const DOS_NAME = /^[A-Za-z0-9_!#$%&'()@^`{}~-]{1,8}(\.[A-Za-z0-9_!#$%&'()@^`{}~-]{1,3})?$/;

// The folder's name: the game and the page's folder, so that two builds
// in two folders of one origin keep their own saves.
export function savesKey(game, folder, name) {
  const raw = [game, folder, name].filter(Boolean).join(" ");
  return raw.replace(/[^A-Za-z0-9._-]/g, "_").slice(0, 200);
}

async function readFile(dir, name) {
  try {
    return new Uint8Array(await (await (await dir.getFileHandle(name)).getFile()).arrayBuffer());
  } catch (e) {
    if (e.name === "NotFoundError") return null;
    throw e;
  }
}

function stamp() {
  return new Date().toISOString().replace(/[:.]/g, "-");
}

// An entry of dir that is not of kind ("file" or "directory") goes aside
// as damaged-<time>-<name>; a folder the browser cannot move is removed
// (the page only ever writes files there).  Says what it did in notes.
async function clearWay(dir, name, kind, notes) {
  let found = null;
  for await (const [n, handle] of dir.entries()) if (n === name) found = handle;
  if (!found || found.kind === kind) return;
  const aside = `damaged-${stamp()}-${name}`;
  const what = found.kind === "file" ? "a file" : "a folder";
  try {
    if (!found.move) throw new Error("no move");
    await found.move(aside);
    notes.push(`Where the saves keep ${name} there was ${what}: it is moved aside as ${aside}.`);
  } catch {
    await dir.removeEntry(name, { recursive: true });
    notes.push(`Where the saves keep ${name} there was ${what}: it is removed.`);
  }
}

async function folder(parent, name, notes) {
  await clearWay(parent, name, "directory", notes);
  return parent.getDirectoryHandle(name, { create: true });
}

async function writeFile(dir, name, bytes) {
  const out = await (await dir.getFileHandle(name, { create: true })).createWritable();
  try {
    await out.write(bytes);
    await out.close();
  } catch (e) {
    // A stream left open keeps the file locked against the next try.
    await out.abort().catch(() => {});
    throw e;
  }
}

async function rename(dir, from, to) {
  const handle = await dir.getFileHandle(from);
  if (handle.move) return handle.move(to);
  await writeFile(dir, to, await readFile(dir, from));
  return dir.removeEntry(from);
}

export class Saves {
  // shipped: the names of the files the build ships, which a save never holds.
  constructor(dir, shipped) {
    this.dir = dir;
    this.shipped = new Set([...shipped].map((n) => n.toUpperCase()));
    this.asked = false;
    // What was moved out of the way, for the page to say.
    this.repairs = [];
  }

  static async open(key, shipped) {
    const notes = [];
    const root = await navigator.storage.getDirectory();
    const saves = await folder(await folder(root, ROOT, notes), key, notes);
    const opened = new Saves(saves, shipped);
    opened.repairs = notes;
    await opened.clearFiles();
    return opened;
  }

  // The save files as files: whatever else holds their names goes.
  async clearFiles() {
    for (const name of [NEXT, CURRENT, PREVIOUS]) await clearWay(this.dir, name, "file", this.repairs);
  }

  // The notes of repairs since last asked.
  said() {
    return this.repairs.splice(0);
  }

  // Whether the game may have written name: a DOS path, not a file of the build.
  mayWrite(name) {
    const path = name.endsWith("/") ? name.slice(0, -1) : name;
    const parts = path.split("/");
    return parts.every((p) => DOS_NAME.test(p)) && !this.shipped.has(path.toUpperCase());
  }

  // The save to start from, and what the player is told about it.
  async load() {
    const notes = [];
    // A write that stopped before its swap: the new file is the newest
    // save when it reads back, else it was never one.
    const next = await readFile(this.dir, NEXT);
    if (next !== null) {
      if (await this.valid(next)) {
        if (await readFile(this.dir, CURRENT) !== null) await rename(this.dir, CURRENT, PREVIOUS).catch(() => {});
        await rename(this.dir, NEXT, CURRENT);
      } else {
        await this.dir.removeEntry(NEXT);
      }
    }
    for (const name of [CURRENT, PREVIOUS]) {
      const bytes = await readFile(this.dir, name);
      if (bytes === null) continue;
      let list;
      try {
        list = await check(bytes);
      } catch (e) {
        const aside = `damaged-${stamp()}-${name}`;
        await rename(this.dir, name, aside);
        notes.push(`A save did not read back as an archive (${e.message}): it is kept aside as ${aside}.`);
        continue;
      }
      const foreign = list.filter((e) => !this.mayWrite(e.name)).map((e) => e.name);
      if (foreign.length === 0) return { bytes, notes };
      const aside = `foreign-${stamp()}-${name}`;
      await writeFile(this.dir, aside, bytes);
      const kept = without(bytes, list, (n) => this.mayWrite(n));
      await this.save(kept);
      notes.push(`A save held files of the game itself (${foreign.join(", ")}): the build's own copies are used, ` +
        `the rest of the save is kept, and the save as it was is kept aside as ${aside}.`);
      return { bytes: kept, notes };
    }
    if (notes.length) notes.push("The game starts without them.");
    return { bytes: null, notes };
  }

  async valid(bytes) {
    try {
      await check(bytes);
      return true;
    } catch {
      return false;
    }
  }

  // Writes bytes whole or not at all: a new file, read back, then swapped
  // in, the save before it kept as the previous one.
  async save(bytes) {
    try {
      await this.write(bytes);
    } catch (e) {
      if (e.name !== "TypeMismatchError" && e.name !== "InvalidModificationError") throw e;
      await this.clearFiles();
      await this.write(bytes);
    }
  }

  async write(bytes) {
    await writeFile(this.dir, NEXT, bytes);
    const back = await readFile(this.dir, NEXT);
    if (back === null || back.length !== bytes.length) throw said("a save did not read back as it was written");
    entries(back);
    if (await readFile(this.dir, CURRENT) !== null) {
      await this.dir.removeEntry(PREVIOUS).catch(() => {});
      await rename(this.dir, CURRENT, PREVIOUS);
    }
    await rename(this.dir, NEXT, CURRENT);
    if (!this.asked) {
      this.asked = true;
      // Saves the browser may not evict; asked once, at the first save.
      navigator.storage.persist?.().catch(() => {});
    }
  }

  current() {
    return readFile(this.dir, CURRENT);
  }

  // Keeps the current save aside under a name of its own (before an
  // import replaces it); the Saves menu can bring it back.
  async keepAside() {
    const bytes = await readFile(this.dir, CURRENT);
    if (bytes === null) return null;
    const name = `replaced-${stamp()}.zip`;
    await writeFile(this.dir, name, bytes);
    return name;
  }

  // The saves kept aside by imports, newest first.
  async replaced() {
    const names = [];
    for await (const [n, handle] of this.dir.entries()) if (handle.kind === "file" && REPLACED.test(n)) names.push(n);
    return names.sort().reverse();
  }

  // Brings back a save kept aside: what it replaces is kept aside in turn.
  async bringBack(name) {
    const bytes = await readFile(this.dir, name);
    await check(bytes);
    await this.keepAside();
    await this.save(bytes);
    await this.dir.removeEntry(name);
  }
}
