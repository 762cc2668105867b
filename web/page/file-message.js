// Opened as a file, the browser blocks the page's modules: say what to do.
// A classic script, as modules do not run from file:// at all.
if (location.protocol === "file:") {
  document.addEventListener("DOMContentLoaded", () => {
    document.documentElement.classList.add("stopped");
    document.getElementById("loading-progress").hidden = true;
    document.getElementById("message-text").textContent =
      "This page must be served over HTTP, not opened as a file. In this folder, run:";
    const command = document.createElement("code");
    command.textContent = "python3 -m http.server 8000";
    const then = document.createElement("span");
    then.textContent = " and open http://localhost:8000/ in the browser.";
    document.getElementById("message-buttons").replaceChildren(command, then);
    document.getElementById("message").hidden = false;
  });
}
