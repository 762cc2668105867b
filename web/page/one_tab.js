// One running game per browser, as the play prompt allows one instance:
// a Web Lock held while the game runs.  Another tab asks the running one,
// over a BroadcastChannel, to save and stop, and starts once the lock is
// free.
export function oneTab(name, { run, busy }) {
  const channel = "BroadcastChannel" in window ? new BroadcastChannel(name) : null;
  let stopRunning = null;

  channel?.addEventListener("message", (event) => {
    if (event.data === "take-over" && stopRunning) stopRunning();
  });

  // run(onStop) plays until the promise it returns settles; through onStop
  // it hands over its own stop function, called when another tab takes over.
  // hold's lock is never read: Web Locks keep it while hold's promise is pending.
  function hold(lock) {
    return run((stop) => { stopRunning = stop; }).finally(() => { stopRunning = null; });
  }

  function takeOver() {
    channel?.postMessage("take-over");
    return navigator.locks.request(name, hold);
  }

  if (!navigator.locks) return hold(null);
  return navigator.locks.request(name, { ifAvailable: true }, (lock) => {
    if (lock) return hold(lock);
    busy(takeOver);
    return null;
  });
}
