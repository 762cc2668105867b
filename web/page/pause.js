// A hidden tab costs nothing: once the game is saved the engine is paused,
// and it goes on when the tab is shown again.  (js-dos's player pauses a
// hidden page too, at once; the page does not rely on it.)
export function restWhenHidden(ci, save) {
  let paused = false;
  document.addEventListener("visibilitychange", async () => {
    if (!document.hidden) {
      if (paused) ci.resume();
      paused = false;
      return;
    }
    await Promise.resolve().then(save).catch(() => {});
    if (!document.hidden || paused) return;
    paused = true;
    ci.pause();
    window.dispatchEvent(new Event("game-paused"));
  });
}
