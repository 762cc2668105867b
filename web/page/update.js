// A new build of the folder, noticed while the game runs: the page asks
// for its own address when the tab is shown again, when the browser is
// back online and every quarter of an hour.  The new build's worker
// fetches its files in the background; then the page says so and offers
// to reload, which saves first and lets the new worker take over.
import { buildOf } from "./offline.js";

const EVERY_MS = 15 * 60 * 1000;
const TAKE_OVER_MS = 3000;

async function buildOnServer() {
  const response = await fetch(location.href.split("#")[0], { cache: "no-cache" });
  if (!response.ok) return null;
  const page = new DOMParser().parseFromString(await response.text(), "text/html");
  return JSON.parse(page.getElementById("game-config")?.textContent || "{}").build || null;
}

// Resolves once the new build's worker has its files (or could not get them).
async function fetchBuild(build) {
  const sw = navigator.serviceWorker;
  if (!sw) return null;
  const registration = await sw.register(`sw.js?build=${build}`, { updateViaCache: "none" });
  const worker = () => [registration.installing, registration.waiting].find((w) => buildOf(w) === build);
  await new Promise((resolve) => {
    const check = () => {
      const w = worker();
      if (!w || w.state !== "installing") return resolve();
      w.addEventListener("statechange", check, { once: true });
    };
    registration.addEventListener("updatefound", check);
    check();
  });
  return worker() || null;
}

// The new worker in charge before the page reloads, so that the reload is
// the new build's from its first file.
async function reload(worker, save) {
  await save();
  if (worker && navigator.serviceWorker.controller) {
    await new Promise((resolve) => {
      navigator.serviceWorker.addEventListener("controllerchange", resolve, { once: true });
      setTimeout(resolve, TAKE_OVER_MS);
      worker.postMessage("activate");
    });
  }
  location.reload();
}

function offer(worker, save) {
  const bar = document.createElement("div");
  bar.id = "update";
  const words = document.createElement("p");
  words.textContent = "A new version of the game is ready. Reloading saves your game first.";
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Reload";
  button.addEventListener("click", () => {
    button.disabled = true;
    words.textContent = "Saving, then reloading";
    reload(worker, save);
  });
  bar.append(words, button);
  document.getElementById("screen").append(bar);
}

// save: the page's last save before it reloads.
export function watchForNewBuild(build, save) {
  let looking = false, found = false;
  async function look() {
    if (looking || found) return;
    looking = true;
    try {
      const newer = await buildOnServer();
      if (newer && newer !== build) {
        found = true;
        offer(await fetchBuild(newer).catch(() => null), save);
      }
    } catch {
      // offline, or the server is not answering: next time
    } finally {
      looking = false;
    }
  }
  setInterval(look, EVERY_MS);
  document.addEventListener("visibilitychange", () => { if (!document.hidden) look(); });
  addEventListener("online", look);
}
