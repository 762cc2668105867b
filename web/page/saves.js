// The player's saves: what the game wrote on its drive, as the engine's
// changes archive, in the origin's private file storage.  One folder per
// game and web folder holds current.zip and previous.zip, the last good
// save before it; a save that does not read back is moved aside under a
// name of its own and never written over.
import { check, entries, without } from "./zip.js";

export const SIZE_LIMIT = 64 * 1024 * 1024;
const ROOT = "game-saves";
const CURRENT = "current.zip", PREVIOUS = "previous.zip", NEXT = "next.zip";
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
  } catch {
    return null;
  }
}

async function writeFile(dir, name, bytes) {
  const out = await (await dir.getFileHandle(name, { create: true })).createWritable();
  await out.write(bytes);
  await out.close();
}

async function rename(dir, from, to) {
  const handle = await dir.getFileHandle(from);
  if (handle.move) return handle.move(to);
  await writeFile(dir, to, await readFile(dir, from));
  return dir.removeEntry(from);
}

function stamp() {
  return new Date().toISOString().replace(/[:.]/g, "-");
}

export class Saves {
  // shipped: the names of the files the build ships, which a save never holds.
  constructor(dir, shipped) {
    this.dir = dir;
    this.shipped = new Set([...shipped].map((n) => n.toUpperCase()));
    this.asked = false;
  }

  static async open(key, shipped) {
    const root = await navigator.storage.getDirectory();
    const saves = await root.getDirectoryHandle(ROOT, { create: true });
    return new Saves(await saves.getDirectoryHandle(key, { create: true }), shipped);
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
    await writeFile(this.dir, NEXT, bytes);
    const back = await readFile(this.dir, NEXT);
    if (back === null || back.length !== bytes.length) throw new Error("the save did not read back");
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

  // An export file checked as a save: an archive, within the size limit,
  // of names the game may write.  Throws with what is wrong.
  async checkImport(bytes) {
    if (bytes.length > SIZE_LIMIT) throw new Error(`it is larger than ${SIZE_LIMIT / 1024 / 1024} MB`);
    let list;
    try {
      list = await check(bytes);
    } catch (e) {
      throw new Error(`it is not a saves archive (${e.message})`);
    }
    const wrong = list.filter((e) => !this.mayWrite(e.name)).map((e) => e.name);
    if (wrong.length) throw new Error(`it holds files the game does not write (${wrong.slice(0, 5).join(", ")})`);
  }
}
