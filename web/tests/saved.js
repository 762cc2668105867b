// The page's saves as the tests see them: current.zip's entries, and a
// wait until it holds the drive's files as they are now.  A listener for
// the page's "game-saved" event could come after the save it waits for.
"use strict";
const path = require("node:path");
const { pathToFileURL } = require("node:url");

// The folder of the game's saves for a page served at the server's root,
// by the page's own savesKey.
async function savesDirOf(game) {
  const { savesKey } = await import(pathToFileURL(path.join(__dirname, "..", "page", "saves.js")));
  return savesKey(game, "/");
}

// The entries of current.zip in the page's saves' folder dir: name -> [size, crc].
function saved(page, dir) {
  return page.evaluate(async (dir) => {
    let b;
    try {
      const d = await (await (await navigator.storage.getDirectory()).getDirectoryHandle("game-saves")).getDirectoryHandle(dir);
      b = new DataView(await (await (await d.getFileHandle("current.zip")).getFile()).arrayBuffer());
    } catch {
      return null;
    }
    let end = b.byteLength - 22;
    while (end > 0 && b.getUint32(end, true) !== 0x06054b50) end--;
    const out = {};
    for (let at = b.getUint32(end + 16, true), n = b.getUint16(end + 10, true); n > 0; n--) {
      const length = b.getUint16(at + 28, true);
      out[new TextDecoder().decode(new Uint8Array(b.buffer, at + 46, length))] = [b.getUint32(at + 24, true), b.getUint32(at + 16, true)];
      at += 46 + length + b.getUint16(at + 30, true) + b.getUint16(at + 32, true);
    }
    return out;
  }, dir);
}

// Resolves once current.zip holds every file of C:'s root the build does
// not ship, at its size on the drive now.
async function savedNow(page, dir, timeoutMs = 30000) {
  const drive = await page.evaluate(async () => {
    const shipped = new Set(JSON.parse(document.getElementById("game-config").textContent).shipped.map((n) => n.toUpperCase()));
    const tree = await (await window.gameReady).fsTree();
    return tree.nodes.filter((n) => !n.nodes && !shipped.has(n.name.toUpperCase())).map((n) => [n.name, n.size]);
  });
  const end = Date.now() + timeoutMs;
  for (;;) {
    const kept = (await saved(page, dir)) || {};
    if (drive.every(([name, size]) => kept[name]?.[0] === size)) return;
    if (Date.now() > end) throw new Error(`not saved within ${timeoutMs / 1000} s: ${JSON.stringify(drive)} ${JSON.stringify(kept)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

module.exports = { saved, savedNow, savesDirOf };
