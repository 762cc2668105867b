"""The Windows road on Linux: the installed player's folder under Wine,
playprompt.exe shown, and "Play" starting the bundled DOSBox through
GAME.BAT, as on a Windows PC with nothing installed.  Used by
`./play --wine` and by the player's click test.

Wine hands a DOS program started directly to the first `dosbox` on the
Linux PATH, so the road runs on a PATH that holds none (no_dosbox_path):
only DOSBOX\\DOSBOX.EXE can play.
"""
import os
import shutil
import subprocess
import time

from launchkit import facts, procs
from launchkit.path_without import path_without
from launchkit.wine import make_prefix, start_xvfb, wine_env


def no_dosbox_path(bin_dir, path=None):
    """A PATH of one folder holding links to every program on `path` but dosbox."""
    path_without(bin_dir, {"dosbox"}, path)
    return bin_dir


def xdotool(env, *args):
    r = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)
    return r.stdout.split() if r.returncode == 0 else []


def dialog(env):
    return xdotool(env, "search", "--onlyvisible", "--name", f"^{facts.CAPTION}$")


def wait_dialog(env, prompt, seconds=30):
    found = []
    deadline = time.monotonic() + seconds
    while not found and time.monotonic() < deadline and prompt.poll() is None:
        found = dialog(env)
        time.sleep(0.1)
    return found


def press_play(env, window, started, seconds=20):
    """Enter on the dialog ("Play" is its default button) until started()
    says the game is going; returns the time of the press that started it."""
    # Mapped is not yet ready for a key: the first press waits until X has
    # given the dialog the focus.
    ready = time.monotonic() + 5
    while time.monotonic() < ready:
        xdotool(env, "windowfocus", "--sync", window)
        if xdotool(env, "getwindowfocus") == [window]:
            break
        time.sleep(0.02)
    pressed = None
    deadline = time.monotonic() + seconds
    while not started() and time.monotonic() < deadline:
        # A press can be lost while the window is still mapping: press
        # again only while the dialog is there.
        if pressed is None or (time.monotonic() - pressed > 2 and dialog(env)):
            xdotool(env, "windowfocus", "--sync", window)
            xdotool(env, "key", "Return")
            pressed = time.monotonic()
        time.sleep(0.02)
    return pressed


def windows_dosbox(folder):
    """Pids of Wine processes running DOSBOX\\DOSBOX.EXE in `folder`."""
    return procs.in_folder(folder, lambda pid: procs.program(pid).lower().endswith("\\dosbox\\dosbox.exe"))


def lay_out(build_dir, play_dir, modules, script):
    """The installed player's folder, the simulator under the module names."""
    shutil.rmtree(play_dir, ignore_errors=True)
    subprocess.run(["cmake", "--install", build_dir, "--prefix", play_dir], check=True, stdout=subprocess.DEVNULL)
    sim = facts.built(build_dir, "simulator")
    for name in modules:
        shutil.copy(sim, os.path.join(play_dir, name))
    if script:
        shutil.copy(script, os.path.join(play_dir, "SCRIPT.TXT"))


def play(build_dir, play_dir, modules, script, headless, timeout):
    """`./play --wine`: the prompt in the installed folder under Wine; Play is
    pressed for a headless run (on a private Xvfb), by the user otherwise.
    True once every Wine program has ended, False on a timeout."""
    if not os.path.isfile(os.path.join(build_dir, "dist", "DOSBOX", "DOSBOX.EXE")):
        raise SystemExit("--wine needs the bundled DOSBox, and this build has none (GAME_BUNDLE_DOSBOX=OFF)")
    for tool in ["wine", "wineserver"] + (["Xvfb", "xdotool"] if headless else []):
        if not shutil.which(tool):
            raise SystemExit(f"--wine needs {tool}, which is not installed")
    if not headless and not os.environ.get("DISPLAY"):
        raise SystemExit("--wine in a window needs a display (DISPLAY is unset)")
    lay_out(build_dir, play_dir, modules, script)
    state = os.path.join(build_dir, "wine")
    os.makedirs(state, exist_ok=True)
    log = os.path.join(state, "wine.log")
    xvfb, display = start_xvfb(os.path.join(state, "xvfb.log")) if headless else (None, os.environ["DISPLAY"])
    env = wine_env(os.path.join(state, "prefix"), display, no_dosbox_path(os.path.join(state, "bin")))
    try:
        make_prefix(env, log)
        print(f"Starting playprompt.exe under Wine in {play_dir}" + (" (headless)" if headless else ""), flush=True)
        with open(log, "a") as out:
            prompt = subprocess.Popen(["wine", os.path.join(play_dir, "playprompt.exe")], env=env, cwd=play_dir,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        transcript = os.path.join(play_dir, "TRANSCR.TXT")
        if headless:
            window = wait_dialog(env, prompt)
            if not window:
                raise SystemExit("the prompt's dialog did not appear; see " + log)
            pressed = press_play(env, window[0], lambda: os.path.exists(transcript), timeout)
            if os.path.exists(transcript):
                print(f"Play pressed; the first module started {time.monotonic() - pressed:.1f} s later", flush=True)
        else:
            print("Press Play in the prompt.", flush=True)
        try:
            # The prompt first: `wineserver -w` returns at once while the
            # server the prompt is bringing up is not yet there. GAME.BAT,
            # which the prompt starts before it ends, keeps the server up
            # until DOSBox has ended.
            prompt.wait(timeout if headless else None)
            subprocess.run(["wineserver", "-w"], env=env, timeout=timeout if headless else None)
        except subprocess.TimeoutExpired:
            subprocess.run(["wineserver", "-k"], env=env)
            return False
        return True
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()
