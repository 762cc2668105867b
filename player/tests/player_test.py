#!/usr/bin/env python3
"""The player's folder as players get it, from "Play" to the end of a match.

    player_test.py click    BUILD WINE_STATE WORK   Play pressed in the prompt under Wine, the bundled DOSBox
    player_test.py clicklink BUILD WINE_STATE WORK  the same with DOSBOX\DOSBOX.EXE a link to the Linux DOSBox
    player_test.py dosroad  BUILD WORK              GAME.BAT inside DOSBox
    player_test.py nodosbox BUILD WINE_STATE WORK   Windows with no DOSBox anywhere
    player_test.py search   BUILD WINE_STATE WORK   where GAME.BAT looks for DOSBox, in order
    player_test.py package  BUILD WORK              the installed folder, the ZIP and the source ZIP

The folder is always laid out by `cmake --install`, with the module
simulator under the nine names and the bundled session as SCRIPT.TXT.
WINE_STATE is the prompt tests' Wine prefix and Xvfb (prompt.wine.setup).
Under Wine a recorder named dosbox comes first on the Linux PATH: Wine
would hand a DOS program started directly to it, so only GAME.BAT's own
road to DOSBox can play the session.  For the bundled DOSBox the PATH
holds no other dosbox at all.
"""
import hashlib
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

import debsrc
from launchkit import facts, procs, wine, wine_road
from launchkit.skip import need, skip
from launchkit.transcript import read_transcript
from session_test import compare, default_session

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PLAYER_FILES = sorted(facts.PLAYER_FILES)
MODULES = facts.MODULES
BUNDLE = sorted(["DOSBOX.EXE", "SDL.dll", "COPYING", "README", "AUTHORS", "COPYING-SDL.txt", "README-SDL.txt",
                 "COPYRIGHT-SDL.txt", "SOUNDCHP.TXT", "SOURCE.TXT", "DOSBOX.CONF", "DOSBOX.EXE.manifest"])
# The package's name is the build's (GAME_PACKAGE_NAME, from CTest).
PACKAGE = os.environ.get("GAME_PACKAGE_NAME", "")
SOURCE_ZIP = PACKAGE + "-DOSBox-source.zip"
PLAY = os.path.join(ROOT, "play")


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def install(build, folder, session=True):
    """The player's folder at `folder`; with the simulator and a session unless told not to."""
    subprocess.run(["cmake", "--install", build, "--prefix", folder], check=True, stdout=subprocess.DEVNULL)
    if session:
        for name in MODULES:
            shutil.copy(os.path.join(build, "modsim", "MODSIM.COM"), os.path.join(folder, name))
        shutil.copy(facts.DEFAULT_SESSION, os.path.join(folder, "SCRIPT.TXT"))
    return folder


def expect_session(folder):
    rows = read_transcript(folder)
    faults = compare(rows, default_session(quick=False))
    check(not faults, "the transcript differs from the session:\n  " + "\n  ".join(faults))
    return rows


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def recorder(work, name="dosbox"):
    """A directory holding a program `name` that notes each call and fails."""
    bin_dir = fresh(os.path.join(work, "recorder"))
    log = os.path.join(work, "recorder.log")
    if os.path.exists(log):
        os.remove(log)
    path = os.path.join(bin_dir, name)
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\necho "$0 $* (in $(pwd))" >> "{log}"\nexit 1\n')
    os.chmod(path, 0o755)
    return path, log


def recorded(log):
    if not os.path.exists(log):
        return ""
    with open(log) as f:
        return f.read()


def wine_env(state, work, linux_dosbox=True):
    """Wine on the prompt tests' prefix and display, with the recorder first
    on PATH; without linux_dosbox, the rest of PATH holds no dosbox."""
    need("wine", "wineserver", "Xvfb", "xdotool", *(["dosbox"] if linux_dosbox else []))
    display = wine.kept_display(state)
    if not display:
        raise Failure("no Xvfb from prompt.wine.setup")
    rec, log = recorder(work)
    rest = os.environ["PATH"] if linux_dosbox else wine_road.no_dosbox_path(os.path.join(work, "bin"))
    env = wine.wine_env(os.path.join(state, "prefix"), display, os.path.dirname(rec) + os.pathsep + rest)
    return env, log


def lock_files(env):
    """GAME.BAT's lock files in the prefix's TEMP folders."""
    users = os.path.join(env["WINEPREFIX"], "drive_c", "users")
    found = []
    for user in os.listdir(users) if os.path.isdir(users) else []:
        for temp in ("Temp", "temp", os.path.join("AppData", "Local", "Temp")):
            folder = os.path.join(users, user, temp)
            if os.path.isdir(folder):
                found += [os.path.realpath(os.path.join(folder, n)) for n in os.listdir(folder)
                          if n.startswith("Pitchcraft Glorymen ") and n.endswith(".lock")]
    return sorted(set(found))


def wait_for(cond, seconds):
    """cond()'s first true answer within `seconds`, else its last."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        got = cond()
        if got:
            return got
        time.sleep(0.1)
    return cond()


def dosbox_processes(folder):
    """Pids of DOSBox processes running in `folder`."""
    if shutil.which("dosbox") is None:
        return []
    real = os.path.realpath(shutil.which("dosbox"))
    return procs.in_folder(folder, lambda pid: procs.executable(pid) == real)


def stop(pids):
    for pid in pids:
        try:
            os.kill(pid, 9)
        except OSError:
            pass


def click(build, state, work, bundled=True):
    """playprompt.exe in a folder with a space in its path, Play by a key press,
    DOSBOX\\DOSBOX.EXE beside the game started by GAME.BAT, the whole session
    played.  Bundled: the installed Windows DOSBox, with no Linux DOSBox on
    PATH.  Otherwise DOSBOX\\DOSBOX.EXE is a link to the Linux DOSBox."""
    folder = install(build, fresh(os.path.join(work, "Game Folder")))
    exe = os.path.join(folder, "DOSBOX", "DOSBOX.EXE")
    if bundled and not os.path.isfile(exe):
        skip("the build bundles no DOSBox (GAME_BUNDLE_DOSBOX=OFF)")
    env, log = wine_env(state, work, linux_dosbox=not bundled)
    if bundled:
        with open(exe, "rb") as f:
            head = f.read(4096)
        check(head[:2] == b"MZ" and head[int.from_bytes(head[60:64], "little"):][:4] == b"PE\0\0",
              "DOSBOX\\DOSBOX.EXE is not a Windows program")
        on_path = [d for d in env["PATH"].split(os.pathsep) if os.path.exists(os.path.join(d, "dosbox"))]
        check(on_path == [os.path.join(work, "recorder")], f"a dosbox other than the recorder on PATH: {on_path}")
        running = lambda: wine_road.windows_dosbox(folder)
    else:
        shutil.rmtree(os.path.join(folder, "DOSBOX"), ignore_errors=True)
        os.mkdir(os.path.join(folder, "DOSBOX"))
        os.symlink(shutil.which("dosbox"), exe)
        running = lambda: dosbox_processes(folder)
    transcript = os.path.join(folder, "TRANSCR.TXT")
    locks_before = set(lock_files(env))
    with open(os.path.join(work, "prompt.log"), "w") as out:
        prompt = subprocess.Popen(["wine", os.path.join(folder, "playprompt.exe")], env=env, cwd=work,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    seen, linux = set(), set()
    try:
        dialog = wine_road.wait_dialog(env, prompt)
        check(dialog, "the prompt's dialog did not appear")
        pressed = wine_road.press_play(env, dialog[0], lambda: os.path.exists(transcript))
        first = time.monotonic()
        check(os.path.exists(transcript), "no module started within 20 s of Play: " + recorded(log))
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            pids = running()
            seen.update(pids)
            if bundled:
                linux.update(dosbox_processes(folder))
            if not pids:
                break
            time.sleep(0.05)
        end = time.monotonic()
        check(seen, "no DOSBox process was seen in the game folder")
        check(not running(), "DOSBox did not end within 90 s")
        check(not linux, f"a Linux DOSBox ran in the game folder: {sorted(linux)}")
        check(not recorded(log), "the dosbox on the Linux PATH was started:\n" + recorded(log))
        rows = expect_session(folder)
        new_locks = lambda: sorted(set(lock_files(env)) - locks_before)
        check(wait_for(lambda: not new_locks(), 5), f"the game has ended, its lock file is left: {new_locks()}")
        check(not wine_road.dialog(env), "the dialog is still open")
        try:
            prompt.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the prompt did not end after Play")
        print(f"{len(rows)} module starts as expected in {folder}, "
              f"{'the bundled Windows DOSBox' if bundled else 'the Linux DOSBox through a link'}")
        print(f"from the key press: first module start after {first - pressed:.2f} s, "
              f"session ended (DOSBox gone) after {end - pressed:.2f} s")
    finally:
        stop(running())
        if prompt.poll() is None:
            prompt.kill()


def dosroad(build, work):
    """GAME.BAT inside DOSBox, which sets no OS, with GAME.CONF's settings."""
    check(shutil.which("dosbox"), "dosbox is not installed")
    folder = install(build, fresh(os.path.join(work, "GAME")))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
    cmd = ["timeout", "-k", "5", "60", "dosbox", "-conf", "GAME.CONF", "-noautoexec",
           "-c", "mount c .", "-c", "c:", "-c", "call GAME.BAT", "-c", "exit"]
    r = subprocess.run(cmd, env=env, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(r.returncode == 0, f"DOSBox ended with {r.returncode}:\n{r.stdout.decode(errors='replace')[-1500:]}")
    print(f"{len(expect_session(folder))} module starts as expected")


def message_lines(after="if defined DOSBOXEXE goto found"):
    """The lines GAME.BAT echoes after the line `after`, up to its next
    pause or goto: by default its message when it finds no DOSBox."""
    with open(os.path.join(ROOT, "player", "GAME.BAT"), newline="") as f:
        text = f.read()
    block = re.split(r"^(?:pause|goto \w+|\()\r$", text.split(after + "\r\n", 1)[1], maxsplit=1, flags=re.M)[0]
    return [m.group(1) for m in re.finditer(r"^echo (\S.*)\r$", block, re.M)]


# What GAME.BAT shows while DOSBox runs, and when DOSBox already runs here.
RUNNING_LINES = message_lines("set LOCKED=1")
ALREADY_LINES = message_lines(":busy")


def records(env, values):
    """Sets DOSBox Staging's Path records, {(hive, view): value}; None clears all."""
    for hive, view in (("HKCU", ""), ("HKLM", "/reg:64"), ("HKLM", "/reg:32")):
        key = [f"{hive}\\{RECORD_KEY}"] + ([view] if view else [])
        if values is None:
            subprocess.run(["wine", "reg", "delete", *key, "/f"], env=env, capture_output=True)
        elif (hive, view) in values:
            subprocess.run(["wine", "reg", "add", *key, "/v", "Path", "/t", "REG_SZ", "/d", values[hive, view], "/f"],
                           env=env, capture_output=True, check=True)


def nodosbox(build, state, work):
    """No DOSBox beside the game, on PATH or installed, records naming a folder
    without dosbox.exe and one that is not there, started from another folder
    that has a DOSBOX\\DOSBOX.EXE of its own: the message, a wait for a key,
    and nothing started."""
    env, log = wine_env(state, work)
    folder = install(build, fresh(os.path.join(work, "GAME")))
    shutil.rmtree(os.path.join(folder, "DOSBOX"), ignore_errors=True)  # the bundled one
    elsewhere = fresh(os.path.join(work, "elsewhere"))
    os.mkdir(os.path.join(elsewhere, "DOSBOX"))
    os.symlink(os.path.join(work, "recorder", "dosbox"), os.path.join(elsewhere, "DOSBOX", "DOSBOX.EXE"))
    lines = message_lines()
    shown = b""
    proc = None
    try:
        records(env, {("HKCU", ""): winpath(elsewhere), ("HKLM", "/reg:64"): winpath(os.path.join(work, "gone"))})
        proc = subprocess.Popen(["wine", "cmd", "/c", winpath(os.path.join(folder, "GAME.BAT"))], env=env,
                                cwd=elsewhere, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        # Until the message's last line is out; then it must still be waiting.
        deadline = time.monotonic() + 30
        while lines and lines[-1].encode() not in shown and time.monotonic() < deadline:
            if select.select([proc.stdout], [], [], 0.1)[0]:
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                shown += chunk
        time.sleep(0.5)
        check(proc.poll() is None, "GAME.BAT ended without waiting for a key")
        out, _ = proc.communicate(b"\r\n", timeout=30)
    finally:
        if proc and proc.poll() is None:
            proc.kill()
        records(env, None)
    text = (shown + out).decode(errors="replace").replace("\r", "")
    print(text)
    check(len(lines) >= 3 and any("free" in s for s in lines), f"GAME.BAT's message is not there: {lines}")
    check("\n".join(lines) in text, "the message was not shown as written in GAME.BAT")
    rest = text.replace("\n".join(lines), "").strip()
    check(rest.startswith("Press any key") and "\n" not in rest,
          f"GAME.BAT showed more than its message and the wait for a key: {rest!r}")
    check("DOSBox Staging" in text, "the message does not name DOSBox Staging")
    time.sleep(1)
    check(not recorded(log), "a DOSBox was started:\n" + recorded(log))
    check(not os.path.exists(os.path.join(folder, "TRANSCR.TXT")), "a module ran")


# Where GAME.BAT looks, first to last: (label, root, file, record).  Roots:
# GAME the game folder, PATH a folder on the Windows PATH, REC a folder that
# only a registry record names, L %LOCALAPPDATA%\Programs, W "Program Files",
# X "Program Files (x86)", C the root of drive C:.  A record is the key and
# view of a Path value naming the file's folder (or holding a given third
# value); HKLM's is in the 64-bit view only, where DOSBox Staging's
# installer writes it.
PLACES = [
    ("beside the game", "GAME", "DOSBOX/DOSBOX.EXE", None),
    ("on PATH", "PATH", "dosbox.exe", None),
    ("HKCU record", "REC", "per user/dosbox.exe", ("HKCU", "")),
    ("HKLM record", "REC", "all users/dosbox.exe", ("HKLM", "/reg:64")),
    ("LOCALAPPDATA", "L", "DOSBox Staging/dosbox.exe", None),
    ("0.74-3, Program Files", "W", "DOSBox-0.74-3/DOSBox.exe", None),
    ("0.74-3, Program Files (x86)", "X", "DOSBox-0.74-3/DOSBox.exe", None),
    ("Staging, Program Files", "W", "DOSBox Staging/dosbox.exe", None),
    ("Staging, Program Files (x86)", "X", "DOSBox Staging/dosbox.exe", None),
]
LOOKUPS = [0, 0, 1, 2, 3, 3, 3, 3, 3]  # registry queries before each place is reached
RECORD_KEY = r"Software\dosbox-staging"
# Each row starts with no record in any view.
CLEAR_RECORDS = [f'reg delete "{hive}\\{RECORD_KEY}" {view} /f >nul 2>&1'
                 for hive, view in (("HKCU", ""), ("HKLM", "/reg:64"), ("HKLM", "/reg:32"))]


def place(label, **change):
    """The place `label` with some of its fields changed."""
    found = next(p for p in PLACES if p[0] == label)
    fields = dict(zip(("label", "root", "rel", "record"), found), **change)
    return (fields["label"], fields["root"], fields["rel"], fields["record"])


def index(label):
    return [p[0] for p in PLACES].index(label)


def later(label):
    return PLACES[index(label) + 1:]


# XP's reg.exe, as REG.BAT early on PATH: no /reg:64, a banner, tabs
# between the fields.  A batch file, since Wine's cmd waits for no Unix
# program, nor reads all that one writes to a for /f.
XP_REG = """@echo off
if not "%~5"=="" goto refuse
if /i not "%~2"=="HKLM\\Software\\dosbox-staging" goto missing
echo.
echo ! REG.EXE VERSION 3.0
echo.
echo HKEY_LOCAL_MACHINE\\Software\\dosbox-staging
echo     Path\tREG_SZ\t{folder}
echo.
goto :eof
:refuse
echo Error:  Too many command-line parameters
exit /b 1
:missing
echo Error:  The system was unable to find the specified registry key or value
exit /b 1
"""


def write_bat(path, text):
    with open(path, "w", newline="") as f:
        f.write(text.replace("\n", "\r\n"))


def search_rows():
    """(what, places present, the one expected to start, how GAME.BAT is run
    and how many registry queries it makes when that is not the winner's)."""
    rows = []
    for i, (label, _, _, _) in enumerate(PLACES):
        rows.append((f"{label}, ahead of every later place", PLACES[i:], label, {}))
        if label in ("HKCU record", "HKLM record", "LOCALAPPDATA"):
            rows.append((f"{label}, alone", [place(label)], label, {}))
    odd = "DOSBox & Co (^1!)/dosbox.exe"
    rows += [
        ("HKCU record naming a folder with a space, &, (), ^ and !",
         [place("HKCU record", rel=odd)] + later("HKCU record"), "HKCU record", {}),
        ("HKLM record naming a folder with a space, &, (), ^ and !",
         [place("HKLM record", rel=odd)] + later("HKLM record"), "HKLM record", {}),
        ("HKCU record naming a folder without dosbox.exe, ahead of HKLM's",
         [place("HKCU record", rel="empty/")] + later("HKCU record"), "HKLM record", {}),
        ("HKLM record in the 32-bit view only",
         [place("HKLM record", record=("HKLM", "/reg:32"))] + later("HKLM record"), "HKLM record", {"queries": 3}),
        ("HKLM record read by XP's reg.exe, which refuses /reg:64",
         [place("HKLM record", record=None)] + later("HKLM record"), "HKLM record", {"xp": True}),
        ("no reg.exe at all, records present",
         [place("HKCU record"), place("HKLM record")] + later("HKLM record"), "LOCALAPPDATA", {"noreg": True}),
        # Unset, %LOCALAPPDATA%\Programs would be a folder at the root of
        # the game's drive, and so would an empty record's folder: the game
        # is on C: for this row.
        ("LOCALAPPDATA unset, an empty HKCU record, DOSBox at the root of the game's drive",
         [("empty record", "C", "dosbox.exe", ("HKCU", "", "")),
          ("LOCALAPPDATA unset", "C", "Programs/DOSBox Staging/dosbox.exe", None)] + later("LOCALAPPDATA"),
         "0.74-3, Program Files", {"unset": True}),
    ]
    return rows


def search(build, state, work):
    """For each row, the DOSBox that GAME.BAT starts, from the game folder, on
    GAME.CONF, run from another folder, with nothing shown in the console;
    and the time from GAME.BAT's start to DOSBox's, with and without the
    registry lookups."""
    env, _ = wine_env(state, work)
    drive_c = os.path.join(env["WINEPREFIX"], "drive_c")
    local = subprocess.run(["wine", "cmd", "/c", "echo %LOCALAPPDATA%"], env=env, capture_output=True,
                           text=True).stdout.strip()
    check(re.match(r"C:\\.", local), f"Wine sets no LOCALAPPDATA: {local!r}")
    roots = {"W": os.path.join(drive_c, "Program Files"), "X": os.path.join(drive_c, "Program Files (x86)"),
             "PATH": os.path.join(work, "winpath"), "REC": fresh(os.path.join(work, "records")),
             "L": os.path.join(drive_c, *local[3:].split("\\"), "Programs"), "C": drive_c}
    folder = install(build, fresh(os.path.join(work, "Game Folder")), session=False)
    roots["GAME"] = folder
    on_c = os.path.join(drive_c, "player search game")  # the game folder as C:\player search game
    env["WINEPATH"] = winpath(roots["PATH"])
    rows = search_rows()
    made = {os.path.join(roots[root], rel.split("/")[0]) for _, places, _, _ in rows for _, root, rel, _ in places}
    made.add(on_c)
    # Wine's cmd looks for a for /f command's cmd.exe on PATH (Windows takes
    # COMSPEC): the PATH without reg.exe holds a copy of it.
    noreg = fresh(os.path.join(work, "noreg"))
    windows = os.path.join(drive_c, "windows")
    shutil.copy(os.path.join(windows, "syswow64" if os.path.isdir(os.path.join(windows, "syswow64")) else "system32",
                             "cmd.exe"), noreg)
    xp = fresh(os.path.join(work, "xp"))
    log = os.path.join(work, "found.log")
    # Where DOSBox is found before the registry, no reg may run: this one
    # comes first on PATH and notes its call as a DOSBox would.
    reg_log = fresh(os.path.join(work, "reglog"))
    write_bat(os.path.join(reg_log, "REG.BAT"), f'@>>"{winpath(log)}" echo reg^|%*^|.^|0\n@exit /b 1\n')
    # GAME.BAT's start: the time the stamp notes.  cmd goes on only once the
    # stamp is done, as it does not wait for a Unix program.
    stamp, stamped = os.path.join(work, "stamp.exe"), os.path.join(work, "stamped")
    with open(stamp, "w") as f:
        f.write(f'#!/bin/sh\necho "GAME.BAT|$(date +%s.%N)" >> "{log}"\n: > "{stamped}"\n')
    os.chmod(stamp, 0o755)

    def clear():
        for path in made:
            if os.path.islink(path) or os.path.isfile(path):
                os.remove(path)
            elif os.path.isdir(path):
                shutil.rmtree(path)

    def run_batch(lines):
        bat = os.path.join(work, "run.bat")
        with open(bat, "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in ["@echo off"] + lines))
        r = subprocess.run(["wine", "cmd", "/c", winpath(bat)], env=env, cwd=work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        return r.stdout.decode(errors="replace")

    faults, times = [], {}
    try:
        for what, places, winner, how in rows:
            clear()
            lines = list(CLEAR_RECORDS)
            for tag, root, rel, record in places:
                path = os.path.join(roots[root], rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                if not rel.endswith("/"):
                    with open(path, "w") as f:
                        f.write(f'#!/bin/sh\necho "{tag}|$*|$(pwd)|$(date +%s.%N)" >> "{log}"\n')
                    os.chmod(path, 0o755)
                if record:
                    value = record[2] if len(record) > 2 else winpath(os.path.dirname(path)).replace("%", "%%")
                    # Not with ||, which Wine's cmd takes for a failure after >nul.
                    lines += [f'reg add "{record[0]}\\{RECORD_KEY}" /v Path /t REG_SZ /d "{value}" {record[1]} /f >nul',
                              "if errorlevel 1 echo the record was not written"]
                if how.get("xp") and tag == "HKLM record":
                    write_bat(os.path.join(xp, "REG.BAT"), XP_REG.replace("{folder}", winpath(os.path.dirname(path))))
                    lines.append(f'set "PATH={winpath(xp)};%PATH%"')
            if how.get("noreg"):
                lines.append(f'set "PATH={winpath(noreg)}"')
            elif LOOKUPS[index(winner)] == 0:
                lines.append(f'set "PATH={winpath(reg_log)};%PATH%"')
            bat = winpath(os.path.join(folder, "GAME.BAT"))
            if how.get("unset"):
                lines.append("set LOCALAPPDATA=")
                os.symlink(folder, on_c)
                bat = "C:\\" + os.path.basename(on_c) + "\\GAME.BAT"
            for path in (log, stamped):
                if os.path.exists(path):
                    os.remove(path)
            lines += [f'"{winpath(stamp)}"', "set n=0", ":stamp", "set /a n+=1",
                      f'if not exist "{winpath(stamped)}" if %n% lss 100000 goto stamp', f'call "{bat}"']
            shown = run_batch(lines)
            deadline = time.monotonic() + 5
            while len(recorded(log).splitlines()) < 2 and time.monotonic() < deadline:
                time.sleep(0.05)
            started, took, got = None, None, []
            for line in recorded(log).splitlines():
                fields = line.split("|")
                if fields[0] == "GAME.BAT":
                    started = float(fields[1])
                else:
                    got.append(f"{fields[0]}|{fields[1]}|{os.path.realpath(fields[2])}")
                    if started is not None:
                        took = float(fields[3]) - started
            want = [f"{winner}|-noconsole -conf GAME.CONF|{os.path.realpath(folder)}"]
            if took is None and got == want:
                got.append("before GAME.BAT's start")
            quiet = shown.replace("\r", "").strip() == "\n".join(RUNNING_LINES)
            if got != want or not quiet:
                faults.append(f"{what}: started {got}, expected {want}" + ("" if quiet else f"; shown: {shown!r}"))
                continue
            print(f"{what}: {winner} found, DOSBox started {took * 1000:.0f} ms after GAME.BAT")
            if set(how) <= {"queries"}:
                times.setdefault(how.get("queries", LOOKUPS[index(winner)]), []).append(took)
    finally:
        clear()
        records(env, None)
        try:
            os.rmdir(roots["L"])  # the rows made it; kept if anything else is in it
        except OSError:
            pass
    check(not faults, "\n".join(faults))
    check(0 in times and 3 in times, "no timing without registry queries or after all three")
    print("GAME.BAT's start to DOSBox's, median by registry queries run: " + ", ".join(
        f"{n}: {statistics.median(times[n]) * 1000:.0f} ms ({len(times[n])} rows)" for n in sorted(times)))


def cache_setting(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        m = re.search(rf"^{name}:\w+=(.*)$", f.read(), re.M)
    return m.group(1) if m else None


def cache_on(build, name):
    """An option as CMake reads it: off when set to one of its false words."""
    value = (cache_setting(build, name) or "").upper()
    return value not in ("", "0", "OFF", "NO", "N", "FALSE", "IGNORE") and not value.endswith("NOTFOUND")


def package(build, work):
    """cmake --install and the package target's ZIP hold the same files: the
    six at the top and, when the build bundles DOSBox, DOSBOX\\ with exactly
    its own; the source ZIP beside it holds exactly the tarballs apt gave
    and the build script."""
    check(PACKAGE, "GAME_PACKAGE_NAME is not set")
    player_zip = PACKAGE + ".zip"
    bundled = cache_on(build, "GAME_BUNDLE_DOSBOX")
    # The simulator in place of the game's modules makes the web ZIP a demo.
    web_zip = PACKAGE + ("-web.zip" if cache_setting(build, "GAME_WEB_MODULES") else "-web-demo.zip")
    expected = sorted(PLAYER_FILES + (["DOSBOX/" + n for n in BUNDLE] if bundled else []))
    # What the package target runs; it brings the build up to date first,
    # so it comes before the install.
    out = fresh(os.path.join(work, "package"))
    subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                   check=True, stdout=subprocess.DEVNULL)
    folder = fresh(os.path.join(work, "installed"))
    subprocess.run(["cmake", "--install", build, "--prefix", folder], check=True, stdout=subprocess.DEVNULL)
    found = sorted(os.path.relpath(os.path.join(d, n), folder) for d, _, names in os.walk(folder) for n in names)
    check(found == expected, f"installed {found}, expected {expected}")
    zips = sorted(n for n in os.listdir(out) if n.endswith(".zip"))
    want_zips = sorted([player_zip] + ([web_zip] if cache_on(build, "GAME_WEB") else [])
                       + ([SOURCE_ZIP] if bundled else []))
    check(zips == want_zips, f"the package step made {zips}, expected {want_zips}")
    with zipfile.ZipFile(os.path.join(out, player_zip)) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        check(names == expected, f"{player_zip} holds {names}, expected {expected}")
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                check(z.read(name) == f.read(), f"{name} in the ZIP differs from the installed one")
    texts = facts.PLAYER_TEXTS + (["DOSBOX/SOURCE.TXT", "DOSBOX/SOUNDCHP.TXT", "DOSBOX/DOSBOX.CONF"] if bundled else [])
    for name in texts:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        check(data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"), f"{name} is not CR LF")
        check(not re.search(rb"[A-Za-z]:[\\/]|(^|[\s\"'=])/\w+/", data, re.M), f"{name} names an absolute path")
    print(f"{player_zip} ({os.path.getsize(os.path.join(out, player_zip))} B): "
          + ", ".join(names))
    if bundled:
        with open(os.path.join(folder, "DOSBOX", "SOURCE.TXT")) as f:
            source_zip(build, os.path.join(out, SOURCE_ZIP), f.read())


def source_zip(build, path, notice):
    """The tarballs match what apt listed when they were fetched and what
    sources.txt pins; build.sh and the DOSBox patches are the tree's; the
    installed SOURCE.TXT names the ZIP and every file in it."""
    check(SOURCE_ZIP in notice, f"DOSBOX/SOURCE.TXT does not name {SOURCE_ZIP}")
    pins = {p.file: (p.size, p.sha256) for p in debsrc.read_pins(os.path.join(ROOT, "windosbox", "sources.txt"))}
    with open(os.path.join(cache_setting(build, "GAME_DOSBOX_CACHE"), "src", "apt-uris.txt")) as f:
        listed = {name: (entry.size, entry.sha256) for name, entry in debsrc.read_uris(f.read()).items()}
    check(listed == pins, f"apt listed {listed}, sources.txt pins {pins}")
    with zipfile.ZipFile(path) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        patches_dir = os.path.join(ROOT, "windosbox", "patches")
        patches = sorted(n for n in os.listdir(patches_dir) if n.endswith(".patch")) if os.path.isdir(patches_dir) else []
        check(names == sorted(["build.sh", "sources.txt", *pins, *(f"patches/{n}" for n in patches)]),
              f"{SOURCE_ZIP} holds {names}")
        unnamed = [n for n in names if not re.search(rf"^  {re.escape(n)} ", notice, re.M)]
        check(not unnamed, f"DOSBOX/SOURCE.TXT does not name {unnamed} of {SOURCE_ZIP}")
        for n in patches:
            with open(os.path.join(patches_dir, n), "rb") as f:
                check(z.read(f"patches/{n}") == f.read(), f"patches/{n} in {SOURCE_ZIP} is not the tree's")
        for name, (size, sha) in pins.items():
            data = z.read(name)
            check((len(data), hashlib.sha256(data).hexdigest()) == (size, sha), f"{name} in {SOURCE_ZIP} is not the file apt listed")
        for name in ("build.sh", "sources.txt"):
            with open(os.path.join(ROOT, "windosbox", name), "rb") as f:
                check(z.read(name) == f.read(), f"{name} in {SOURCE_ZIP} is not the tree's")
    print(f"{SOURCE_ZIP} ({os.path.getsize(path)} B): {', '.join(names)}, checksums as apt listed")


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    runs = {"click": click, "clicklink": lambda *a: click(*a, bundled=False), "dosroad": dosroad, "nodosbox": nodosbox, "search": search, "package": package}
    work = os.path.abspath(args[-1])
    os.makedirs(work, exist_ok=True)
    try:
        runs[mode](*[os.path.abspath(a) for a in args[:-1]], work)
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
