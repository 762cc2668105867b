// What went wrong, in words a player can act on.  The page's own errors
// (made with said()) carry their words; the browser's exceptions are
// named by kind, never shown as they are (their texts are for developers).
export function said(words) {
  const e = new Error(words);
  e.said = true;
  return e;
}

const KINDS = {
  QuotaExceededError: "the browser's storage for this site is full",
  TypeMismatchError: "something else is in the way where the saves are kept",
  InvalidModificationError: "something else is in the way where the saves are kept",
  NoModificationAllowedError: "the browser does not let this page write its storage now",
  NotAllowedError: "the browser does not let this page keep files",
  SecurityError: "the browser does not let this page keep files",
  NotReadableError: "the browser could not read its own storage",
  InvalidStateError: "the browser's storage changed while it was being written",
  AbortError: "the browser stopped the work before it was done",
  NetworkError: "the server could not be reached",
};

export function words(e) {
  if (e?.said) return e.message;
  if (e?.name in KINDS) return KINDS[e.name];
  if (e instanceof TypeError && /fetch|network|load/i.test(e.message)) return KINDS.NetworkError;
  return "the browser reported an error";
}
