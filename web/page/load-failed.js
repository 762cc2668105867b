// A page script that does not load (the server gone, a copy that cannot be
// had) must not leave the loading bar for ever: the page says so, with a
// button.  A classic script before the modules, as it must run when they
// cannot.
(function () {
  var LIMIT_MS = 30000;
  var said = false;
  function starting() {
    var what = document.getElementById("loading-what");
    return !said && location.protocol !== "file:" && document.getElementById("message").hidden &&
      what && what.textContent === "Loading the page";
  }
  function say(file) {
    if (!starting()) return;
    said = true;
    document.documentElement.classList.add("stopped");
    document.getElementById("loading-progress").hidden = true;
    document.getElementById("message-text").textContent = file
      ? "The page could not load its file " + file + ". Check the connection, then try again."
      : "The page's scripts did not start. Check the connection, then try again.";
    var button = document.createElement("button");
    button.type = "button";
    button.textContent = "Try again";
    button.addEventListener("click", function () { location.reload(); });
    document.getElementById("message-buttons").replaceChildren(button);
    document.getElementById("message").hidden = false;
  }
  function name(url) {
    return String(url || "").split("?")[0].split("/").pop();
  }
  // Load errors do not bubble: caught on their way down.
  addEventListener("error", function (event) {
    if (event.target instanceof HTMLScriptElement) say(name(event.target.src));
    else if (event instanceof ErrorEvent && /\.js(\?|$)/.test(event.filename || "")) say(name(event.filename));
  }, true);
  // Nothing for a long while: said, until the page starts after all.
  setTimeout(function () {
    say(null);
    if (!said) return;
    new MutationObserver(function (changes, observer) {
      observer.disconnect();
      document.documentElement.classList.remove("stopped");
      document.getElementById("message").hidden = true;
      document.getElementById("loading-progress").hidden = false;
    }).observe(document.getElementById("loading-what"), { childList: true, characterData: true, subtree: true });
  }, LIMIT_MS);
})();
