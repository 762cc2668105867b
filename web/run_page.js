// An unattended session in the page, for ./play --web:
//   node run_page.js URL OUT_DIR SECONDS
// copies TRANSCR.TXT and WATCH.TXT out of the game's drive into OUT_DIR.
// Exit code 0 when the shell ended in time, 2 when it did not, 3 when the
// page asked for anything outside 127.0.0.1.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { launch, open, readIfThere, session } = require("./headless_chromium");

const FILES = ["TRANSCR.TXT", "WATCH.TXT"];

async function main() {
  const [url, out, seconds] = process.argv.slice(2);
  const context = await launch();
  let code = 0;
  try {
    const page = await open(context, url);
    let files;
    try {
      files = await session(page, FILES, Number(seconds) * 1000);
    } catch (e) {
      console.error(e.message);
      files = await readIfThere(page, FILES);
      code = 2;
    }
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(out, name), bytes);
    if (page.outside.length) {
      console.error(`the page asked for addresses outside 127.0.0.1: ${page.outside.join(", ")}`);
      code = code || 3;
    }
  } finally {
    await context.close();
  }
  return code;
}

main().then((code) => process.exit(code), (e) => {
  console.error(e);
  process.exit(1);
});
