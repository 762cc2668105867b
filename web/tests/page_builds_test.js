// Every visit runs one build, in headless Chromium: the ways a page starts
// (a hard reload, a failed install, the server gone midway...) each reach
// the game or a message with a button within seconds; a first visit asks
// for no file twice; a new build is played whole, reload after reload, and
// a running page is told of it; damaged copies in the worker's cache are
// fetched again; a hidden tab pauses the engine after a save.
// WEB_LAYOUT names the build's layout.json, WEB_WORK a scratch folder.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const web = require("../headless_chromium");
const { savedNow, savesDirOf } = require("./saved");

const ROOT = path.join(__dirname, "..", "..");
const GAME = JSON.parse(fs.readFileSync(process.env.WEB_LAYOUT, "utf8")).name;
const LIMIT = 60 * 1000;
// What "within seconds" means on a loaded machine.
const SOON = 15 * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A folder laid out by make_web.py; with mark, from a copy of the page's
// sources whose every file differs from the tree's, as a new build's would.
function layOut(name, { mark = null, options = [] } = {}) {
  // Names of their own beside the other page tests' folders.
  name = `builds-${name}`;
  const out = path.join(process.env.WEB_WORK, name);
  let makeWeb = path.join(ROOT, "web", "make_web.py"), layout = process.env.WEB_LAYOUT;
  if (mark) {
    const src = path.join(process.env.WEB_WORK, `${name}-src`);
    fs.rmSync(src, { recursive: true, force: true });
    fs.cpSync(path.join(ROOT, "web"), src, { recursive: true, filter: (p) => !p.includes("node_modules") && !p.includes(`${path.sep}tests`) });
    for (const file of fs.readdirSync(path.join(src, "page"))) {
      const comment = file.endsWith(".css") ? `/* ${mark} */\n` : file.endsWith(".html") ? `<!-- ${mark} -->\n` : `// ${mark}\n`;
      fs.appendFileSync(path.join(src, "page", file), comment);
    }
    makeWeb = path.join(src, "make_web.py");
    layout = path.join(src, "layout.json");
    const page = path.join(src, "page", path.basename(JSON.parse(fs.readFileSync(process.env.WEB_LAYOUT)).page));
    fs.writeFileSync(layout, JSON.stringify({ ...JSON.parse(fs.readFileSync(process.env.WEB_LAYOUT)), page }));
  }
  execFileSync("python3", [makeWeb, layout, out, ...options]);
  return out;
}

const sha = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");
const buildOf = (folder) => fs.readFileSync(path.join(folder, "index.html"), "utf8").match(/"build": "(\w+)"/)[1];

// Every response the page gets for a file of the folder, by name: its
// digest, wherever it came from (the server, the HTTP cache, the worker).
function watchBodies(page) {
  const got = [];
  page.on("response", (r) => {
    const name = new URL(r.url()).pathname.slice(1) || "index.html";
    if (r.status() === 200) got.push(r.body().then((b) => [name, sha(b)], () => null));
  });
  return async () => Object.fromEntries((await Promise.all(got.splice(0))).filter(Boolean));
}

// Names of the files the page got that are not the folder's as it is now.
function notOf(folder, bodies) {
  return Object.entries(bodies).filter(([name, digest]) => {
    const file = path.join(folder, name);
    return fs.existsSync(file) && sha(fs.readFileSync(file)) !== digest;
  }).map(([name]) => name);
}

const ready = (page, ms = LIMIT) => page.waitForFunction(() => window.gameReady, null, { timeout: ms })
  .then(() => page.evaluate(() => window.gameReady.then(() => true)));
const shown = (page) => page.evaluate(() => document.getElementById("message").hidden ? null : {
  text: document.getElementById("message-text").textContent,
  buttons: document.querySelectorAll("#message-buttons button").length,
});

// The game, or a message with a button: what the player gets within ms.
async function outcome(page, ms = SOON) {
  const end = Date.now() + ms;
  for (;;) {
    const state = await page.evaluate(() => Promise.race([window.gameReady?.then(() => "game"),
      new Promise((r) => setTimeout(() => r(null), 200))])).catch(() => null);
    if (state === "game") return "game";
    const message = await shown(page).catch(() => null);
    if (message?.buttons) return `message: ${message.text}`;
    if (Date.now() > end) return `nothing within ${ms / 1000} s (${await page.evaluate(() => document.getElementById("loading-what").textContent).catch((e) => e.message)})`;
    await sleep(200);
  }
}

// Lines of TRANSCR.TXT on the page's drive; Enter until one more.
async function lines(page) {
  const found = await web.readIfThere(page, ["TRANSCR.TXT"]);
  return (found["TRANSCR.TXT"] || "").toString().split(/\r?\n/).filter((l) => l.trim());
}
async function answerOne(page) {
  const before = (await lines(page)).length;
  const end = Date.now() + LIMIT;
  while ((await lines(page)).length === before) {
    assert.ok(Date.now() < end, "no module took the key");
    await page.keyboard.press("Enter");
    await sleep(250);
  }
  return lines(page);
}

function hardReload(page) {
  return page.context().newCDPSession(page).then((cdp) => cdp.send("Page.reload", { ignoreCache: true }));
}

// Each start: what is done before the page is opened (or reopened) and
// what the player must get.  visit: one visit first; then(page, server):
// the start itself.
const STARTS = [
  { name: "a first visit", then: () => {} },
  { name: "a reload", visit: true, then: (page) => page.reload() },
  // Sooner than the page gives up on a worker that stalls.
  { name: "a hard reload", visit: true, wait: 7000, then: (page) => hardReload(page) },
  { name: "a hard reload, then a reload", visit: true, wait: 7000, then: async (page) => {
    await hardReload(page);
    await ready(page, 7000);
    await page.reload();
  } },
  { name: "a new tab, the first one closed", visit: true, then: async (page, server) => {
    const tab = await page.context().newPage();
    await page.close();
    await tab.goto(server.url);
    return tab;
  } },
  { name: "a reload with the server gone", visit: true, then: async (page, server) => {
    server.stop();
    await sleep(300);
    await page.reload();
  } },
  { name: "a reload while the first install runs (slow line)", kbit: 1600, wait: 2 * LIMIT, then: async (page) => {
    await page.waitForFunction(() => /Loading the game's files/.test(document.getElementById("loading-what").textContent));
    await page.reload({ waitUntil: "commit" });
  } },
  { name: "an install that fails (a file missing on the server)", missing: "icon-512.png", then: () => {} },
  { name: "an install that hangs (a file the server never sends)", stall: "icon-512.png", wait: 25 * 1000, then: () => {} },
  { name: "a page script the server never sends", stall: "main.js", commit: true, wait: 45 * 1000,
    want: /^message: The page's scripts did not start/, then: () => {} },
  { name: "the server gone during the first install", kbit: 1600, want: /^message: .*could not start/, then: async (page, server) => {
    await page.waitForFunction(() => /Loading the game's files/.test(document.getElementById("loading-what").textContent));
    server.stop();
  } },
];

test("starts: each way a page starts reaches the game or says so with a button, within seconds; no file twice on a first visit", { timeout: 12 * LIMIT }, async () => {
  const failed = [];
  for (const start of STARTS) {
    const folder = layOut("starts");
    if (start.missing) fs.rmSync(path.join(folder, start.missing));
    const log = path.join(process.env.WEB_WORK, "builds-starts.log");
    fs.rmSync(log, { force: true });
    const server = await web.serve(folder, [], start.kbit, log, start.stall);
    const context = await web.launch();
    try {
      let page = context.pages()[0];
      if (start.commit) await page.goto(server.url, { waitUntil: "commit" });
      else page = await web.open(context, server.url, { route: false });
      if (start.visit) await ready(page);
      if (!start.visit && !start.kbit && !start.stall) {
        // A first visit: the page's files, the worker's copy and the game, each once.
        assert.strictEqual(await outcome(page), "game", start.name);
        const answered = fs.readFileSync(log, "utf8").trim().split("\n").filter((l) => l.startsWith("200 "))
          .map((l) => l.slice(4).split("?")[0].replace(/\/$/, "/index.html"));
        const twice = answered.filter((n, i) => answered.indexOf(n) !== i);
        if (!start.missing) assert.deepStrictEqual(twice, [], `${start.name}: downloaded twice`);
      }
      const other = await Promise.resolve().then(() => start.then(page, server)).catch((e) => e);
      if (other instanceof Error) {
        failed.push(`${start.name}: ${other.message.split("\n")[0]}`);
        continue;
      }
      if (other?.goto) page = other;
      const got = await outcome(page, start.wait || SOON);
      if (!(start.want || /^game$/).test(got)) failed.push(`${start.name}: ${got}`);
    } finally {
      await context.close();
      server.stop();
    }
  }
  assert.deepStrictEqual(failed, []);
});

test("new build: a reload after a new build gets every file of it, reload after reload", { timeout: 4 * LIMIT }, async () => {
  const folder = layOut("whole");
  await withServer(folder, async (server) => {
    const context = await web.launch();
    try {
      const page = context.pages()[0] || await context.newPage();
      const bodies = watchBodies(page);
      await page.goto(server.url);
      await ready(page);
      assert.deepStrictEqual(notOf(folder, await bodies()), [], "the first build");
      layOut("whole", { mark: "the next build", options: ["--quick"] });
      for (const visit of ["the first reload", "the second reload", "the third"]) {
        await page.reload();
        await ready(page);
        const got = await bodies();
        assert.ok(got["main.js"] && got["game.jsdos"], `${visit}: ${Object.keys(got)}`);
        assert.deepStrictEqual(notOf(folder, got), [], `${visit}: files of the old build`);
      }
    } finally {
      await context.close();
    }
  });
});

async function withServer(folder, body, kbit) {
  const server = await web.serve(folder, [], kbit);
  try {
    await body(server);
  } finally {
    server.stop();
  }
}

test("told: a running page says a new version is ready; its Reload saves first and plays the new build", { timeout: 3 * LIMIT }, async () => {
  const folder = layOut("told");
  await withServer(folder, async (server) => {
    const context = await web.launch();
    try {
      const page = await web.open(context, server.url, { route: false });
      await ready(page);
      await answerOne(page);
      layOut("told", { mark: "a build out while playing", options: ["--quick"] });
      // The player comes back to the tab.
      await web.setHidden(page, true);
      await web.setHidden(page, false);
      await page.waitForSelector("#update button", { timeout: LIMIT });
      assert.match(await page.textContent("#update"), /new version of the game is ready/);
      // A rewrite of the same size, which the page's loop would only see later.
      const write = (text) => page.evaluate(async (text) => (await window.gameReady).fsWriteFile("LAST.TXT", new TextEncoder().encode(text)), text);
      await write("first");
      await savedNow(page, await savesDirOf(GAME));
      await write("final");
      const bodies = watchBodies(page);
      await Promise.all([page.waitForEvent("load", { timeout: LIMIT }), page.click("#update button")]);
      await ready(page);
      assert.strictEqual(await page.evaluate(() => JSON.parse(document.getElementById("game-config").textContent).build), buildOf(folder));
      assert.deepStrictEqual(notOf(folder, await bodies()), [], "files of the old build");
      assert.strictEqual(String((await web.readIfThere(page, ["LAST.TXT"]))["LAST.TXT"]), "final", "what the game wrote just before");
      assert.strictEqual((await lines(page)).length, 1);
    } finally {
      await context.close();
    }
  });
});

// Each file of the worker's cache damaged after one visit: the reload
// plays and says what it replaced; offline, a page script that cannot be
// had is said with a button.
const DAMAGED = [
  { file: "main.js" },
  { file: "js-dos.js" },
  { file: "wdosbox.wasm" },
  { file: "game.jsdos" },
  { file: "page.css" },
  { file: "main.js", offline: true, want: /^message: The page could not load its file main\.js/ },
];

test("damaged cache: each damaged file is fetched again and the page says so; offline it says it cannot load", { timeout: 8 * LIMIT }, async () => {
  const folder = layOut("damaged");
  const failed = [];
  for (const bad of DAMAGED) {
    const name = `${bad.file}${bad.offline ? " offline" : ""}`;
    const server = await web.serve(folder);
    const context = await web.launch();
    try {
      const page = await web.open(context, server.url, { route: false });
      await ready(page);
      await page.evaluate(async (file) => {
        for (const key of await caches.keys()) {
          const cache = await caches.open(key);
          if (await cache.match(file)) await cache.put(file, new Response("damaged"));
        }
      }, bad.file);
      if (bad.offline) {
        // Nor in the browser's HTTP cache, which the worker would take it from.
        await (await context.newCDPSession(page)).send("Network.clearBrowserCache");
        server.stop();
      }
      await page.reload();
      const got = await outcome(page);
      if (!(bad.want || /^game$/).test(got)) {
        failed.push(`${name}: ${got}`);
        continue;
      }
      if (bad.offline) continue;
      await page.waitForFunction(() => !document.getElementById("notes").hidden, null, { timeout: SOON }).catch(() => {});
      const said = await page.evaluate(() => document.getElementById("notes").hidden ? "" : document.getElementById("notes-text").textContent);
      if (!said.includes(`damaged copy of ${bad.file}`)) failed.push(`${name}: the page said "${said}"`);
      const again = await page.evaluate(async (file) => {
        for (const key of await caches.keys()) {
          const hit = await (await caches.open(key)).match(file);
          if (hit) return (await hit.arrayBuffer()).byteLength;
        }
        return null;
      }, bad.file);
      if (again !== fs.statSync(path.join(folder, bad.file)).size) failed.push(`${name}: the cache holds ${again} bytes`);
    } finally {
      await context.close();
      server.stop();
    }
  }
  assert.deepStrictEqual(failed, []);
});

// Frames the engine draws in ms.
function frames(page, ms) {
  return page.evaluate(async (ms) => {
    const ci = await window.gameReady;
    let n = 0, counting = true;
    ci.events().onFrame(() => { if (counting) n++; });
    await new Promise((r) => setTimeout(r, ms));
    counting = false;
    return n;
  }, ms);
}

test("hidden: a hidden tab saves, then the engine stops drawing; shown again it goes on where it was", { timeout: 2 * LIMIT }, async () => {
  await withServer(layOut("hidden"), async (server) => {
    const context = await web.launch();
    try {
      const page = await web.open(context, server.url);
      await ready(page);
      const before = await answerOne(page);
      assert.ok(await frames(page, 1000) > 0, "a running engine draws");
      await page.evaluate(async () => (await window.gameReady).fsWriteFile("HIDDEN.TXT", new TextEncoder().encode("just before")));
      const paused = page.evaluate(() => new Promise((r) => addEventListener("game-paused", r, { once: true })));
      await web.setHidden(page, true);
      await paused;
      const saved = await page.evaluate(async () => {
        const root = await (await navigator.storage.getDirectory()).getDirectoryHandle("game-saves");
        for await (const dir of root.values()) return (await (await (await dir.getFileHandle("current.zip")).getFile()).text()).includes("HIDDEN.TXT");
        return false;
      });
      assert.ok(saved, "the save before the pause holds what the game wrote");
      assert.strictEqual(await frames(page, 1500), 0, "frames while hidden");
      await web.setHidden(page, false);
      assert.ok(await frames(page, 1500) > 0, "frames once shown");
      const after = await answerOne(page);
      assert.deepStrictEqual(after.slice(0, before.length), before);
      assert.match(after[before.length], new RegExp(`^${before.length + 1} `));
    } finally {
      await context.close();
    }
  });
});
