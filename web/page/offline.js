// Makes this build's service worker control the page before the game's
// files are asked for: it downloads them once, with progress, and from
// then on the game starts offline.  Without service workers (or when it
// fails) the page loads from the network as any page.
export async function offlineCopy(build, progress) {
  const sw = navigator.serviceWorker;
  if (!sw) return "no service worker";
  const ours = (worker) => worker && new URL(worker.scriptURL).searchParams.get("build") === build;
  if (ours(sw.controller)) return "offline copy";
  const listen = (event) => {
    if (event.data?.build === build && event.data.total) progress(event.data.loaded, event.data.total, event.data.file);
  };
  sw.addEventListener("message", listen);
  try {
    const registration = await sw.register(`sw.js?build=${build}`, { updateViaCache: "none" });
    await new Promise((resolve, reject) => {
      const check = () => {
        if (ours(sw.controller)) return resolve();
        const worker = [registration.installing, registration.waiting, registration.active].find(ours);
        if (!worker) return;
        if (worker.state === "redundant") return reject(new Error("the service worker failed to install"));
        worker.addEventListener("statechange", check, { once: true });
      };
      sw.addEventListener("controllerchange", check);
      registration.addEventListener("updatefound", check);
      sw.addEventListener("message", (event) => {
        if (event.data?.build === build && event.data.failed) reject(new Error(event.data.failed));
      });
      check();
    });
    return "offline copy";
  } catch (e) {
    console.warn("no offline copy:", e);
    return `no offline copy (${e.message})`;
  } finally {
    sw.removeEventListener("message", listen);
  }
}
