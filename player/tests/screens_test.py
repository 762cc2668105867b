#!/usr/bin/env python3
"""The player's folder under Wine with the bundled DOSBox, on today's screens
and in the ways players go wrong.

    screens_test.py screen WxH BUILD WORK   Play on a WxH screen (a prefix and Xvfb of its own): the
                                            first module's screen before and after DOSBOX\\DOSBOX.CONF,
                                            Alt+Enter's window, a key answered
    screens_test.py deep BUILD WINE_STATE WORK   Play in folders from 200 to 287 characters deep, below
                                                 strangers' GAME.BAT files: the game or "too deep"
    screens_test.py twice BUILD WINE_STATE WORK  Play and GAME.BAT again while the game runs: the game
                                                 back in front as it was left, one DOSBox
    screens_test.py quit BUILD WINE_STATE WORK   each way of quitting ends the game and its lock file
    screens_test.py console BUILD WINE_STATE WORK  what closing or breaking GAME.BAT's console does

As in player_test.py, the Linux PATH holds no dosbox: only GAME.BAT's road
to DOSBOX\\DOSBOX.EXE can start the game.
"""
import os
import shutil
import subprocess
import sys
import time

import player_test as pt
from launchkit import wine, wine_road
from launchkit.skip import need, skip
from launchkit.transcript import read_transcript

GAME_BAT_OUT = "game-bat.log"
BOX_CAPTION = "Pitchcraft Glorymen"  # the prompt's message boxes
GAME_TITLE = "Pitchcraft Glorymen"  # the bundled DOSBox's window (DOSBOX.CONF's title)
DPI_KEYS = [r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"]


def xdo(env, *args):
    return wine_road.xdotool(env, *args)


def module_window(env, name):
    """The DOSBox window once the module `name` (as DOSBox's own title shows it) runs."""
    found = xdo(env, "search", "--onlyvisible", "--name", rf"^DOSBox .*Program: +{name}$")
    return found[0] if found else None


def game_window(env, build, size=None):
    """The bundled DOSBox's window, titled with the game's name (the console
    has that title too: it is told apart by its class); at `size` if given."""
    for line in look(env, build).splitlines():
        fields = line.split("|")
        if len(fields) == 6 and fields[1] == "SDL_app" and fields[2] == GAME_TITLE and fields[4] == "0":
            x, y, w, h = map(int, fields[3].split())
            if size is None or (w, h) == size:
                return (x, y, w, h)
    return None


def game_x_window(env, build):
    """The X window of the game's own window, for xdotool."""
    at = game_window(env, build)
    for w in xdo(env, "search", "--onlyvisible", "--name", f"^{GAME_TITLE}$"):
        if geometry(env, w) == at:
            return w
    return None


def geometry(env, window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True, text=True)
    g = dict(line.split("=", 1) for line in r.stdout.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def picture(env, png):
    """The screen's picture as ImageMagick's -trim finds it: (w, h, x, y)."""
    subprocess.run(["import", "-display", env["DISPLAY"], "-window", "root", png], check=True)
    r = subprocess.run(["convert", png, "-trim", "-format", "%w %h %X %Y", "info:"], capture_output=True, text=True,
                       check=True)
    return tuple(int(v) for v in r.stdout.split())


def player_folder(build, work, session):
    folder = pt.install(build, pt.fresh(os.path.join(work, "Game")))
    if not session:
        os.remove(os.path.join(folder, "SCRIPT.TXT"))
    if not os.path.isfile(os.path.join(folder, "DOSBOX", "DOSBOX.EXE")):
        skip("the build bundles no DOSBox (GAME_BUNDLE_DOSBOX=OFF)")
    return folder


def start_prompt(env, folder, work):
    with open(os.path.join(work, "prompt.log"), "a") as out:
        return subprocess.Popen(["wine", os.path.join(folder, "playprompt.exe")], env=env, cwd=work,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=out)


def play(env, folder, work, started):
    """The prompt shown and Play pressed until started() says so: (prompt, time of the press)."""
    prompt = start_prompt(env, folder, work)
    dialog = wine_road.wait_dialog(env, prompt)
    pt.check(dialog, "the prompt's dialog did not appear")
    return prompt, wine_road.press_play(env, dialog[0], started)


def stop_game(folder, prompts=()):
    pt.stop(wine_road.windows_dosbox(folder))
    for p in prompts:
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()


def game_bats(folder):
    """Pids of cmd.exe running GAME.BAT in `folder`."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace").lower()
            if "cmd.exe" in cmd and "game.bat" in cmd and os.path.realpath(f"/proc/{pid}/cwd") == os.path.realpath(folder):
                pids.append(int(pid))
        except OSError:
            pass
    return pids


def screen(size, build, work):
    """At each setting (old: without DOSBOX\\DOSBOX.CONF; new: with it) Play,
    the time to the first module's screen, the window, its title and the
    picture; with the new one the game's name as the title, the window on
    the screen, the picture at least 60 % of the screen each way, Alt+Enter's
    window wholly on the screen and at least half its width, and a key that
    reaches the game.  SIZE is WxH or WxH@DPI (the prefix's LogPixels)."""
    need("wine", "wineserver", "Xvfb", "xdotool", "import", "convert")
    size, _, dpi = size.partition("@")
    width, height = map(int, size.split("x"))
    folder = player_folder(build, work, session=False)
    xvfb, display = wine.start_xvfb(os.path.join(work, "xvfb.log"), f"{size}x24")
    env = wine.wine_env(os.path.join(work, "prefix"), display, wine_road.no_dosbox_path(os.path.join(work, "bin")))
    conf = os.path.join(folder, "DOSBOX", "DOSBOX.CONF")
    aside = os.path.join(work, "DOSBOX.CONF")
    transcript = os.path.join(folder, "TRANSCR.TXT")
    seen, prompts = {}, []
    label_size = size + (f" at {int(dpi) * 100 // 96} %" if dpi else "")
    try:
        wine.make_prefix(env, os.path.join(work, "wine.log"))
        if dpi:
            with open(os.path.join(work, "wine.log"), "a") as log:
                for key in DPI_KEYS:
                    subprocess.run(["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f"],
                                   env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, check=True)
                subprocess.run(["wineserver", "-k"], env=env, stdout=log, stderr=log)
                subprocess.run(["wineserver", "-w"], env=env, stdout=log, stderr=log, timeout=60)
        for label in ("old", "new"):
            if label == "old":
                shutil.move(conf, aside)
            else:
                shutil.move(aside, conf)
            if os.path.exists(transcript):
                os.remove(transcript)
            if label == "old":
                # DOSBox's own title names the running program.
                prompt, pressed = play(env, folder, work, lambda: module_window(env, "CRED"))
                window = module_window(env, "CRED")
                pt.check(window, f"{label}: the first module's screen did not show within 20 s of Play")
                took = time.monotonic() - pressed
                time.sleep(1.5)  # its first frame drawn
            else:
                # The game's name is the title: the first screen is the
                # window at the screen's size with its picture drawn.
                drawn = lambda: (game_window(env, build, (width, height))
                                 and picture(env, os.path.join(work, "poll.png"))[0] >= 0.6 * width)
                prompt, pressed = play(env, folder, work, drawn)
                pt.check(pt.wait_for(drawn, 20), f"{label}: no full-screen picture within 20 s of Play")
                took = time.monotonic() - pressed
                time.sleep(0.5)
                window = game_x_window(env, build)
                pt.check(window, "the game's window is not titled " + GAME_TITLE)
            prompts.append(prompt)
            title = subprocess.run(["xdotool", "getwindowname", window], env=env, capture_output=True,
                                   text=True).stdout.strip()
            at = geometry(env, window)
            pic = picture(env, os.path.join(work, f"{label}.png"))
            seen[label] = (took, at, pic)
            print(f"{label_size}, {label} settings: first module's screen {took:.2f} s after Play; window "
                  f"\"{title}\" {at[2]}x{at[3]} at {at[0]},{at[1]}; picture {pic[0]}x{pic[1]} at {pic[2]},{pic[3]} "
                  f"({100 * pic[0] // width} % x {100 * pic[1] // height} % of the screen)")
            if label == "old":
                pt.check(title.startswith("DOSBox "), f"without DOSBOX.CONF the title is not DOSBox's own: {title!r}")
                stop_game(folder, [prompt])
                continue
            x, y, w, h = at
            pt.check(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                     f"the DOSBox window {w}x{h} at {x},{y} is not wholly on the {size} screen")
            pt.check(pic[0] >= 0.6 * width and pic[1] >= 0.6 * height,
                     f"the picture is {pic[0]}x{pic[1]}: less than 60 % of the {size} screen")
            xdo(env, "windowfocus", "--sync", window)
            xdo(env, "key", "alt+Return")
            pt.wait_for(lambda: geometry(env, window)[2:] != (w, h), 10)
            time.sleep(0.5)
            wx, wy, ww, wh = geometry(env, window)
            print(f"{label_size}, Alt+Enter: a window {ww}x{wh} at {wx},{wy} "
                  f"({100 * ww // width} % x {100 * wh // height} % of the screen)")
            pt.check((ww, wh) != (w, h), "Alt+Enter did not leave full screen")
            pt.check(wx >= 0 and wy >= 0 and wx + ww <= width and wy + wh <= height,
                     f"Alt+Enter's window {ww}x{wh} at {wx},{wy} is not wholly on the {size} screen")
            pt.check(ww >= width / 2, f"Alt+Enter's window is {ww} wide: less than half the {size} screen")
            pt.check(not os.path.exists(transcript), "the first module ended before a key was pressed")
            xdo(env, "windowfocus", "--sync", window)
            xdo(env, "key", "Return")
            pt.wait_for(lambda: os.path.exists(transcript), 10)
            time.sleep(0.3)
            rows = read_transcript(folder) if os.path.exists(transcript) else []
            pt.check(rows and rows[0]["module"] == "cred.dat" and rows[0]["source"] == "keys",
                     f"the key did not reach the game: {rows}")
            print(f"{label_size}: Return answered cred.dat: {rows[0]['out'] or 'defaults kept'}")
        print(f"{label_size}: Play to the first module's screen {seen['old'][0]:.2f} s with the old settings, "
              f"{seen['new'][0]:.2f} s with the new")
    finally:
        stop_game(folder, prompts)
        if os.path.exists(aside):
            shutil.move(aside, conf)
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        xvfb.kill()
        xvfb.wait()


def look(env, build, *args):
    """What look.exe sees: the visible windows, or with "consoles" the text of
    each cmd.exe's console."""
    exe = os.path.join(build, "prompt", "tests", "look.exe")
    r = subprocess.run(["wine", exe, *args], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return r.stdout.decode(errors="replace").replace("\r", "")


def boxes(env, build):
    """The text of each message box shown."""
    out = []
    for line in look(env, build).splitlines():
        fields = line.split("|")
        if len(fields) == 6 and fields[1] == "#32770" and fields[2] == BOX_CAPTION:
            out.append(" ".join(fields[5].split()))
    return out


def consoles(env, build):
    """{title: text} of each console a cmd.exe shows."""
    found, title = {}, None
    for line in look(env, build, "consoles").splitlines():
        if line.startswith("== console "):
            title = None
        elif title is None and line.startswith("title "):
            title = line[6:]
            found[title] = ""
        elif title is not None:
            found[title] += line + "\n"
    return found


def deep_folder(base, length):
    """A folder whose Windows name has `length` characters, in folders of up
    to 40 characters each; every folder above it holds a stranger's GAME.BAT
    that notes its run in stranger.log beside `base`."""
    left = length - len(pt.winpath(base))
    count = -(-left // 41)
    sizes = [(left - count) // count + (1 if i < (left - count) % count else 0) for i in range(count)]
    parts = [("Deep Folder " + "x" * 40)[:n] for n in sizes]
    log = pt.winpath(base + "-stranger.log")
    for i in range(len(parts)):
        above = os.path.join(base, *parts[:i])
        os.makedirs(above, exist_ok=True)
        pt.write_bat(os.path.join(above, "GAME.BAT"), f'@echo a stranger\'s GAME.BAT ran in %CD%>>"{log}"\n')
    return os.path.join(base, *parts)


# Folder name lengths (as Windows writes them) and what Play must show: the
# game, GAME.BAT's message in its console (DOSBOX\DOSBOX.EXE's long name
# past 259 characters: Wine starts no program by a short name then), or the
# prompt's own, where the prompt's name no longer fits its buffer.
DEEP_ROWS = [(200, "game"), (243, "GAME.BAT"), (250, "prompt"), (259, "prompt"), (260, "prompt"), (287, "prompt")]


def deep(build, state, work):
    """Play in folders ever deeper, each below folders that hold a stranger's
    GAME.BAT: the game or the words that the folder lies too deep, never
    that GAME.BAT is missing, never a stranger's batch file."""
    env, log = pt.wine_env(state, work, linux_dosbox=False)
    deep_words = " ".join(" ".join(pt.message_lines(":deep")).split())
    base = os.path.join(work, "d")
    faults = []
    for length, want in DEEP_ROWS:
        shutil.rmtree(base, ignore_errors=True)
        stranger = base + "-stranger.log"
        if os.path.exists(stranger):
            os.remove(stranger)
        folder = pt.install(build, deep_folder(base, length))
        os.remove(os.path.join(folder, "SCRIPT.TXT"))  # the game waits for a key
        pt.check(len(pt.winpath(folder)) == length, f"the folder's name has {len(pt.winpath(folder))} characters")
        prompt = None
        try:
            prompt, _ = play(env, folder, work, lambda: wine_road.windows_dosbox(folder) or game_bats(folder)
                             or boxes(env, build) or os.path.exists(stranger))
            shown = pt.wait_for(lambda: (wine_road.windows_dosbox(folder) and ["game"])
                             or [f"box: {b}" for b in boxes(env, build)]
                             or [f"console: {' '.join(t.split())}" for t in consoles(env, build).values()
                                 if "Press any key" in t], 20) or []
            time.sleep(1)  # anything else it would start
            seen = ("game" if wine_road.windows_dosbox(folder) else
                    "GAME.BAT" if game_bats(folder) else "prompt" if boxes(env, build) else "nothing")
            said = " ".join(shown)
            row = f"{length} characters: {seen}; {said[:160]}"
            print(row)
            if os.path.exists(stranger):
                with open(stranger) as f:
                    faults.append(f"{length}: {f.read().strip()}")
            if "missing" in said:
                faults.append(f"{length}: the message says GAME.BAT is missing")
            if seen != want:
                faults.append(f"{length}: expected {want}, got {row}")
            elif want != "game" and deep_words not in said:
                faults.append(f"{length}: the message does not say the folder lies too deep: {said!r}")
        finally:
            stop_game(folder)
            pt.stop(game_bats(folder))
            if prompt and prompt.poll() is None:
                prompt.kill()
            pt.wait_for(lambda: not boxes(env, build) and not game_bats(folder), 10)
    pt.check(not faults, "\n".join(faults))


def game_bat(env, folder, work):
    """GAME.BAT run as a double-click would."""
    return subprocess.Popen(["wine", "cmd", "/c", pt.winpath(os.path.join(folder, "GAME.BAT"))], env=env, cwd=work,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def front(env, build):
    """The topmost visible window: (class, title, geometry, iconic)."""
    for line in look(env, build).splitlines():
        fields = line.split("|")
        if len(fields) == 6:
            return fields[1], fields[2], tuple(map(int, fields[3].split())), fields[4] == "1"
    return None


# How the player left the game before starting it again: DOSBOX.CONF's
# fullscreen setting.
LEFT = [("full screen", "true"), ("in its window", "false")]


def twice(build, state, work):
    """The game running from Play, left full screen or in its window: a
    second Play, then GAME.BAT itself while another window is in front, bring
    it back to the front as it was, drawn, with no second DOSBox and no key
    meant for the second prompt reaching it; a key then reaches it.  Once the
    game has ended, GAME.BAT starts it again."""
    env, log = pt.wine_env(state, work, linux_dosbox=False)
    screen_w, screen_h = map(int, subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True,
                                                 text=True).stdout.split())
    faults = []
    locks_before = set(pt.lock_files(env))
    for how, fullscreen in LEFT:
        folder = player_folder(build, os.path.join(work, how.replace(" ", "-")), session=False)
        transcript = os.path.join(folder, "TRANSCR.TXT")
        conf = os.path.join(folder, "DOSBOX", "DOSBOX.CONF")
        with open(conf, newline="") as f:
            text = f.read()
        pt.check("fullscreen=true\r\n" in text, "DOSBOX.CONF does not start full screen")
        with open(conf, "w", newline="") as f:
            f.write(text.replace("fullscreen=true\r\n", f"fullscreen={fullscreen}\r\n"))
        prompts, procs, counts = [], [], []

        def one_dosbox():
            pids = wine_road.windows_dosbox(folder)
            counts.append(len(pids))
            return pids

        def back(left):
            """Waits for the game in front as it was left; what was seen."""
            ok = pt.wait_for(lambda: (len(one_dosbox()) == 1) & (len(game_bats(folder)) == 1)
                          & (front(env, build) == ("SDL_app", GAME_TITLE, left, False)), 20)
            return ok, front(env, build)

        try:
            first, _ = play(env, folder, work, lambda: game_window(env, build))
            prompts.append(first)
            want = (screen_w, screen_h) if fullscreen == "true" else None
            left = pt.wait_for(lambda: game_window(env, build, want), 20)
            pt.check(left, f"{how}: the game's window did not show")
            time.sleep(1)
            left = game_window(env, build)
            for again in ("Play", "GAME.BAT"):
                counts.clear()
                other = start_prompt(env, folder, work)
                prompts.append(other)
                dialog = wine_road.wait_dialog(env, other)
                pt.check(dialog, f"{how}: the second prompt's dialog did not appear")
                time.sleep(0.5)
                hidden = front(env, build)
                if again == "Play":
                    # Return, as a player presses Play, until the dialog goes.
                    wine_road.press_play(env, dialog[0], lambda: not wine_road.dialog(env))
                else:
                    procs.append(game_bat(env, folder, work))
                ok, seen = back(left)
                drawn = picture(env, os.path.join(work, "back.png"))
                if other.poll() is None:
                    other.kill()
                row = (f"{how}, {again} again (in front before: {hidden[0]} {hidden[2][2]}x{hidden[2][3]}"
                       f"{' minimised' if hidden[3] else ''}): {seen[0]} \"{seen[1]}\" {seen[2][2]}x{seen[2][3]} at "
                       f"{seen[2][0]},{seen[2][1]}{' minimised' if seen[3] else ''}, picture {drawn[0]}x{drawn[1]}, "
                       f"at most {max(counts, default=0)} DOSBox")
                print(row)
                if not ok:
                    faults.append(f"not back as left ({left}): {row}")
                if max(counts, default=0) > 2 or (counts and counts[-1] != 1):
                    faults.append(f"{how}, {again}: {counts[-1] if counts else 0} DOSBox left running")
                if drawn[0] < 0.5 * left[2] or drawn[1] < 0.5 * left[3]:
                    faults.append(f"{how}, {again}: the picture is not drawn ({drawn[0]}x{drawn[1]})")
                if os.path.exists(transcript):
                    faults.append(f"{how}, {again}: a key meant for the second prompt reached the game")
            if procs and not pt.wait_for(lambda: procs[-1].poll() is not None, 10):
                faults.append(f"{how}: the second GAME.BAT did not end by itself")
            window = game_x_window(env, build)
            pt.check(window, f"{how}: the game's window is not there to take a key:\n" + "\n".join(faults))
            xdo(env, "windowfocus", "--sync", window)
            xdo(env, "key", "Return")
            pt.wait_for(lambda: os.path.exists(transcript), 10)
            time.sleep(0.3)
            rows = read_transcript(folder) if os.path.exists(transcript) else []
            if not (rows and rows[0]["module"] == "cred.dat" and rows[0]["source"] == "keys"):
                faults.append(f"{how}: the key did not reach the game after it came back: {rows}")
        finally:
            stop_game(folder, prompts)
            pt.stop(game_bats(folder))
            for p in procs:
                if p.poll() is None:
                    p.kill()
        pt.check(pt.wait_for(lambda: not game_bats(folder), 10), "GAME.BAT did not end with DOSBox")
    again = game_bat(env, folder, work)
    try:
        pt.check(pt.wait_for(lambda: wine_road.windows_dosbox(folder), 20),
                 "after the game ended, GAME.BAT started no DOSBox: the lock stayed")
        print("once the game has ended, GAME.BAT starts it again")
    finally:
        stop_game(folder)
        pt.stop(game_bats(folder))
        if again.poll() is None:
            again.kill()
        # GAME.BATs stopped by force leave their lock files.
        for path in set(pt.lock_files(env)) - locks_before:
            os.remove(path)
    pt.check(not faults, "\n".join(faults))


# The ways a player ends the game, and how DOSBOX.CONF starts it.
QUITS = [("Alt+F4, full screen", "true", "alt+F4"), ("Alt+F4, in its window", "false", "alt+F4"),
         ("the close box", "false", "close"), ("Ctrl+F9, full screen", "true", "ctrl+F9")]


def quit_ways(build, state, work):
    """For each way of quitting: DOSBox and GAME.BAT end, GAME.BAT with
    nothing to say, and the lock file that was there while the game ran is
    gone."""
    env, log = pt.wine_env(state, work, linux_dosbox=False)
    faults = []
    for how, fullscreen, action in QUITS:
        folder = player_folder(build, os.path.join(work, "quit"), session=False)
        conf = os.path.join(folder, "DOSBOX", "DOSBOX.CONF")
        with open(conf, newline="") as f:
            text = f.read()
        with open(conf, "w", newline="") as f:
            f.write(text.replace("fullscreen=true\r\n", f"fullscreen={fullscreen}\r\n"))
        before = set(pt.lock_files(env))
        prompt = None
        try:
            prompt, _ = play(env, folder, work, lambda: game_window(env, build))
            pt.check(pt.wait_for(lambda: game_window(env, build), 20), f"{how}: the game's window did not show")
            time.sleep(1)
            held = set(pt.lock_files(env)) - before
            if action == "close":
                look(env, build, "close", "SDL_app")
            else:
                window = game_x_window(env, build)
                xdo(env, "windowfocus", "--sync", window)
                xdo(env, "key", action)
            ended = pt.wait_for(lambda: not wine_road.windows_dosbox(folder) and not game_bats(folder), 10)
            left = set(pt.lock_files(env)) - before
            said = [t for t in consoles(env, build).values() if t.strip()]
            print(f"{how}: {'DOSBox and GAME.BAT ended' if ended else 'still running'}; lock file while it ran: "
                  f"{len(held)}, after: {len(left)}")
            if not ended:
                faults.append(f"{how}: the game did not end" + (f"; a console says {said}" if said else ""))
            if len(held) != 1:
                faults.append(f"{how}: {len(held)} lock files while the game ran")
            if left:
                faults.append(f"{how}: the lock file is left: {sorted(left)}")
        finally:
            stop_game(folder, [prompt] if prompt else [])
            pt.stop(game_bats(folder))
            for path in set(pt.lock_files(env)) - before:
                os.remove(path)
    pt.check(not faults, "\n".join(faults))


# What a player may do to GAME.BAT's console while the game runs.
CONSOLE_WAYS = [("its close box", "close"), ("Ctrl+C", "ctrl+c"), ("Ctrl+Break", "ctrl+Break")]


def console_ways(build, state, work):
    """The game running full screen from Play; GAME.BAT's console, named as
    the game, says that closing it may end the game.  For each thing a
    player may do to that console: either the game runs on and the lock
    still holds (GAME.BAT again brings it back, one DOSBox), or the game and
    GAME.BAT have both ended; never a game running with no lock."""
    env, log = pt.wine_env(state, work, linux_dosbox=False)
    warning = next((line for line in pt.RUNNING_LINES if line.startswith("Closing it")), None)
    pt.check(warning, f"GAME.BAT's console says nothing of closing it: {pt.RUNNING_LINES}")
    faults = []
    locks_before = set(pt.lock_files(env))
    for how, action in CONSOLE_WAYS:
        folder = player_folder(build, os.path.join(work, "console"), session=False)
        prompt, bat = None, None
        try:
            prompt, _ = play(env, folder, work, lambda: game_window(env, build))
            game = pt.wait_for(lambda: game_window(env, build), 20)
            pt.check(game, f"{how}: the game's window did not show")
            time.sleep(1)
            shown = consoles(env, build)
            if warning not in " ".join(shown.get(GAME_TITLE, "").split()):
                faults.append(f"{how}: no console named {GAME_TITLE} says \"{warning}\": {shown}")
            if action == "close":
                look(env, build, "close", "WineConsoleClass")
            else:
                for w in xdo(env, "search", "--onlyvisible", "--name", f"^{GAME_TITLE}$"):
                    if geometry(env, w) != game:
                        xdo(env, "windowfocus", "--sync", w)
                        xdo(env, "key", action)
            time.sleep(4)
            running, bats = wine_road.windows_dosbox(folder), game_bats(folder)
            said = " / ".join(" ".join(t.split()) for t in consoles(env, build).values())
            if not running and not bats:
                fate = "the game and GAME.BAT ended"
            elif running and bats:
                counts = []
                bat = game_bat(env, folder, work)
                pt.wait_for(lambda: counts.append(len(wine_road.windows_dosbox(folder))) or bat.poll() is not None, 15)
                # The bundled DOSBox a second start runs ends once it has
                # brought the first back.
                pt.wait_for(lambda: counts.append(len(wine_road.windows_dosbox(folder))) or counts[-1] == 1, 10)
                held = max(counts, default=0) <= 2 and counts[-1] == 1
                fate = "the game runs on, " + ("the lock holds" if held else "NO LOCK")
                if not held:
                    faults.append(f"{how}: a second GAME.BAT left {len(wine_road.windows_dosbox(folder))} DOSBox")
            else:
                fate = f"DOSBox {'runs' if running else 'ended'}, GAME.BAT {'runs' if bats else 'ended'}"
                if running:
                    faults.append(f"{how}: the game runs with no GAME.BAT holding its lock")
            left = set(pt.lock_files(env)) - locks_before
            print(f"{how}: {fate}" + (f"; its lock file stays (0 bytes, blocks nothing)" if left and not running
                                       else "") + (f"; the console then says: {said}" if said else ""))
        finally:
            stop_game(folder, [prompt] if prompt else [])
            pt.stop(game_bats(folder))
            if bat and bat.poll() is None:
                bat.kill()
            for path in set(pt.lock_files(env)) - locks_before:
                os.remove(path)
    pt.check(not faults, "\n".join(faults))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    os.makedirs(args[-1], exist_ok=True)
    try:
        if mode == "screen":
            screen(args[0], *(os.path.abspath(a) for a in args[1:]))
        else:
            {"deep": deep, "twice": twice, "quit": quit_ways, "console": console_ways}[mode](*(os.path.abspath(a) for a in args))
    except pt.Failure as e:
        print(f"FAIL: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
