// The page's first visits and its rest, in headless Chromium:
//   NODE_PATH=build/web-build/npm/node_modules node web/bench/visits.js LAYOUT.json [MAKE_WEB.py [RUNS]]
// prints JSON: seconds from navigation to the first module's screen on a
// first visit (the bundled session: the simulator writes its transcript
// line just after its screen) at full speed and over a 1.6 Mbit/s line
// (serve.py's, which the service worker's requests share), and the CPU of
// Chromium's processes (% of one core) while the first module waits for a
// key, the tab visible and hidden.  Headless Chromium reports every tab
// visible: "hidden" drives the page's own visibility handling.  MAKE_WEB
// (default: this tree's) lays the folders out, so another tree's page can
// be measured by the same run; RUNS (default 1) runs give their medians.
"use strict";
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const web = require("../headless_chromium");

const [layoutFile, makeWeb = path.join(__dirname, "..", "make_web.py"), runs = "1"] = process.argv.slice(2);
const SESSION = path.join(__dirname, "..", "..", "modsim", "sessions", "default.txt");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function layOut(out, ...options) {
  execFileSync("python3", [makeWeb, layoutFile, out, ...options]);
  return out;
}

async function firstVisit(folder, kbit) {
  const server = await web.serve(folder, [], kbit);
  const context = await web.launch();
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.goto(server.url, { waitUntil: "commit" });
    await page.waitForFunction(() => window.gameReady, null, { timeout: 120000 });
    return await page.evaluate(async () => {
      const ci = await window.gameReady;
      while (!(await ci.fsTree()).nodes.some((n) => n.name === "TRANSCR.TXT")) await new Promise((r) => setTimeout(r, 5));
      return performance.now() / 1000;
    });
  } finally {
    await context.close();
    server.stop();
  }
}

// CPU seconds of this process's descendants (Chromium's processes), from /proc.
function childrenCpu() {
  const tick = 100;
  const parent = new Map(), cpu = new Map();
  for (const pid of fs.readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(pid), Number(f[1]));
      cpu.set(Number(pid), (Number(f[11]) + Number(f[12])) / tick);
    } catch {
      // ended meanwhile
    }
  }
  const ours = (pid) => pid === process.pid || (parent.has(pid) && pid > 1 && ours(parent.get(pid)));
  let total = 0;
  for (const [pid, seconds] of cpu) if (pid !== process.pid && ours(pid)) total += seconds;
  return total;
}

async function cpuOver(seconds) {
  const before = childrenCpu(), start = Date.now();
  await sleep(seconds * 1000);
  return Math.round((100 * (childrenCpu() - before)) / ((Date.now() - start) / 1000));
}

async function resting(folder) {
  const server = await web.serve(folder);
  const context = await web.launch();
  try {
    const page = await web.open(context, server.url);
    await page.evaluate(() => window.gameReady.then(() => true));
    await sleep(3000);
    const visible = await cpuOver(10);
    await web.setHidden(page, true);
    await sleep(1000);
    const hidden = await cpuOver(10);
    return { visible, hidden };
  } finally {
    await context.close();
    server.stop();
  }
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "game-visits-"));
  try {
    const session = layOut(path.join(work, "session"), "--script", SESSION, "--unattended");
    const keys = layOut(path.join(work, "keys"));
    const got = [];
    for (let i = 0; i < Number(runs); i++) {
      const { visible, hidden } = await resting(keys);
      got.push({ first_visit_s: await firstVisit(session), first_visit_1600kbit_s: await firstVisit(session, 1600),
        cpu_visible_percent: visible, cpu_hidden_percent: hidden });
    }
    const median = (k) => got.map((g) => g[k]).sort((a, b) => a - b)[Math.floor(got.length / 2)];
    console.log(JSON.stringify(Object.fromEntries(Object.keys(got[0]).map((k) => [k, Number(median(k).toFixed(2))]))));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
