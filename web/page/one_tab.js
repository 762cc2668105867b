// One running game per browser, as the play prompt allows one instance:
// a Web Lock held while the game runs.  A tab that finds it held waits for
// it, and starts as soon as it is free (the running tab closed, or saved
// and stopped when this one asked over a BroadcastChannel).
export function oneTab(name, { run, busy }) {
  const channel = "BroadcastChannel" in window ? new BroadcastChannel(name) : null;
  let stopRunning = null;

  channel?.addEventListener("message", (event) => {
    if (event.data === "take-over" && stopRunning) stopRunning();
  });

  // run(onStop) plays until the promise it returns settles; through onStop
  // it hands over its own stop function, called when another tab takes over.
  // Web Locks keep the lock while hold's promise is pending.
  function hold() {
    return run((stop) => { stopRunning = stop; }).finally(() => { stopRunning = null; });
  }

  if (!navigator.locks) return hold();
  return navigator.locks.request(name, { ifAvailable: true }, (lock) => {
    if (lock) return hold();
    busy(() => channel?.postMessage("take-over"));
    // Queued: granted once the running tab lets go, however it ends.
    navigator.locks.request(name, hold);
    return null;
  });
}
