// The game's page: the loading bar, one running tab, the game in the
// engine with the player's saves, the key bar on a touch screen, and the
// saves' export and import.  The build's facts are in #game-config.
import { offlineCopy, repairs } from "./offline.js";
import { oneTab } from "./one_tab.js";
import { Saves, savesKey, SIZE_LIMIT } from "./saves.js";
import { keyBar, touchOnly } from "./key_bar.js";
import { entries, fingerprint, without } from "./zip.js";
import { downloadBundle } from "./bundle.js";
import { watchForNewBuild } from "./update.js";
import { restWhenHidden } from "./pause.js";

const config = JSON.parse(document.getElementById("game-config").textContent);
const $ = (id) => document.getElementById(id);
const folder = new URL(".", location.href).pathname;
const key = savesKey(config.name, folder, config.saves);

let ready;
// For tests and a publisher's own script: the engine's command interface.
window.gameReady = new Promise((resolve) => { ready = resolve; });

// The loading screen: the game's name, a bar and what is loading.
function loading(what, fraction) {
  $("loading-what").textContent = what;
  if (fraction === undefined) $("loading-bar").removeAttribute("value");
  else $("loading-bar").value = Math.min(1, fraction);
}

// A message in words on the loading screen, with buttons [label, action].
function say(text, buttons = []) {
  document.documentElement.classList.add("stopped");
  $("loading").hidden = false;
  $("loading-progress").hidden = true;
  $("message-text").textContent = text;
  const row = $("message-buttons");
  row.replaceChildren(...buttons.map(([label, action]) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    b.addEventListener("click", action);
    return b;
  }));
  $("message").hidden = false;
}

// Notes about the saves, beside the game until dismissed.
function note(lines) {
  if (!lines.length) return;
  $("notes-text").textContent = lines.join(" ");
  $("notes").hidden = false;
  $("notes-close").onclick = () => { $("notes").hidden = true; };
}

function mb(bytes) {
  return (bytes / 1e6).toFixed(1) + " MB";
}

async function dosboxConf(bundle) {
  const entry = entries(bundle).find((e) => e.name === ".jsdos/dosbox.conf");
  const data = bundle.subarray(entry.dataStart, entry.dataEnd);
  if (entry.method === 0) return new TextDecoder().decode(data);
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  return new Response(stream).text();
}

// The loading screen stays until the first module runs, so that no DOS
// start-up screen shows; or until the shell has ended or has run alone
// for a while (it may be saying why it stopped).
const BEFORE_MODULES = new Set(["", "COMMAND", "GAMESHEL", "QUICKSHL", "WATCH"]);
async function revealAtFirstModule(ci) {
  let shellSince = null, seenShell = false;
  for (;;) {
    const program = String(await ci.getRunningProgram()).toUpperCase();
    const now = performance.now();
    if (program === "GAMESHEL" || program === "QUICKSHL") {
      seenShell = true;
      shellSince ??= now;
    }
    if (!BEFORE_MODULES.has(program) || (seenShell && program !== "GAMESHEL" && program !== "QUICKSHL") ||
        (shellSince !== null && now - shellSince > 3000)) break;
    await new Promise((r) => setTimeout(r, 25));
  }
  // Then the first frame that is not all black: the module's screen.
  let drawn = false;
  await new Promise((resolve) => {
    setTimeout(resolve, 1000);
    ci.events().onFrame((rgb, rgba) => {
      const px = rgb || rgba;
      if (drawn || !px) return;
      for (let i = 0; i < px.length; i += 1) {
        if (px[i] !== 0 && (!rgba || i % 4 !== 3)) {
          drawn = true;
          return resolve();
        }
      }
    });
  });
  drawn = true;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  reveal();
}

function reveal() {
  $("loading").hidden = true;
  $("saves-button").hidden = false;
  document.documentElement.classList.add("playing");
}

// The engine saves only when asked.  Once a second the page asks whether
// the drive's files changed (their names and sizes), every fifth second
// for the changes themselves, and writes a save only when the archive's
// names, sizes and CRCs differ from the last one.
function keepSaving(ci, saves, firstPrint) {
  let lastTree = null, lastPrint = firstPrint, quiet = 0, busy = null, stopped = false;
  const allowed = (name) => saves.mayWrite(name);

  function treeOf(node, path = "") {
    return (node.nodes || []).map((n) => n.nodes ? treeOf(n, path + n.name + "/") : `${path}${n.name}:${n.size}`).join("\n");
  }

  async function save(force) {
    const tree = treeOf(await ci.fsTree());
    if (!force && tree === lastTree && ++quiet < 5) return;
    lastTree = tree;
    quiet = 0;
    let changes = await ci.persist(true);
    if (changes === null || changes.length === 0) return;
    const list = entries(changes);
    if (!list.every((e) => allowed(e.name))) changes = without(changes, list, allowed);
    const print = fingerprint(changes);
    if (print === lastPrint) return;
    await saves.save(changes);
    lastPrint = print;
    window.dispatchEvent(new Event("game-saved"));
  }

  function once(force = false) {
    if (stopped) return busy || Promise.resolve();
    busy = (busy || Promise.resolve()).then(() => save(force)).catch((e) => console.error("saving failed", e));
    return busy;
  }
  const timer = setInterval(() => once(), 1000);
  document.addEventListener("visibilitychange", () => { if (document.hidden) once(true); });
  addEventListener("pagehide", () => once(true));
  // The last save, then no more: for a take-over and an import; now(): a save now.
  return Object.assign(async () => {
    clearInterval(timer);
    await once(true);
    stopped = true;
    await busy;
  }, { now: () => once(true) });
}

async function exportSaves(saves) {
  const bytes = await saves.current();
  if (!bytes) return note(["Nothing is saved yet."]);
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type: "application/zip" }));
  a.download = `${config.name.replace(/[^A-Za-z0-9]+/g, "-")}-saves-${new Date().toISOString().slice(0, 10)}.zip`;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

async function importSaves(saves, file, stopSaving) {
  if (file.size > SIZE_LIMIT) return note([`${file.name} was not loaded: it is larger than ${SIZE_LIMIT / 1024 / 1024} MB. Nothing changed.`]);
  const bytes = new Uint8Array(await file.arrayBuffer());
  try {
    await saves.checkImport(bytes);
  } catch (e) {
    return note([`${file.name} was not loaded: ${e.message}. Nothing changed.`]);
  }
  await stopSaving();
  await saves.save(bytes);
  location.reload();
}

function savesMenu(saves, stopSaving) {
  $("saves-button").addEventListener("click", () => { $("saves-menu").hidden = !$("saves-menu").hidden; });
  $("saves-export").addEventListener("click", () => exportSaves(saves));
  $("saves-import").addEventListener("click", () => $("saves-file").click());
  $("saves-file").addEventListener("change", () => {
    const file = $("saves-file").files[0];
    $("saves-file").value = "";
    $("saves-menu").hidden = true;
    if (file) importSaves(saves, file, stopSaving);
  });
}

// The game until another tab takes over: resolves when it has stopped.
async function play(onTakeOver) {
  loading("Getting the game ready to play offline", 0);
  const offline = await offlineCopy(config.build, (loaded, total, file) =>
    loading(`Loading the game's files (${mb(loaded)} of ${mb(total)}, ${file})`, loaded / total));
  console.log(offline);

  loading("Reading the saves");
  const saves = await Saves.open(key, config.shipped);
  const { bytes: saved, notes } = await saves.load();
  const start = saved || (config.legacySaves && await adoptLegacy(saves, notes)) || null;

  loading(`Loading the game (${mb(config.bundle.size)})`, 0);
  const { bytes: bundle, notes: bundleNotes } = await downloadBundle(config.bundle, (got) =>
    loading(`Loading the game (${mb(got)} of ${mb(config.bundle.size)})`, got / config.bundle.size));
  note([...notes, ...bundleNotes]);

  loading("Loading the engine");
  await import(`./js-dos.js${config.engine}`);
  loading("Starting DOS");
  const conf = await dosboxConf(bundle);
  // The engine takes the bytes it is given (they are moved to its worker).
  const startPrint = start ? fingerprint(start) : "";
  return new Promise((resolve) => {
    const limit = setTimeout(() => {
      say(`The game did not start within ${config.startSeconds} seconds. Your saves are kept.`,
        [["Start again", () => location.reload()]]);
    }, config.startSeconds * 1000);
    const game = $("game");
    game.focus();
    const dos = Dos(game, {
      dosboxConf: conf,
      initFs: start ? [bundle, start.slice()] : [bundle],
      pathPrefix: new URL(".", location.href).href,
      pathSuffix: config.engine,
      autoStart: true,
      kiosk: true,
      noCloud: true,
      onEvent: (event, ci) => {
        if (event !== "ci-ready") return;
        clearTimeout(limit);
        revealAtFirstModule(ci).catch(reveal);
        const stopSaving = keepSaving(ci, saves, startPrint);
        restWhenHidden(ci, stopSaving.now);
        watchForNewBuild(config.build, stopSaving);
        repairs().then((more) => more.length && note([...notes, ...bundleNotes, ...more]));
        savesMenu(saves, stopSaving);
        if (touchOnly()) {
          document.documentElement.classList.add("touch");
          keyBar($("key-bar"), ci);
        }
        onTakeOver(async () => {
          await stopSaving();
          await dos.stop?.();
          await ci.exit();
          game.replaceChildren();
          say("The game is being played in another tab now; what it showed here is saved.",
            [["Play here", () => location.reload()]]);
          resolve();
        });
        ready(ci);
      },
    });
  });
}

// A save of the page before saves had a folder of their own.
async function adoptLegacy(saves, notes) {
  try {
    const root = await (await navigator.storage.getDirectory()).getDirectoryHandle("game-saves");
    const bytes = new Uint8Array(await (await (await root.getFileHandle(config.legacySaves)).getFile()).arrayBuffer());
    await saves.checkImport(bytes);
    await saves.save(bytes);
    return bytes;
  } catch (e) {
    if (e.name !== "NotFoundError" && e.name !== "TypeMismatchError") notes.push(`An older save was not taken over: ${e.message}.`);
    return null;
  }
}

async function main() {
  if (!window.isSecureContext || !navigator.storage?.getDirectory) {
    return say("This page needs a secure address (https://, or http://localhost) to keep the game's saves.");
  }
  await oneTab(`game ${key}`, {
    run: (whenTakenOver) => play(whenTakenOver),
    busy: (takeOver) => say("The game is running in another tab of this browser. Playing here stops it there, after it has saved.",
      [["Play here", () => {
        document.documentElement.classList.remove("stopped");
        $("message").hidden = true;
        $("loading-progress").hidden = false;
        loading("Waiting for the other tab to save and stop");
        takeOver();
      }]]),
  });
}

main().catch((e) => {
  console.error(e);
  say(`The game could not start: ${e.message}. Your saves are kept.`, [["Start again", () => location.reload()]]);
});
