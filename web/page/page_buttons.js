// The full-screen button, where the browser allows full screen and the
// page is not already an app of its own window.
export function pageButtons() {
  const button = document.getElementById("fullscreen-button");
  const app = matchMedia("(display-mode: fullscreen), (display-mode: standalone)").matches;
  if (!document.fullscreenEnabled || app) return;
  const label = () => { button.textContent = document.fullscreenElement ? "Leave full screen" : "Full screen"; };
  button.addEventListener("click", () => {
    const done = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    done.catch(() => {}).finally(() => document.getElementById("game").focus());
  });
  document.addEventListener("fullscreenchange", label);
  label();
  button.hidden = false;
}
