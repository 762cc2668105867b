// Saves loaded back from a file: checked whole before anything is written
// (its packed size, the number of entries, what they unpack to, every
// entry's CRC, names as the game writes them), and the saves it replaces
// kept aside so that the Saves menu can bring them back.
import { check, entries } from "./zip.js";
import { said } from "./words.js";

const MiB = 1024 * 1024;
export const LIMITS = { packed: 64 * MiB, unpacked: 64 * MiB, entries: 1024 };

export function mib(bytes) {
  return `${+(bytes / MiB).toFixed(1)} MiB`;
}

// A name the game may write (saves.mayWrite: DOS names, no shipped file),
// in upper case as DOS writes it.
function gameWrites(name, saves) {
  return name === name.toUpperCase() && saves.mayWrite(name);
}

// Throws, in words, what keeps bytes from being the player's saves.
export async function checkImport(bytes, saves) {
  if (bytes.length > LIMITS.packed) throw said(`it is larger than ${mib(LIMITS.packed)}`);
  let list;
  try {
    list = entries(bytes);
  } catch (e) {
    throw said(`it is not a saves archive (${e.message})`);
  }
  if (list.length > LIMITS.entries) throw said(`it holds ${list.length} files, more than the ${LIMITS.entries} a save may hold`);
  const total = list.reduce((n, e) => n + e.size, 0);
  if (total > LIMITS.unpacked) throw said(`it unpacks to more than ${mib(LIMITS.unpacked)}`);
  const wrong = list.filter((e) => !gameWrites(e.name, saves)).map((e) => e.name);
  if (wrong.length) throw said(`it holds files the game does not write (${wrong.slice(0, 5).join(", ")})`);
  try {
    await check(bytes);
  } catch (e) {
    throw said(`it is not a saves archive (${e.message})`);
  }
}

// Checked bytes in place of the current saves, which are kept aside.
export async function importSaves(saves, bytes) {
  await saves.keepAside();
  await saves.save(bytes);
}

// A file's bytes, unless it is too large to be read at all.
export async function readImport(file) {
  if (file.size > LIMITS.packed) throw said(`it is larger than ${mib(LIMITS.packed)}`);
  return new Uint8Array(await file.arrayBuffer());
}
