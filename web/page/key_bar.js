// Keys for a touch screen: a bar with the keys the modules use, and a
// button that opens the device's own keyboard.  Both reach the game
// through the engine's key interface (its key codes).
export const KEY = { Enter: 257, Escape: 256, Backspace: 259, Tab: 258, " ": 32,
  ArrowLeft: 263, ArrowUp: 265, ArrowDown: 264, ArrowRight: 262, Shift: 340 };
const PUNCTUATION = { "'": 39, ",": 44, "-": 45, ".": 46, "/": 47, ";": 59, "=": 61, "[": 91, "\\": 92, "]": 93, "`": 96 };

// The key codes for one typed character, with Shift for a capital.
function codesFor(ch) {
  if (/^[0-9]$/.test(ch)) return [ch.charCodeAt(0)];
  if (/^[a-z]$/.test(ch)) return [ch.toUpperCase().charCodeAt(0)];
  if (/^[A-Z]$/.test(ch)) return [KEY.Shift, ch.charCodeAt(0)];
  if (ch in PUNCTUATION) return [PUNCTUATION[ch]];
  if (ch === " ") return [KEY[" "]];
  if (ch === "\n") return [KEY.Enter];
  return null;
}

// Each key with its place in the bar's grid (page.css lays the places out:
// the arrows together as a cross).
const BAR = [["Esc", KEY.Escape, "esc"], ["Enter", KEY.Enter, "ent"], ["Space", KEY[" "], "sp"],
  ["\u232b", KEY.Backspace, "bs"], ["Y", 89, "y"], ["N", 78, "n"], ["\u2190", KEY.ArrowLeft, "left"],
  ["\u2191", KEY.ArrowUp, "up"], ["\u2193", KEY.ArrowDown, "down"], ["\u2192", KEY.ArrowRight, "right"],
  ...[..."1234567890"].map((d) => [d, d.charCodeAt(0), `d${d}`])];

// Lays the bar out in bar (an element) for ci; returns nothing.
export function keyBar(bar, ci) {
  const input = bar.querySelector("input");
  for (const [label, code, place] of BAR) {
    const button = document.createElement("button");
    button.type = "button";
    button.style.gridArea = place;
    button.textContent = label;
    button.dataset.key = String(code);
    // Down on the touch, up on its end: a held arrow repeats as on a keyboard.
    button.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      button.setPointerCapture?.(e.pointerId);
      ci.sendKeyEvent(code, true);
    });
    const up = () => ci.sendKeyEvent(code, false);
    button.addEventListener("pointerup", up);
    button.addEventListener("pointercancel", up);
    button.addEventListener("contextmenu", (e) => e.preventDefault());
    bar.querySelector(".keys").append(button);
  }

  const open = bar.querySelector(".device-keyboard");
  open.addEventListener("click", () => {
    input.value = " ";
    input.focus();
  });
  // A hardware key in the field: its own code.  A soft keyboard types text
  // (key 229): the characters as they arrive.  One space stays in the
  // field so that Backspace has something to delete.
  input.addEventListener("keydown", (e) => {
    if (e.keyCode === 229) return;
    const codes = KEY[e.key] !== undefined ? [KEY[e.key]] : e.key.length === 1 ? codesFor(e.key) : null;
    if (codes) {
      e.preventDefault();
      ci.simulateKeyPress(...codes);
    }
  });
  input.addEventListener("input", (e) => {
    if (e.inputType === "deleteContentBackward") ci.simulateKeyPress(KEY.Backspace);
    else if (e.inputType === "insertLineBreak") ci.simulateKeyPress(KEY.Enter);
    for (const ch of e.data ?? "") {
      const codes = codesFor(ch);
      if (codes) ci.simulateKeyPress(...codes);
    }
    input.value = " ";
  });
  input.addEventListener("blur", () => open.classList.remove("open"));
  input.addEventListener("focus", () => open.classList.add("open"));
}

// A touch screen without a fine pointer: the bar is shown.
export function touchOnly() {
  return matchMedia("(pointer: coarse)").matches || (navigator.maxTouchPoints > 0 && !matchMedia("(pointer: fine)").matches);
}
