"""One Wine prefix and a private Xvfb: the set-up that ./play --wine, the
prompt's Wine tests and the player's Wine tests share.

    python3 -m launchkit.wine setup STATE    a new prefix on a new Xvfb, one wineserver kept for the tests
    python3 -m launchkit.wine cleanup STATE  that wineserver and that Xvfb ended
    python3 -m launchkit.wine env STATE      the shell lines that give Wine this prefix

STATE is a folder holding the prefix (STATE/prefix), the display's number
(STATE/display), the Xvfb's pid (STATE/xvfb.pid) and the logs.
"""
import os
import shlex
import shutil
import subprocess
import sys
import time

from launchkit import procs

# Wine quiet, and without the .NET and HTML installers it offers to a new prefix.
SETTINGS = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "SDL_AUDIODRIVER": "dummy"}
DROPPED = ("WINEPATH", "WINEARCH", "SDL_VIDEODRIVER")


def wine_env(prefix, display=None, path=None):
    env = dict(os.environ, WINEPREFIX=prefix, **SETTINGS)
    if display:
        env["DISPLAY"] = display
    if path:
        env["PATH"] = path
    for name in DROPPED:
        env.pop(name, None)
    return env


def make_prefix(env, log, keep_server=False):
    """A new prefix, once: wineboot, then wait for its server to end, or the
    first program stalls on services still starting.  keep_server: one
    wineserver stays for every program that follows (ended by stop_wine)."""
    ready = os.path.join(env["WINEPREFIX"], "ready")  # written last: a broken-off set-up is redone
    if os.path.isfile(ready):
        return
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    with open(log, "a") as out:
        def run(*cmd, **kw):
            # Wine's helper processes inherit the log, never the caller's pipe.
            subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out, **kw)

        def settle():
            if not keep_server:
                run("wineserver", "-w", timeout=120)

        if keep_server:
            run("wineserver", "-p", check=True, start_new_session=True)
        run("wineboot", "-i", check=True, start_new_session=True)
        settle()
        # Without a window manager Wine draws captions and frames only for
        # windows it does not hand to one (on a desktop, too: the prefix is
        # made for the headless road).
        for value in ("Decorated", "Managed"):
            run("wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", value, "/d", "N", "/f", check=True)
        settle()
    open(ready, "w").close()


def stop_wine(env):
    if os.path.isdir(env["WINEPREFIX"]):
        for cmd, seconds in ((["wineserver", "-k"], None), (["wineserver", "-w"], 20)):
            try:
                subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=seconds)
            except subprocess.TimeoutExpired:
                pass


def start_xvfb(log, screen="1024x768x24"):
    """A private Xvfb on a free display: (process, ":N").  Xvfb picks the
    display itself, claiming it by binding its sockets (which fails for one
    already taken), and writes the number once it accepts clients, so runs
    side by side cannot collide.  It runs in a session of its own."""
    read, write = os.pipe()
    with open(log, "w") as out:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
                                pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                start_new_session=True)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        proc.kill()
        proc.wait()
        raise RuntimeError("Xvfb did not start; see " + log)
    return proc, ":" + number


def kept_display(state):
    """The display of the Xvfb that `setup` left in STATE, or None when it
    is not running."""
    try:
        with open(os.path.join(state, "xvfb.pid")) as f:
            pid = int(f.read())
        with open(os.path.join(state, "display")) as f:
            display = f.read().strip()
    except (OSError, ValueError):
        return None
    return display if procs.name(pid) == "Xvfb" else None


def stop_xvfb(state):
    pid_file = os.path.join(state, "xvfb.pid")
    try:
        with open(pid_file) as f:
            pid = int(f.read())
    except (OSError, ValueError):
        return
    # Only if the pid is still an Xvfb: it may have been reused.
    if procs.name(pid) == "Xvfb":
        os.kill(pid, 15)
        deadline = time.monotonic() + 5
        while procs.name(pid) == "Xvfb" and time.monotonic() < deadline:
            time.sleep(0.1)
        if procs.name(pid) == "Xvfb":
            os.kill(pid, 9)
    for name in ("xvfb.pid", "display"):
        try:
            os.remove(os.path.join(state, name))
        except OSError:
            pass


def setup(state):
    """A new prefix on a new Xvfb, with one wineserver for the whole run,
    so each test starts quickly; it stays until cleanup, however long other
    suites keep ctest busy in between."""
    env = wine_env(os.path.join(state, "prefix"))
    os.makedirs(state, exist_ok=True)
    stop_wine(env)
    stop_xvfb(state)
    for folder in (env["WINEPREFIX"], os.path.join(state, "work")):
        shutil.rmtree(folder, ignore_errors=True)
    try:
        xvfb, env["DISPLAY"] = start_xvfb(os.path.join(state, "xvfb.log"))
    except RuntimeError:
        with open(os.path.join(state, "xvfb.log")) as f:
            sys.exit("Xvfb did not start:\n" + f.read())
    for name, value in (("xvfb.pid", xvfb.pid), ("display", env["DISPLAY"])):
        with open(os.path.join(state, name), "w") as f:
            f.write("%s\n" % value)
    make_prefix(env, os.path.join(state, "wine.log"), keep_server=True)
    print("prefix ready on display " + env["DISPLAY"])


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("setup", "cleanup", "env"):
        sys.exit("usage: python3 -m launchkit.wine setup|cleanup|env STATE")
    action, state = sys.argv[1], os.path.abspath(sys.argv[2])
    if action == "setup":
        setup(state)
    elif action == "cleanup":
        stop_wine(wine_env(os.path.join(state, "prefix")))
        stop_xvfb(state)
        print("wineserver and Xvfb stopped")
    else:
        env = wine_env(os.path.join(state, "prefix"))
        print("".join("export %s=%s\n" % (k, shlex.quote(env[k])) for k in ["WINEPREFIX", *SETTINGS])
              + "unset " + " ".join(DROPPED))


if __name__ == "__main__":
    main()
