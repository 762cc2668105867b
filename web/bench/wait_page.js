// The page with a module waiting for a key, for its CPU to be measured:
//   node wait_page.js URL SETTLE_SECONDS WINDOW_SECONDS
// prints "waiting" once the engine has run SETTLE s, "done" WINDOW s later
// ("answered" if the module took an answer, so nothing waited).
"use strict";
const { launch, open } = require("../headless_chromium");

const sleep = (s) => new Promise((r) => setTimeout(r, s * 1000));

async function main() {
  const [url, settle, window] = process.argv.slice(2).map((x, i) => (i ? Number(x) : x));
  const context = await launch();
  try {
    const page = await open(context, url);
    await page.evaluate(async () => { await window.gameReady; });
    await sleep(settle);
    console.log("waiting");
    await sleep(window);
    // The first module writes its transcript line only once answered.
    const answered = await page.evaluate(async () =>
      (await (await window.gameReady).fsTree()).nodes.some((n) => n.name === "TRANSCR.TXT"));
    console.log(answered ? "answered" : "done");
  } finally {
    await context.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
