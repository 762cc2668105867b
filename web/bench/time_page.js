// One run of a benchmark folder in the page:
//   node time_page.js URL SECONDS
// prints JSON: ms from navigation to TRANSCR.TXT (the first module's line,
// written just after its screen), to T.TXT (made just before the shell
// starts) and to the end marker, and T.TXT's BIOS tick counts.
"use strict";
const { launch, open, readIfThere, END_MARKER } = require("../headless_chromium");

async function main() {
  const [url, seconds] = process.argv.slice(2);
  const context = await launch();
  try {
    const page = await open(context, url);
    // performance.now() counts from the page's navigation.
    const times = await page.evaluate(async ([marker, limit]) => {
      const ci = await window.gameReady;
      const seen = {};
      while (!seen[marker] && performance.now() < limit) {
        for (const n of (await ci.fsTree()).nodes) seen[n.name] ??= performance.now();
        await new Promise((r) => setTimeout(r, 5));
      }
      return { first: seen["TRANSCR.TXT"] ?? null, ticks_made: seen["T.TXT"] ?? null, end: seen[marker] ?? null };
    }, [END_MARKER, Number(seconds) * 1000]);
    const files = await readIfThere(page, ["T.TXT"]);
    times.ticks = files["T.TXT"] ? files["T.TXT"].toString() : null;
    console.log(JSON.stringify(times));
  } finally {
    await context.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
