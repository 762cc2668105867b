// The game's page: the loading bar, one running tab, the game in the
// engine with the player's saves, the key bar on a touch screen, and the
// saves' export and import.  The build's facts are in #game-config.
import { offlineCopy, repairs } from "./offline.js";
import { oneTab } from "./one_tab.js";
import { Saves, savesKey } from "./saves.js";
import { keyBar, touchOnly } from "./key_bar.js";
import { entries, fingerprint } from "./zip.js";
import { downloadBundle } from "./bundle.js";
import { watchForNewBuild } from "./update.js";
import { restWhenHidden } from "./pause.js";
import { saveLoop } from "./save_loop.js";
import { buttonsOf, note, noteOnce, savesFailing, savesWork } from "./notes.js";
import { checkImport, importSaves, readImport } from "./import.js";
import { words } from "./words.js";
import { pageButtons } from "./page_buttons.js";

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
  $("message-buttons").replaceChildren(...buttonsOf(buttons));
  $("message").hidden = false;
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
  document.documentElement.classList.add("playing");
}

// Saves while the game runs (see save_loop.js); a failing save is said
// under the game with a download of the game as it is.
function keepSaving(ci, saves, firstPrint) {
  const loop = saveLoop(ci, saves, firstPrint, {
    saved: () => {
      note(saves.said());
      window.dispatchEvent(new Event("game-saved"));
    },
    failed: (e) => {
      console.error("saving failed", e);
      savesFailing(words(e), e.name, async () => download(await loop.changes()));
    },
    works: () => savesWork(),
  });
  return loop;
}

function download(bytes) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type: "application/zip" }));
  a.download = `${config.name.replace(/[^A-Za-z0-9]+/g, "-")}-saves-${new Date().toISOString().slice(0, 10)}.zip`;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

async function exportSaves(saves, loop) {
  await loop.now();
  let bytes = null;
  try {
    bytes = await saves.current();
  } catch (e) {
    return note([`The saves could not be read: ${words(e)}.`]);
  }
  if (!bytes) return note(["Nothing is saved yet."]);
  download(bytes);
}

// An import is checked whole first; then the game saves, the saves it
// replaces are kept aside, and the page starts again on the new ones.
async function loadSaves(saves, file, loop) {
  let bytes;
  try {
    bytes = await readImport(file);
    await checkImport(bytes, saves);
  } catch (e) {
    return note([`${file.name} was not loaded: ${words(e)}. Nothing changed.`]);
  }
  await loop.stop();
  try {
    await importSaves(saves, bytes);
  } catch (e) {
    loop.resume();
    return note([`${file.name} was not loaded: ${words(e)}. Your saves are as they were.`]);
  }
  location.reload();
}

async function bringBack(saves, name, loop) {
  await loop.stop();
  try {
    await saves.bringBack(name);
  } catch (e) {
    loop.resume();
    return note([`The saves kept aside could not be brought back: ${words(e)}.`]);
  }
  location.reload();
}

function savesMenu(saves, loop) {
  const menu = $("saves-menu");
  const close = () => { menu.hidden = true; };
  $("saves-button").addEventListener("click", async () => {
    if (!menu.hidden) return close();
    // Saves an import replaced, newest first: the latest can be brought back.
    const [kept] = await saves.replaced().catch(() => []);
    $("saves-back").hidden = !kept;
    $("saves-back").onclick = () => { close(); bringBack(saves, kept, loop); };
    menu.hidden = false;
  });
  $("saves-export").addEventListener("click", () => { close(); exportSaves(saves, loop); });
  $("saves-import").addEventListener("click", () => $("saves-file").click());
  $("saves-file").addEventListener("change", () => {
    const file = $("saves-file").files[0];
    $("saves-file").value = "";
    close();
    if (file) loadSaves(saves, file, loop);
  });
}

// The game until another tab takes over: resolves when it has stopped.
async function play(onTakeOver) {
  loading("Getting the game ready to play offline", 0);
  const offline = await offlineCopy(config.build, (loaded, total, file) =>
    loading(`Loading the game's files (${mb(loaded)} of ${mb(total)}, ${file})`, loaded / total), offlineCopyShort);
  console.log(offline);

  loading("Reading the saves");
  const saves = await Saves.open(key, config.shipped);
  const { bytes: saved, notes } = await saves.load();
  notes.unshift(...saves.said());
  const kept = saved ?? (config.legacySaves && await adoptLegacy(saves, notes)) ?? null;
  // A save of no files (the game deleted all it wrote) starts as none.
  const start = kept && entries(kept).length ? kept : null;

  loading(`Loading the game (${mb(config.bundle.size)})`, 0);
  const { bytes: bundle, notes: bundleNotes } = await downloadBundle(config.bundle, (got) =>
    loading(`Loading the game (${mb(got)} of ${mb(config.bundle.size)})`, got / config.bundle.size));
  note([...notes, ...bundleNotes]);

  loading("Loading the engine");
  await import(`./js-dos.js${config.engine}`);
  loading("Starting DOS");
  const conf = await dosboxConf(bundle);
  // The engine takes the bytes it is given (they are moved to its worker).
  const startPrint = kept ? fingerprint(kept) : "";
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
        const loop = keepSaving(ci, saves, startPrint);
        const stopSaving = loop.stop;
        restWhenHidden(ci, loop.now);
        watchForNewBuild(config.build, stopSaving);
        repairs().then((more) => more.length && note([...notes, ...bundleNotes, ...more]));
        savesMenu(saves, loop);
        pageButtons();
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
    await checkImport(bytes, saves);
    await saves.save(bytes);
    return bytes;
  } catch (e) {
    if (e.name !== "NotFoundError" && e.name !== "TypeMismatchError") notes.push(`An older save was not taken over: ${words(e)}.`);
    return null;
  }
}

async function main() {
  if (!window.isSecureContext || !navigator.storage?.getDirectory) {
    return say("This page needs a secure address (https://, or http://localhost) to keep the game's saves.");
  }
  const unstop = () => {
    document.documentElement.classList.remove("stopped");
    $("message").hidden = true;
    $("loading-progress").hidden = false;
  };
  await oneTab(`game ${key}`, {
    run: (whenTakenOver) => {
      unstop();
      return play(whenTakenOver).catch(stopped);
    },
    busy: (takeOver) => say("The game is running in another tab of this browser. Playing here stops it there, after it has saved.",
      [["Play here", () => {
        unstop();
        loading("Waiting for the other tab to save and stop");
        takeOver();
      }]]),
  });
}

// Too little room for the offline copy: said once a build.
function offlineCopyShort() {
  noteOnce(`offline-copy-short ${config.build}`, "There is too little room in this browser for the game's offline copy: " +
    "it plays while this site can be reached, but will not start offline.");
}

function stopped(e) {
  console.error(e);
  say(`The game could not start: ${words(e)}. Your saves are kept.`, [["Start again", () => location.reload()]]);
}

main().catch(stopped);
