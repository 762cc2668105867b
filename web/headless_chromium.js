// Drives the game's page in headless Chromium: for ./play --web's
// unattended runs and for the tests.  Debian's chromium from PATH; no
// request may leave 127.0.0.1.
"use strict";
const { chromium } = require("playwright-core");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const END_MARKER = "ENDED.TXT";

function chromiumPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error("no chromium on PATH (tools/install-deps installs it)");
}

// A fresh profile each time; these switches keep Chromium's own services
// (updates, sync, field trials) from reaching out.
// options: playwright's context options (a phone's isMobile, hasTouch, viewport).
async function launch(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "game-web-"));
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic", "--enable-unsafe-swiftshader"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), headless: true, args, ...options,
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// The page at url; every request for another host fails and is kept in
// page.outside.  Routing turns the HTTP cache off: { route: false } for
// tests of caching, which then watch the requests instead.
async function open(context, url, { route = true, fresh = false } = {}) {
  const page = (!fresh && context.pages()[0]) || await context.newPage();
  page.outside = [];
  if (!route) {
    page.on("request", (r) => {
      const where = new URL(r.url());
      if (!["127.0.0.1", ""].includes(where.hostname) && !where.protocol.startsWith("blob")) page.outside.push(where.href);
    });
    await page.goto(url);
    return page;
  }
  await page.route("**/*", (route) => {
    const where = new URL(route.request().url());
    if (where.hostname === "127.0.0.1") return route.continue();
    page.outside.push(where.href);
    return route.abort();
  });
  await page.goto(url);
  return page;
}

// A file of C: once it is there, and larger than `over` bytes.  fsReadFile
// on a missing file never settles in the engine's worker, and spoils that
// name: wait for fsTree.
async function readWhenThere(page, name, timeoutMs, over = -1) {
  const bytes = await page.evaluate(async ([name, timeoutMs, over]) => {
    const end = performance.now() + timeoutMs;
    // An engine that never starts must not hold the run up for ever.
    const ci = await Promise.race([window.gameReady, new Promise((r) => setTimeout(r, timeoutMs))]);
    if (!ci) return null;
    while (!(await ci.fsTree()).nodes.some((n) => n.name === name && n.size > over)) {
      if (performance.now() > end) return null;
      await new Promise((r) => setTimeout(r, 50));
    }
    return Array.from(await ci.fsReadFile(name));
  }, [name, timeoutMs, over]);
  if (bytes === null) throw new Error(`${name} did not appear within ${timeoutMs / 1000} s`);
  return Buffer.from(bytes);
}

// Files of C: that exist now, by name; missing ones are left out.
async function readIfThere(page, names) {
  const found = await page.evaluate(async (names) => {
    const ci = await Promise.race([window.gameReady, new Promise((r) => setTimeout(r, 5000))]);
    if (!ci) return {};
    const there = new Set((await ci.fsTree()).nodes.map((n) => n.name));
    const out = {};
    for (const name of names.filter((n) => there.has(n))) out[name] = Array.from(await ci.fsReadFile(name));
    return out;
  }, names);
  return Object.fromEntries(Object.entries(found).map(([k, v]) => [k, Buffer.from(v)]));
}

// An unattended folder's session: until the shell has ended, then its files.
async function session(page, names, timeoutMs) {
  await readWhenThere(page, END_MARKER, timeoutMs);
  return readIfThere(page, names);
}

// serve.py on folder, each answer with headers ["Name: value", ...], over
// a line of kbit kbit/s when given, each answer a line in log when given,
// never answering for the file stall; resolves to { url, stop }.
function serve(folder, headers = [], kbit = null, log = null, stall = null) {
  const server = spawn("python3", [path.join(__dirname, "serve.py"), folder, ...headers.flatMap((h) => ["--header", h]),
    ...(kbit ? ["--kbit", String(kbit)] : []), ...(log ? ["--log", log] : []),
    ...(stall ? ["--stall", stall] : [])],
    { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    server.on("error", reject);
    server.on("exit", (code) => reject(new Error(`serve.py ended (${code})`)));
    readline.createInterface({ input: server.stdout }).once("line", (url) => {
      resolve({ url, stop: () => server.kill() });
    });
  });
}

// Headless Chromium reports every tab visible: the page's own visibility
// handling, driven.
function setHidden(page, hidden) {
  return page.evaluate((hidden) => {
    if (hidden) {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    } else {
      delete document.hidden;
      delete document.visibilityState;
    }
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

module.exports = { END_MARKER, launch, open, readWhenThere, readIfThere, session, serve, setHidden };
