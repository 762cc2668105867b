// What players do to the page, in headless Chromium: a tab closed a second
// after the game wrote, a tab waiting for the lock, saves that fail, odd
// entries in the page's storage, imports that could hurt, and thumbs.
// WEB_LAYOUT names the build's layout.json, WEB_WORK a scratch folder.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const web = require("../headless_chromium");
const { saved: savedFiles, savedNow, savesDirOf } = require("./saved");

const ROOT = path.join(__dirname, "..", "..");
const LAYOUT = JSON.parse(fs.readFileSync(process.env.WEB_LAYOUT, "utf8"));
const LIMIT = 60 * 1000;
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let shared;
function folder() {
  if (!shared) {
    shared = path.join(process.env.WEB_WORK, `survives-${process.pid}`);
    execFileSync("python3", [path.join(ROOT, "web", "make_web.py"), process.env.WEB_LAYOUT, shared]);
  }
  return shared;
}

async function withServer(body) {
  const server = await web.serve(folder());
  try {
    await body(server);
  } finally {
    server.stop();
  }
}

async function withBrowser(options, body) {
  const context = await web.launch(options);
  try {
    await body(context);
  } finally {
    await context.close();
  }
}

const ready = (page) => page.evaluate(() => window.gameReady.then(() => true));
const text = (page, id) => page.evaluate((id) => document.getElementById(id).textContent, id);
const notesSay = (page, pattern, timeout = LIMIT) => page.waitForFunction(
  (p) => !document.getElementById("notes").hidden && new RegExp(p).test(document.getElementById("notes-text").textContent),
  pattern.source, { timeout }).catch(async () => assert.fail(`no note like ${pattern}; the notes: "${await text(page, "notes-text")}"`));

// The drive's files of C:, by name: their bytes.
async function drive(page, names) {
  return web.readIfThere(page, names);
}

function write(page, name, bytes) {
  return page.evaluate(async ([name, bytes]) => (await window.gameReady).fsWriteFile(name, new Uint8Array(bytes)),
    [name, Array.from(bytes)]);
}

async function savesDir() {
  savesDir.cached = await savesDirOf(LAYOUT.name);
  return savesDir.cached;
}

const saved = (page) => savedFiles(page, savesDir.cached);

// Names of the page's saves' folder with their kinds.
function savesFolder(page) {
  return page.evaluate(async (dir) => {
    const out = {};
    const d = await (await (await navigator.storage.getDirectory()).getDirectoryHandle("game-saves")).getDirectoryHandle(dir);
    for await (const [n, h] of d.entries()) out[n] = h.kind;
    return out;
  }, savesDir.cached);
}

// A ZIP of files { name: data } or { name: { data, claim } } (deflated,
// claiming claim bytes unpacked: a bomb that lies).
function zipOf(files) {
  const parts = [], dir = [];
  let offset = 0;
  for (const [name, given] of Object.entries(files)) {
    const { data, claim, deflate } = Buffer.isBuffer(given) ? { data: given } : given;
    const packed = deflate || claim !== undefined ? zlib.deflateRawSync(data) : data;
    const method = packed === data ? 0 : 8;
    const size = claim ?? data.length, crc = zlib.crc32(data);
    const n = Buffer.from(name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14); local.writeUInt32LE(packed.length, 18); local.writeUInt32LE(size, 22);
    local.writeUInt16LE(n.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt16LE(method, 10); central.writeUInt32LE(crc, 16); central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(size, 24); central.writeUInt16LE(n.length, 28); central.writeUInt32LE(offset, 42);
    parts.push(local, n, packed);
    dir.push(central, n);
    offset += 30 + n.length + packed.length;
  }
  const size = dir.reduce((s, b) => s + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(dir.length / 2, 8); end.writeUInt16LE(dir.length / 2, 10);
  end.writeUInt32LE(size, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...parts, ...dir, end]);
}

// Each change alone, as the game makes it, then the tab closed a second
// later: the next visit (a tab that was waiting for the lock) has it.
const CHANGES = [
  { name: "a new file", change: (p) => write(p, "NEW.TXT", Buffer.from("new")), want: { "NEW.TXT": "new" } },
  { name: "an appended file", change: (p) => write(p, "KEPT.TXT", Buffer.from("kept, and more")), want: { "KEPT.TXT": "kept, and more" } },
  { name: "a rewrite of the same size", change: (p) => write(p, "SAME.TXT", Buffer.from("BBBB")), want: { "SAME.TXT": "BBBB" } },
  { name: "a deleted file", change: (p) => p.evaluate(async () => (await window.gameReady).fsDeleteFile("GONE.TXT")), want: { "GONE.TXT": null } },
];

test("closed: each change the game makes, the tab closed a second later, is in the next visit", { timeout: 4 * LIMIT }, async () => {
  await savesDir();
  await withServer(async (server) => withBrowser({}, async (context) => {
    let page = await web.open(context, server.url, { fresh: true });
    await ready(page);
    for (const [name, data] of [["KEPT.TXT", "kept"], ["SAME.TXT", "AAAA"], ["GONE.TXT", "gone"]]) await write(page, name, Buffer.from(data));
    await savedNow(page, savesDir.cached);
    for (const c of CHANGES) {
      const next = await web.open(context, server.url, { fresh: true });
      await next.waitForFunction(() => /running in another tab/.test(document.getElementById("message-text").textContent));
      // A page that has played a while: its loop has seen the drive as it is.
      await sleep(1500);
      await c.change(page);
      await sleep(1000);
      await page.close({ runBeforeUnload: true });
      // The waiting tab starts by itself once the lock is free.
      await next.waitForFunction(() => window.gameReady.then(() => true), null, { timeout: 5000 })
        .catch(() => assert.fail(`${c.name}: the waiting tab did not start within 5 s of the close`));
      const got = await drive(next, Object.keys(c.want));
      for (const [file, data] of Object.entries(c.want)) {
        assert.strictEqual(got[file]?.toString() ?? null, data, `${c.name}: ${file} on the next visit`);
      }
      page = next;
    }
  }));
});

// The figures: the loop's share of time with nothing changed and with 10 MB
// of changes, and from a write to current.zip.
test("loop: a same-size rewrite among 10 MB of changes reaches storage; an idle loop costs little", { timeout: 3 * LIMIT }, async () => {
  await savesDir();
  await withServer(async (server) => withBrowser({}, async (context) => {
    const page = await web.open(context, server.url);
    await ready(page);
    const cost = () => page.evaluate(async () => {
      const ci = await window.gameReady;
      let spent = 0;
      const wrap = (name) => {
        const real = ci[name];
        ci[name] = async (...args) => {
          const t = performance.now();
          try {
            return await real.apply(ci, args);
          } finally {
            spent += performance.now() - t;
          }
        };
        return () => { ci[name] = real; };
      };
      const undo = [wrap("fsTree"), wrap("persist")];
      await new Promise((r) => setTimeout(r, 6000));
      undo.forEach((u) => u());
      return spent / 6000;
    });
    // Until a change is in current.zip (its CRC there differs): ms.
    const until = async (name, change) => {
      const before = (await saved(page))?.[name]?.[1];
      const start = Date.now();
      await change();
      for (;;) {
        const now = (await saved(page))?.[name]?.[1];
        if (now !== undefined && now !== before) return Date.now() - start;
        assert.ok(Date.now() - start < 8000, `${name}: not in current.zip after 8 s`);
        await sleep(20);
      }
    };
    const small = [await until("SMALL.TXT", () => write(page, "SMALL.TXT", Buffer.from("ab"))),
      await until("SMALL.TXT", () => write(page, "SMALL.TXT", Buffer.from("cd")))];
    let writes = 0;
    await page.evaluate(() => addEventListener("game-saved", () => { window.writes = (window.writes || 0) + 1; }));
    const idle = await cost();
    writes = await page.evaluate(() => window.writes || 0);
    // 10 MB that do not pack, made in the page; the same again with every byte changed.
    const big = (flip) => page.evaluate(async (flip) => {
      const bytes = new Uint8Array(10e6);
      for (let i = 0; i < bytes.length; i++) bytes[i] = ((i * 2654435761) >>> 13) ^ flip;
      await (await window.gameReady).fsWriteFile("BIG.DAT", bytes);
    }, flip);
    const first = await until("BIG.DAT", () => big(0));
    const busy = await cost();
    const rewrite = await until("BIG.DAT", () => big(0x55));
    const times = [...small, first, rewrite];
    console.log(`the save loop: ${(idle * 100).toFixed(2)} % of the time in the engine's calls with nothing changed, ` +
      `${(busy * 100).toFixed(2)} % with 10 MB of changes; from a write to current.zip: ${times.join(", ")} ms ` +
      "(a small new file, its same-size rewrite, a new 10 MB file, its same-size rewrite)");
    assert.strictEqual(writes, 0, "saves written with nothing changed");
    assert.ok(idle < 0.15 && busy < 0.15, `the loop takes ${(idle * 100).toFixed(1)} %, ${(busy * 100).toFixed(1)} % of the time`);
    assert.ok(small.every((t) => t < 1200), `a small change took ${small} ms`);
    assert.ok(first < 1500 && rewrite < 5000, `10 MB took ${first}, ${rewrite} ms`);
  }));
});

// Raw exception text a note must never show.
const RAW = /Error|Exception|DOMException|boom|undefined|\.\./;

function quota(context, page, server, bytes) {
  return context.newCDPSession(page).then((cdp) => cdp.send("Storage.overrideQuotaForOrigin",
    { origin: new URL(server.url).origin, ...(bytes === null ? {} : { quotaSize: bytes }) }));
}

// Each cause of a failing save, and how it goes away.
const FAILING = [
  { name: "the site's storage full", kind: /storage for this site is full/,
    cause: async (page, context, server) => {
      const { usage } = await page.evaluate(() => navigator.storage.estimate());
      await quota(context, page, server, usage + 64 * 1024);
    },
    cure: (page, context, server) => quota(context, page, server, null) },
  { name: "a write that throws", kind: /the browser reported an error/,
    cause: (page) => page.evaluate(() => {
      window.realWrite = FileSystemWritableFileStream.prototype.write;
      FileSystemWritableFileStream.prototype.write = () => Promise.reject(new TypeError("boom"));
    }),
    cure: (page) => page.evaluate(() => { FileSystemWritableFileStream.prototype.write = window.realWrite; }) },
];

test("failing: a save that fails is said with a download; saving resumes once the cause is gone", { timeout: 4 * LIMIT }, async () => {
  await savesDir();
  await withServer(async (server) => {
    for (const f of FAILING) {
      await withBrowser({}, async (context) => {
        const page = await web.open(context, server.url);
        await ready(page);
        await f.cause(page, context, server);
        const data = Buffer.alloc(1024 * 1024);
        for (let i = 0; i < data.length; i += 4) data.writeUInt32LE((i * 2654435761) >>> 0, i);
        await write(page, "LOST.DAT", data);
        await notesSay(page, /Saving the game is failing/, 10000);
        const said = await text(page, "notes-text");
        assert.match(said, f.kind, f.name);
        assert.doesNotMatch(said, RAW, `${f.name}: raw text in "${said}"`);
        // What the game holds now, downloaded from the note.
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("#notes-buttons button")]);
        const file = path.join(process.env.WEB_WORK, "failing.zip");
        await download.saveAs(file);
        assert.ok(fs.readFileSync(file).includes(data.subarray(0, 64)), `${f.name}: the download holds LOST.DAT`);
        assert.strictEqual((await saved(page))?.["LOST.DAT"], undefined, `${f.name}: the save really failed`);
        await f.cure(page, context, server);
        await notesSay(page, /Saving works again/, 10000);
        assert.strictEqual((await saved(page))["LOST.DAT"][0], data.length, `${f.name}: saved once the cause is gone`);
      });
    }
    // Too little room for the offline copy from the first visit: said once.
    await withBrowser({}, async (context) => {
      const page = await web.open(context, server.url + "LICENSE.TXT");
      await quota(context, page, server, 512 * 1024);
      await page.goto(server.url);
      await ready(page);
      await notesSay(page, /too little room .* will not start offline/);
      await page.reload();
      await ready(page);
      await sleep(1000);
      assert.ok(await page.evaluate(() => document.getElementById("notes").hidden ||
        !/offline/.test(document.getElementById("notes-text").textContent)), "said again on the next visit");
    });
  });
});

// Entries of the wrong kind where the page keeps saves, at each level:
// [path under the origin's storage, "file" or "folder"].
const ODD = [
  { name: "the saves' root a file", at: ["game-saves"], kind: "file", aside: [] },
  { name: "the game's folder a file", at: ["game-saves", "@"], kind: "file", aside: ["game-saves"] },
  { name: "current.zip a folder", at: ["game-saves", "@", "current.zip"], kind: "folder", aside: ["game-saves", "@"] },
  { name: "previous.zip a folder", at: ["game-saves", "@", "previous.zip"], kind: "folder", aside: ["game-saves", "@"] },
  { name: "next.zip a folder", at: ["game-saves", "@", "next.zip"], kind: "folder", aside: ["game-saves", "@"] },
];

function makeOdd(page, at, kind) {
  return page.evaluate(async ([at, kind]) => {
    let d = await navigator.storage.getDirectory();
    for (const part of at.slice(0, -1)) d = await d.getDirectoryHandle(part, { create: true });
    const last = at[at.length - 1];
    await d.removeEntry(last, { recursive: true }).catch(() => {});
    if (kind === "folder") {
      const f = await (await d.getDirectoryHandle(last, { create: true })).getFileHandle("STRAY.TXT", { create: true });
      const out = await f.createWritable();
      await out.write("stray");
      await out.close();
    } else {
      const out = await (await d.getFileHandle(last, { create: true })).createWritable();
      await out.write("a file where a folder belongs");
      await out.close();
    }
  }, [at, kind]);
}

function asideIn(page, at) {
  return page.evaluate(async (at) => {
    let d = await navigator.storage.getDirectory();
    for (const part of at) d = await d.getDirectoryHandle(part);
    const out = [];
    for await (const [n] of d.entries()) if (n.startsWith("damaged-")) out.push(n);
    return out;
  }, at);
}

test("odd storage: an entry of the wrong kind at any level is moved aside, the game starts and saves, the page says so", { timeout: 6 * LIMIT }, async () => {
  const dir = await savesDir();
  const place = (at) => at.map((p) => p === "@" ? dir : p);
  await withServer(async (server) => {
    for (const odd of ODD) {
      await withBrowser({}, async (context) => {
        const page = await web.open(context, server.url + "LICENSE.TXT");
        await makeOdd(page, place(odd.at), odd.kind);
        await page.goto(server.url);
        await page.waitForFunction(() => window.gameReady.then(() => true), null, { timeout: 30000 })
          .catch(async () => assert.fail(`${odd.name}: the game did not start: "${await text(page, "message-text")}"`));
        await notesSay(page, /there was a (file|folder): it is (moved aside as damaged-|removed)/);
        assert.doesNotMatch(await text(page, "notes-text"), RAW);
        await write(page, "NEW.TXT", Buffer.from("saved"));
        const end = Date.now() + 10000;
        while (!(await saved(page))?.["NEW.TXT"]) {
          assert.ok(Date.now() < end, `${odd.name}: the game does not save`);
          await sleep(100);
        }
        if (/moved aside/.test(await text(page, "notes-text"))) {
          assert.strictEqual((await asideIn(page, place(odd.aside))).length, 1, `${odd.name}: kept aside`);
        }
      });
    }
    // While the game runs: a folder where the next save is written.
    await withBrowser({}, async (context) => {
      const page = await web.open(context, server.url);
      await ready(page);
      await write(page, "ONE.TXT", Buffer.from("1"));
      await savedNow(page, savesDir.cached);
      await makeOdd(page, ["game-saves", dir, "next.zip"], "folder");
      await write(page, "TWO.TXT", Buffer.from("2"));
      await notesSay(page, /next\.zip there was a folder/, 10000);
      assert.ok((await saved(page))["TWO.TXT"], "saved past the folder");
    });
  });
});

// count MiB of zeros as raw deflate, made of one packed MiB repeated
// (a stream of non-final blocks, then an empty final one): a bomb of about
// a kilobyte a MiB, and its CRC.
function zeros(count) {
  const mib = zlib.deflateRawSync(Buffer.alloc(MiB), { finishFlush: zlib.constants.Z_SYNC_FLUSH });
  let crc = 0;
  const block = Buffer.alloc(MiB);
  for (let i = 0; i < count; i++) crc = zlib.crc32(block, crc);
  return { packed: Buffer.concat([...new Array(count).fill(mib), Buffer.from([0x03, 0x00])]), crc };
}

// A ZIP of one deflated entry given packed, claiming size and crc.
function zipPacked(name, { packed, crc }, size) {
  const n = Buffer.from(name);
  const local = Buffer.alloc(30), central = Buffer.alloc(46), end = Buffer.alloc(22);
  local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt16LE(8, 8);
  local.writeUInt32LE(crc, 14); local.writeUInt32LE(packed.length, 18); local.writeUInt32LE(size, 22); local.writeUInt16LE(n.length, 26);
  central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6); central.writeUInt16LE(8, 10);
  central.writeUInt32LE(crc, 16); central.writeUInt32LE(packed.length, 20); central.writeUInt32LE(size, 24); central.writeUInt16LE(n.length, 28);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(1, 8); end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + n.length, 12); end.writeUInt32LE(30 + n.length + packed.length, 16);
  return Buffer.concat([local, n, packed, central, n, end]);
}

const files = (count) => Object.fromEntries(Array.from({ length: count }, (_, i) => [`F${String(i).padStart(4, "0")}.TXT`, Buffer.from(String(i))]));
const limit = zlib.deflateRawSync(Buffer.alloc(64 * MiB));
const REFUSED = [
  { name: "a bomb: 1 GiB in about 1 MB", bytes: () => zipPacked("BOMB.DAT", zeros(1024), 1024 * MiB), why: /unpacks to more than 64 MiB/ },
  { name: "a bomb that claims 1 KB", bytes: () => zipPacked("BOMB.DAT", zeros(1024), 1024), why: /not a saves archive/, ms: 2000 },
  { name: "64 MiB and a byte unpacked", bytes: () => zipOf({ "BIG.DAT": { data: Buffer.alloc(64 * MiB + 1), deflate: true } }), why: /unpacks to more than 64 MiB/ },
  { name: "1025 entries", bytes: () => zipOf(files(1025)), why: /holds 1025 files/ },
  { name: "packed over 64 MiB", bytes: () => Buffer.alloc(64 * MiB + 1), why: /larger than 64 MiB/ },
  { name: "a lowercase name", bytes: () => zipOf({ "transcr.txt": Buffer.from("1 x\r\n") }), why: /does not write \(transcr\.txt\)/ },
  { name: "a name with ..", bytes: () => zipOf({ "../AUTOEXEC.BAT": Buffer.from("echo") }), why: /does not write/ },
];
const ACCEPTED = [
  { name: "1024 entries", bytes: () => zipOf(files(1024)), has: "F1023.TXT" },
  { name: "64 MiB unpacked", bytes: () => zipPacked("BIG.DAT", { packed: limit, crc: zlib.crc32(Buffer.alloc(64 * MiB)) }, 64 * MiB), has: "BIG.DAT" },
];

test("import: limits and names checked before anything is written; the replaced saves come back from the Saves menu", { timeout: 8 * LIMIT }, async () => {
  await savesDir();
  const file = (name, bytes) => {
    const out = path.join(process.env.WEB_WORK, name.replace(/\W+/g, "-") + ".zip");
    fs.writeFileSync(out, bytes);
    return out;
  };
  await withServer(async (server) => withBrowser({}, async (context) => {
    const page = await web.open(context, server.url);
    await ready(page);
    await write(page, "MINE.TXT", Buffer.from("mine"));
    await savedNow(page, savesDir.cached);
    const before = await savesFolder(page);
    for (const r of REFUSED) {
      const start = Date.now();
      await page.setInputFiles("#saves-file", file(r.name, r.bytes()));
      await notesSay(page, /was not loaded: .*Nothing changed\./, 20000);
      const said = await text(page, "notes-text");
      assert.match(said, r.why, r.name);
      assert.doesNotMatch(said.replace(/\.\.\/AUTOEXEC/, ""), RAW, `${r.name}: raw text in "${said}"`);
      console.log(`${r.name}: refused after ${Date.now() - start} ms`);
      assert.ok(Date.now() - start < (r.ms || 15000), `${r.name}: refused after ${Date.now() - start} ms`);
      assert.deepStrictEqual(await savesFolder(page), before, `${r.name} changed the saves`);
      await page.evaluate(() => { document.getElementById("notes").hidden = true; });
    }
    for (const a of ACCEPTED) {
      await Promise.all([page.waitForEvent("load"), page.setInputFiles("#saves-file", file(a.name, a.bytes()))]);
      await ready(page);
      const there = (await page.evaluate(async () => (await (await window.gameReady).fsTree()).nodes.map((n) => n.name)));
      assert.ok(there.includes(a.has) && !there.includes("MINE.TXT"), `${a.name}: on the drive`);
    }
    // The last import replaced the 1024 entries: the Saves menu brings them back.
    await page.click("#saves-button");
    await page.waitForSelector("#saves-back", { state: "visible", timeout: 5000 })
      .catch(() => assert.fail("the menu does not offer the replaced saves"));
    await Promise.all([page.waitForEvent("load"), page.click("#saves-back")]);
    await ready(page);
    const back = (await page.evaluate(async () => (await (await window.gameReady).fsTree()).nodes.map((n) => n.name)));
    assert.ok(back.includes("F1023.TXT") && !back.includes("BIG.DAT"), "the replaced saves are back");
  }));
});

// Every visible button of the page: its box and label.
function buttons(page) {
  return page.evaluate(() => [...document.querySelectorAll("button")].filter((b) => b.checkVisibility()).map((b) => {
    const r = b.getBoundingClientRect();
    return { label: b.textContent || b.title, key: b.dataset.key, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  }));
}

function checkThumbs(list, view, where) {
  for (const b of list) {
    assert.ok(b.right - b.left >= 44 && b.bottom - b.top >= 44, `${where}: "${b.label}" is ${b.right - b.left}x${b.bottom - b.top}`);
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= view.width + 0.5 && b.bottom <= view.height + 0.5, `${where}: "${b.label}" off the screen`);
  }
}

const VIEWS = [
  { name: "phone", touch: true, viewport: { width: 390, height: 844 } },
  { name: "tablet", touch: true, viewport: { width: 820, height: 1180 } },
  { name: "landscape phone", touch: true, viewport: { width: 844, height: 390 } },
  { name: "desktop", touch: false, viewport: { width: 1280, height: 720 } },
];

test("thumb: every button at least 44x44 on the screen and off the game's, the arrows a cross, no keys in a stopped tab", { timeout: 6 * LIMIT }, async () => {
  await savesDir();
  const manifest = JSON.parse(fs.readFileSync(path.join(folder(), "game.webmanifest"), "utf8"));
  assert.ok(manifest.short_name.length <= 12 && LAYOUT.name.startsWith(manifest.short_name), `short name ${manifest.short_name}`);
  assert.ok(manifest.icons.some((i) => i.purpose === "maskable" && fs.existsSync(path.join(folder(), i.src.split("?")[0]))), "a maskable icon");
  await withServer(async (server) => {
    for (const v of VIEWS) {
      const options = v.touch ? { isMobile: true, hasTouch: true, deviceScaleFactor: 2, viewport: v.viewport } : { viewport: v.viewport };
      await withBrowser(options, async (context) => {
        const page = await web.open(context, server.url);
        await ready(page);
        await page.waitForFunction(() => document.documentElement.classList.contains("playing"), null, { timeout: LIMIT });
        if (v.touch) await page.waitForSelector("#key-bar button[data-key='257']");
        const screen = await page.evaluate(() => {
          const r = document.getElementById("screen").getBoundingClientRect();
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
        });
        const list = await buttons(page);
        checkThumbs(list, v.viewport, v.name);
        for (const b of list) {
          const over = b.left < screen.right && b.right > screen.left && b.top < screen.bottom && b.bottom > screen.top;
          assert.ok(!over, `${v.name}: "${b.label}" covers the game's screen`);
        }
        assert.ok(list.some((b) => b.label === "Saves"), `${v.name}: a Saves button`);
        if (!v.touch) assert.ok(list.some((b) => /full screen/i.test(b.label)), "a full-screen button");
        if (v.touch) {
          const key = (code) => list.find((b) => b.key === String(code));
          const [left, up, down, right] = [263, 265, 264, 262].map(key);
          const mid = (b) => [(b.left + b.right) / 2, (b.top + b.bottom) / 2];
          assert.ok(Math.abs(mid(up)[0] - mid(down)[0]) < 1 && Math.abs(mid(left)[1] - mid(right)[1]) < 1 &&
            up.bottom <= left.top && left.bottom <= down.top && left.right <= up.left && up.right <= right.left,
          `${v.name}: the arrows are not a cross: ${JSON.stringify([left, up, down, right])}`);
          const bar = await page.evaluate(() => document.getElementById("key-bar").getBoundingClientRect().bottom);
          assert.ok(bar >= v.viewport.height * 0.85 || bar >= v.viewport.height - 200, `${v.name}: the bar ends at ${bar}`);
        }
        await page.click("#saves-button");
        await page.waitForSelector("#saves-export", { state: "visible" });
        checkThumbs(await buttons(page), v.viewport, `${v.name}, the Saves menu`);
        // A download closes the menu.
        await write(page, "A.TXT", Buffer.from("a"));
        await savedNow(page, savesDir.cached);
        await Promise.all([page.waitForEvent("download"), page.click("#saves-export")]);
        assert.ok(await page.isHidden("#saves-menu"), `${v.name}: the menu stays open after a download`);
        if (v.name !== "phone") return;
        // Taken over: the message's button, and no keys.
        const other = await web.open(context, server.url, { fresh: true });
        await other.waitForSelector("#message-buttons button");
        checkThumbs(await buttons(other), v.viewport, "the waiting tab");
        await other.click("#message-buttons button");
        await page.waitForFunction(() => /another tab now/.test(document.getElementById("message-text").textContent));
        assert.ok(await page.isHidden("#key-bar"), "the stopped tab shows its key bar");
        checkThumbs(await buttons(page), v.viewport, "the stopped tab");
      });
    }
  });
});
