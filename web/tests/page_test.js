// The page in headless Chromium, from its load: the scripted session with
// each shell, a reload that finds what it wrote, a real key press, and no
// request outside 127.0.0.1.  WEB_LAYOUT names the build's layout.json,
// WEB_WORK a scratch folder.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const web = require("../headless_chromium");

const ROOT = path.join(__dirname, "..", "..");
const SESSION = path.join(ROOT, "modsim", "sessions", "default.txt");
// Generous for a loaded machine: a session takes about 3 s here.
const SECONDS = 60;

// The module order the shells give for the bundled session, from the
// build's facts (GAME_FACTS, written by tools/launchkit/facts.py).
const ORDER = Object.fromEntries(Object.entries(JSON.parse(fs.readFileSync(process.env.GAME_FACTS)).default_session)
  .map(([shell, order]) => [shell, order.map((module) => module.replace(/\.(dat|exe)$/, ""))]));

function layOut(name, ...options) {
  const out = path.join(process.env.WEB_WORK, name);
  execFileSync("python3", [path.join(ROOT, "web", "make_web.py"), process.env.WEB_LAYOUT, out, ...options]);
  return out;
}

async function withPage(folder, body) {
  const server = await web.serve(folder);
  const context = await web.launch();
  try {
    const page = await web.open(context, server.url);
    await body(page);
    assert.deepStrictEqual(page.outside, [], "requests outside 127.0.0.1");
  } finally {
    await context.close();
    server.stop();
  }
}

function rows(transcript) {
  return transcript.toString().split(/\r?\n/).filter((l) => l.trim()).map((line) => {
    const [n, module] = line.split(" ");
    return { n: Number(n), module: module.replace(/\.(dat|exe)$/, ""), source: line.split(" ; ")[1] };
  });
}

// The saved changes are a ZIP: its names stand in it as plain bytes.  The
// page keeps them in a folder named after the game, its folder and saves.
function savedHolds(page, saves, name) {
  return page.evaluate(async ([saves, name]) => {
    try {
      const root = await (await navigator.storage.getDirectory()).getDirectoryHandle("game-saves");
      for await (const [folder, dir] of root.entries()) {
        if (!folder.endsWith(`_${saves}`)) continue;
        const bytes = await (await (await dir.getFileHandle("current.zip")).getFile()).text();
        return bytes.includes(name);
      }
    } catch {
      // nothing saved yet
    }
    return false;
  }, [saves, name]);
}

for (const [shell, order] of Object.entries(ORDER)) {
  test(`${shell}: the scripted session from the page's load, kept over a reload`, { timeout: 4 * SECONDS * 1000 },
    async () => {
      const quick = shell === "quickshell" ? ["--quick"] : [];
      const folder = layOut(shell, "--script", SESSION, "--unattended", "--saves", shell, ...quick);
      await withPage(folder, async (page) => {
        const { "TRANSCR.TXT": transcript } = await web.session(page, ["TRANSCR.TXT"], SECONDS * 1000);
        const got = rows(transcript);
        assert.deepStrictEqual(got.map((r) => r.module), order);
        assert.deepStrictEqual(got.filter((r) => !/^script \d+$/.test(r.source)), [], "every start from its script line");

        // The page saves every second; once the saved changes hold the
        // end marker, written after the last start, a reload must find the
        // whole transcript.  The shell starts again, and the simulator goes
        // on after the script's last line: start 20 follows it.  A reload
        // that lost the transcript only plays the same 1 to 19 again.
        const end = Date.now() + SECONDS * 1000;
        while (!(await savedHolds(page, shell, web.END_MARKER))) {
          assert.ok(Date.now() < end, "the page never saved the session");
          await new Promise((r) => setTimeout(r, 100));
        }
        await page.reload();
        const again = await web.readWhenThere(page, "TRANSCR.TXT", SECONDS * 1000, transcript.length);
        assert.ok(again.subarray(0, transcript.length).equals(transcript), "the transcript after the reload");
        assert.strictEqual(rows(again.subarray(transcript.length))[0].n, order.length + 1);
      });
    });
}

test("key: a key pressed in the page answers a module waiting for one", { timeout: 2 * SECONDS * 1000 }, async () => {
  const folder = layOut("keys");
  await withPage(folder, async (page) => {
    await page.evaluate(() => window.gameReady);
    // The shell empties the keyboard before each start, so a key before
    // cred.dat waits is lost: Enter (its default) until it has answered.
    const end = Date.now() + SECONDS * 1000;
    let found = {};
    while (!found["TRANSCR.TXT"]) {
      assert.ok(Date.now() < end, "no module took the key");
      await page.keyboard.press("Enter");
      await new Promise((r) => setTimeout(r, 200));
      found = await web.readIfThere(page, ["TRANSCR.TXT"]);
    }
    const first = rows(found["TRANSCR.TXT"])[0];
    assert.deepStrictEqual([first.n, first.module, first.source], [1, "cred", "keys"]);
  });
});
