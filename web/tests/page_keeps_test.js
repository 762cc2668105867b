// What the page keeps for a player, in headless Chromium: one running tab,
// bad saves kept aside, export and import, the offline copy, a new build,
// a phone's key bar, a slow first visit, file:// and the hosts' CSP.
// WEB_LAYOUT names the build's layout.json, WEB_WORK a scratch folder.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const web = require("../headless_chromium");
const { savedNow, savesDirOf } = require("./saved");

const ROOT = path.join(__dirname, "..", "..");
const LAYOUT = JSON.parse(fs.readFileSync(process.env.WEB_LAYOUT, "utf8"));
const LIMIT = 60 * 1000;

function layOut(name, ...options) {
  const out = path.join(process.env.WEB_WORK, name);
  execFileSync("python3", [path.join(ROOT, "web", "make_web.py"), process.env.WEB_LAYOUT, out, ...options]);
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Lines of TRANSCR.TXT on the page's drive, [] before the first.
async function lines(page) {
  const found = await web.readIfThere(page, ["TRANSCR.TXT"]);
  return (found["TRANSCR.TXT"] || "").toString().split(/\r?\n/).filter((l) => l.trim());
}

// Enter until the transcript has one line more: the shell empties the
// keyboard before each start, so a key may be lost.
async function answerOne(page, press = () => page.keyboard.press("Enter")) {
  const before = (await lines(page)).length;
  const end = Date.now() + LIMIT;
  while ((await lines(page)).length === before) {
    assert.ok(Date.now() < end, "no module took the key");
    await press();
    await sleep(250);
  }
  return lines(page);
}

// Resolves once the page's save holds the drive's files as they are now.
async function nextSave(page) {
  return savedNow(page, await savesDir());
}

const text = (page, id) => page.evaluate((id) => document.getElementById(id).textContent, id);
const ready = (page) => page.evaluate(() => window.gameReady.then(() => true));

// The saves' folder of a page of folder, as the page names it.
const savesDir = () => savesDirOf(LAYOUT.name);

// The page's storage: files of its saves' folder by name, sizes.
function savesFiles(page, dir) {
  return page.evaluate(async (dir) => {
    const out = {};
    try {
      const d = await (await (await navigator.storage.getDirectory()).getDirectoryHandle("game-saves")).getDirectoryHandle(dir);
      for await (const [n, h] of d.entries()) out[n] = (await h.getFile()).size;
    } catch {
      // none
    }
    return out;
  }, dir);
}

let shared;
// One folder for the tests that only play: the simulator waits for a key.
function keysFolder() {
  shared ??= layOut(`keeps-${process.pid}`);
  return shared;
}

async function withServer(folder, body, headers, kbit) {
  const server = await web.serve(folder, headers, kbit);
  try {
    await body(server);
  } finally {
    server.stop();
  }
}

test("tabs: a second tab writes nothing and says so; taking over loses no line of either", { timeout: 4 * LIMIT }, async () => {
  await withServer(keysFolder(), async (server) => {
    const context = await web.launch();
    try {
      const a = await web.open(context, server.url);
      await ready(a);
      const first = await answerOne(a);
      await nextSave(a);
      const b = await web.open(context, server.url, { fresh: true });
      await b.waitForFunction(() => !document.getElementById("message").hidden);
      assert.match(await text(b, "message-text"), /running in another tab/);
      assert.strictEqual(await b.evaluate(() => window.gameReady && Promise.race([window.gameReady, new Promise((r) => setTimeout(() => r("no"), 500))])), "no");
      // A keeps playing; a line it shows and a file it writes just before
      // the take-over, before its next save, are kept.
      const shownByA = await answerOne(a);
      await a.evaluate(async () => (await window.gameReady).fsWriteFile("LAST.TXT", new TextEncoder().encode("last")));
      await b.click("#message-buttons button");
      await a.waitForFunction(() => /another tab now/.test(document.getElementById("message-text").textContent));
      await ready(b);
      assert.deepStrictEqual((await lines(b)).slice(0, shownByA.length), shownByA, "B starts with what A showed");
      assert.ok((await web.readIfThere(b, ["LAST.TXT"]))["LAST.TXT"], "B has what A wrote last");
      const shownByB = await answerOne(b);
      await nextSave(b);
      await a.close();
      await b.close();
      const c = await web.open(context, server.url, { fresh: true });
      await ready(c);
      assert.deepStrictEqual((await lines(c)).slice(0, shownByB.length), shownByB, "the next visit has every line");
      assert.ok(shownByB.length > first.length + 1);
    } finally {
      await context.close();
    }
  });
});

// A valid ZIP of one stored file.
function zipOf(files) {
  const { crc32 } = require("node:zlib");
  const parts = [], dir = [];
  let offset = 0;
  for (const [name, data] of Object.entries(files)) {
    const n = Buffer.from(name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc32(data), 14); local.writeUInt32LE(data.length, 18); local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(n.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc32(data), 16); central.writeUInt32LE(data.length, 20); central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(n.length, 28); central.writeUInt32LE(offset, 42);
    parts.push(local, n, data);
    dir.push(central, n);
    offset += 30 + n.length + data.length;
  }
  const size = dir.reduce((s, b) => s + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(dir.length / 2, 8); end.writeUInt16LE(dir.length / 2, 10);
  end.writeUInt32LE(size, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, ...dir, end]);
}

const OLD_LINE = Buffer.from("1 cred.dat from an older save\r\n");
const damaged = zipOf({ "TRANSCR.TXT": OLD_LINE });
damaged[30 + "TRANSCR.TXT".length + 2] ^= 0xff; // a byte of the file's data: its CRC no longer matches
const BAD = [
  { name: "garbage", file: "current.zip", bytes: Buffer.from("this is not an archive at all, only words".repeat(20)), said: /kept aside as (damaged-\S+)\./ },
  { name: "0 bytes", file: "current.zip", bytes: Buffer.alloc(0), said: /kept aside as (damaged-\S+)\./ },
  { name: "a damaged ZIP", file: "current.zip", bytes: damaged, said: /damaged.*kept aside as (damaged-\S+)\./ },
  { name: "a 0-byte engine-cached bundle", engine: true, bytes: Buffer.alloc(0), said: /damaged copy of the game .* removed/ },
  { name: "a save holding GAMESHEL.EXE", file: "current.zip", bytes: zipOf({ "GAMESHEL.EXE": Buffer.from("\xcd\x20old shell"), "TRANSCR.TXT": OLD_LINE }),
    said: /GAMESHEL\.EXE.*kept aside as (foreign-\S+)\./, keepsLine: true },
];

test("bad storage: the game starts, the bad file is kept aside, the page says so", { timeout: 6 * LIMIT }, async () => {
  const dir = await savesDir();
  const shell = fs.readFileSync(path.join(LAYOUT.dist, "GAMESHEL.EXE"));
  await withServer(keysFolder(), async (server) => {
    for (const bad of BAD) {
      const context = await web.launch();
      try {
        const page = await web.open(context, server.url + "LICENSE.TXT");
        await page.evaluate(async ([dir, file, engine, bytes]) => {
          let d = await navigator.storage.getDirectory();
          for (const part of engine ? ["jsdos", "caches", "bundles"] : ["game-saves", dir]) d = await d.getDirectoryHandle(part, { create: true });
          const out = await (await d.getFileHandle(engine ? "127.0.0.1_game.jsdos" : file, { create: true })).createWritable();
          await out.write(new Uint8Array(bytes));
          await out.close();
        }, [dir, bad.file, bad.engine, Array.from(bad.bytes)]);
        await page.goto(server.url);
        await ready(page);
        await page.waitForFunction(() => !document.getElementById("notes").hidden, null, { timeout: LIMIT })
          .catch(() => assert.fail(`${bad.name}: the page said nothing`));
        const said = await text(page, "notes-text");
        const m = said.match(bad.said);
        assert.ok(m, `${bad.name}: the page said "${said}"`);
        const got = await lines(page);
        if (bad.keepsLine) {
          assert.strictEqual(got[0], OLD_LINE.toString().trim(), `${bad.name}: the rest of the save is kept`);
          const onDrive = (await web.readIfThere(page, ["GAMESHEL.EXE"]))["GAMESHEL.EXE"];
          assert.ok(onDrive.equals(shell), `${bad.name}: the build's own GAMESHEL.EXE`);
        }
        await answerOne(page);
        if (!bad.engine) {
          const kept = await savesFiles(page, dir);
          assert.strictEqual(kept[m[1]], bad.bytes.length, `${bad.name}: kept aside whole (${JSON.stringify(kept)})`);
        }
      } finally {
        await context.close();
      }
    }
  });
});

test("export and import: a new profile gets the transcript back; a bad file changes nothing", { timeout: 4 * LIMIT }, async () => {
  const dir = await savesDir();
  const exported = path.join(process.env.WEB_WORK, "exported.zip");
  await withServer(keysFolder(), async (server) => {
    let shown;
    let context = await web.launch();
    try {
      const page = await web.open(context, server.url);
      await ready(page);
      shown = await answerOne(page);
      await nextSave(page);
      await page.click("#saves-button");
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#saves-export")]);
      await download.saveAs(exported);
    } finally {
      await context.close();
    }
    const badFiles = [
      ["garbage.zip", Buffer.from("no archive here")],
      ["shell.zip", zipOf({ "GAMESHEL.EXE": Buffer.from("\xcd\x20") })],
    ];
    context = await web.launch();
    try {
      const page = await web.open(context, server.url);
      await ready(page);
      await answerOne(page);
      await nextSave(page);
      const before = await savesFiles(page, dir);
      for (const [name, bytes] of badFiles) {
        const file = path.join(process.env.WEB_WORK, name);
        fs.writeFileSync(file, bytes);
        await page.setInputFiles("#saves-file", file);
        await page.waitForFunction((n) => document.getElementById("notes-text").textContent.includes(n), name);
        assert.match(await text(page, "notes-text"), /was not loaded: .*Nothing changed\./);
        await sleep(300);
        const after = await savesFiles(page, dir);
        assert.deepStrictEqual(Object.keys(after).sort(), Object.keys(before).sort(), `${name} changed the saves`);
      }
      await Promise.all([page.waitForEvent("load"), page.setInputFiles("#saves-file", exported)]);
      await ready(page);
      assert.deepStrictEqual((await lines(page)).slice(0, shown.length), shown);
    } finally {
      await context.close();
    }
  });
});

test("offline: after one visit the game starts with the server gone, on a reload and a new visit", { timeout: 3 * LIMIT }, async () => {
  const folder = layOut("offline");
  const server = await web.serve(folder);
  const context = await web.launch();
  try {
    const page = await web.open(context, server.url, { route: false });
    await ready(page);
    server.stop();
    await sleep(300);
    const start = Date.now();
    await page.reload();
    await ready(page);
    await answerOne(page);
    console.log(`offline start: ${(Date.now() - start) / 1000} s to the first module's answer`);
    await page.close();
    const again = await web.open(context, server.url, { route: false, fresh: true });
    await ready(again);
  } finally {
    await context.close();
    server.stop();
  }
});

test("new build: the next visit plays it and the old copy is removed", { timeout: 3 * LIMIT }, async () => {
  const folder = layOut("builds");
  await withServer(folder, async (server) => {
    const context = await web.launch();
    try {
      let page = await web.open(context, server.url, { route: false });
      await ready(page);
      const conf = async () => Buffer.from(await page.evaluate(async () =>
        Array.from(await (await window.gameReady).fsReadFile(".jsdos/dosbox.conf")))).toString();
      assert.match(await conf(), /GAMESHEL\.EXE/);
      await page.close();
      layOut("builds", "--quick");
      page = await web.open(context, server.url, { route: false, fresh: true });
      await ready(page);
      const end = Date.now() + LIMIT;
      // The builds differ in the shell their DOSBox starts.
      assert.match(await conf(), /QUICKSHL\.EXE/);
      // The old build's cache goes as the new worker takes over.
      let kept;
      do {
        assert.ok(Date.now() < end, `caches: ${kept}`);
        await sleep(100);
        kept = await page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith("game ")));
      } while (kept.length !== 1);
    } finally {
      await context.close();
    }
  });
});

test("phone: a touch-only phone answers the first module with taps on the key bar", { timeout: 2 * LIMIT }, async () => {
  await withServer(keysFolder(), async (server) => {
    const context = await web.launch({ isMobile: true, hasTouch: true, viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 });
    try {
      const page = await web.open(context, server.url);
      await ready(page);
      await page.waitForSelector("#key-bar button[data-key='257']");
      const box = await page.evaluate(() => {
        const r = (id) => document.getElementById(id).getBoundingClientRect();
        return { screen: r("screen"), bar: r("key-bar") };
      });
      assert.ok(box.screen.top === 0 && box.screen.width === 390, "the screen at the top, full width");
      assert.ok(box.bar.top >= box.screen.bottom && box.bar.bottom <= 844, "the bar below it");
      const got = await answerOne(page, () => page.tap("#key-bar button[data-key='257']"));
      assert.match(got[0], /^1 cred/);
      // The device's keyboard: text typed into the focused field (as a soft
      // keyboard types it, with no key events) answers the next module.
      await page.tap("#key-bar .device-keyboard");
      assert.ok(await page.evaluate(() => document.activeElement === document.querySelector("#key-bar input")));
      const typed = await answerOne(page, () => page.keyboard.insertText("y"));
      assert.match(typed[1], /^2 /);
    } finally {
      await context.close();
    }
  });
});

// For each 640x400 frame its colour when it has one only, else null: by ImageMagick.
function oneColour(frames) {
  const dir = fs.mkdtempSync(path.join(process.env.WEB_WORK, "frames-"));
  const names = frames.map((f, i) => {
    const name = path.join(dir, `${String(i).padStart(5, "0")}.png`);
    fs.writeFileSync(name, f);
    return name;
  });
  // Below the corner's Saves button: the screen itself.
  const out = execFileSync("identify", ["-format", "%k %[pixel:p{0,0}]\n", ...names.map((n) => `${n}[640x340+0+60]`)])
    .toString().trim().split("\n");
  fs.rmSync(dir, { recursive: true });
  return out.map((line) => {
    const [count, colour] = line.split(" ");
    return count === "1" ? colour : null;
  });
}

// The line is the server's: the browser's own throttling (the DevTools
// protocol's) does not reach the service worker, which loads the files.
test("slow line: a first visit at 1.6 Mbit/s shows no blank frame up to the first module", { timeout: 3 * LIMIT }, async () => {
  const folder = layOut("slow", "--script", path.join(ROOT, "modsim", "sessions", "default.txt"), "--unattended");
  await withServer(folder, async (server) => {
    const context = await web.launch({ viewport: { width: 640, height: 400 } });
    try {
      const page = context.pages()[0] || await context.newPage();
      const cdp = await context.newCDPSession(page);
      const frames = [];
      cdp.on("Page.screencastFrame", (f) => {
        frames.push(Buffer.from(f.data, "base64"));
        cdp.send("Page.screencastFrameAck", { sessionId: f.sessionId }).catch(() => {});
      });
      await cdp.send("Page.startScreencast", { format: "png", everyNthFrame: 1 });
      const start = Date.now();
      await page.goto(server.url, { waitUntil: "commit" });
      await page.waitForFunction(() => window.gameReady, null, { timeout: LIMIT });
      await web.readWhenThere(page, "TRANSCR.TXT", 2 * LIMIT);
      const seconds = (Date.now() - start) / 1000;
      await cdp.send("Page.stopScreencast");
      console.log(`1.6 Mbit/s: the first module after ${seconds} s, ${frames.length} frames`);
      assert.ok(seconds > 10, "the line was slow");
      // Before the page's first paint the browser shows the empty white page.
      const colours = oneColour(frames);
      const painted = colours.findIndex((c) => c === null);
      assert.ok(painted >= 0 && colours.slice(0, painted).every((c) => /^s?rgba?\(255,255,255/.test(c)), `first frames: ${colours}`);
      const blank = colours.map((c, i) => [i, c]).filter(([i, c]) => i > painted && c !== null);
      assert.deepStrictEqual(blank, [], "frames of one colour after the first paint");
    } finally {
      await context.close();
    }
  }, [], 1600);
});

test("hosting: from file:// the page says how to serve it; served with README.TXT's CSP it plays", { timeout: 2 * LIMIT }, async () => {
  const folder = keysFolder();
  const context = await web.launch();
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(pathToFileURL(path.join(folder, "index.html")).href);
    await page.waitForFunction(() => !document.getElementById("message").hidden);
    assert.match(await page.evaluate(() => document.getElementById("message").textContent), /served over HTTP.*python3 -m http\.server/s);
  } finally {
    await context.close();
  }
  const csp = fs.readFileSync(path.join(folder, "README.TXT"), "latin1").match(/^ {4}(Content-Security-Policy: .*)$/m)[1];
  await withServer(folder, async (server) => {
    const context = await web.launch();
    try {
      await context.addInitScript(() => {
        window.refused = [];
        document.addEventListener("securitypolicyviolation", (e) => window.refused.push(`${e.violatedDirective} ${e.blockedURI}`));
      });
      const page = await web.open(context, server.url);
      await ready(page);
      await answerOne(page);
      assert.deepStrictEqual(await page.evaluate(() => window.refused), []);
    } finally {
      await context.close();
    }
  }, [csp, "Cache-Control: no-cache"]);
});
