// Notes under the game: what the page did with the saves, and while saves
// fail, why, what to do and a download of the game as it is.
const $ = (id) => document.getElementById(id);

// Buttons for [label, action] pairs; the loading screen's message uses them too.
export function buttonsOf(buttons) {
  return buttons.map(([label, action]) => {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    b.addEventListener("click", action);
    return b;
  });
}

function show(lines, buttons = []) {
  $("notes-text").textContent = lines.join(" ");
  $("notes-buttons").replaceChildren(...buttonsOf(buttons));
  $("notes").hidden = false;
  $("notes-close").onclick = () => { $("notes").hidden = true; };
}

export function note(lines) {
  if (lines.length) show(lines);
}

// A note said once in this browser (per build: key names it).
export function noteOnce(key, text) {
  try {
    if (localStorage.getItem(key)) return;
    localStorage.setItem(key, "said");
  } catch {
    // no local storage: said every visit
  }
  show([text]);
}

const WHAT_TO_DO = {
  QuotaExceededError: "Free some room (other sites' data in the browser's settings), or download the saves to keep them.",
};

// Saves are failing: the note stays up (dismissable) with a download.
export function savesFailing(why, kind, download) {
  show([`Saving the game is failing: ${why}. The game goes on, and the page tries again every few seconds.`,
    WHAT_TO_DO[kind] || "Download the saves to keep what you play now."], [["Download the saves", download]]);
}

export function savesWork() {
  show(["Saving works again: the game is saved."]);
}
