#!/usr/bin/env python3
"""The Windows installer as a player meets it.

    installer_test.py package BUILD WORK   the package step: the installer beside the ZIPs, its manifest and icon
    installer_test.py default PKG WORK     a silent install, Play, an install over it, the uninstall
    installer_test.py folder PKG WORK      a newer version into a folder picked with /D=, moved from the default one
    installer_test.py pages PKG WORK       the installer's and the uninstaller's pages, Enter on each

PKG is the package step's output the first mode leaves (WORK/package).  The
Wine modes each run on a new prefix with a HOME of its own (Wine links the
prefix's Desktop there) on a private Xvfb, on a PATH without the Linux
dosbox.  Each check is a row: what the player gets, against what is due.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile

from launchkit import facts, wine, wine_road
from launchkit.skip import need
from launchkit.transcript import read_transcript
import shell_link

GAME, VERSION, PUBLISHER = facts.NAME, facts.VERSION, facts.PUBLISHER
PACKAGE = os.environ.get("GAME_PACKAGE_NAME", "")
INSTALLER = PACKAGE + "-setup.exe"
UNINSTALLER = "Uninstall.exe"
KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PACKAGE


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def table(title, rows):
    """rows: (what, got, expected); every row that differs is named."""
    bad = [f"  {what}: {got!r}, expected {want!r}" for what, got, want in rows if got != want]
    check(not bad, f"{title}:\n" + "\n".join(bad))
    print(f"{title}: {len(rows)} checks hold")


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def digests(folder):
    """{path relative to folder, with /: SHA-256} of every file under it."""
    out = {}
    for top, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(top, name), "rb") as f:
                out[os.path.relpath(os.path.join(top, name), folder).replace(os.sep, "/")] = \
                    hashlib.sha256(f.read()).hexdigest()
    return out


def zip_digests(pkg):
    with zipfile.ZipFile(os.path.join(pkg, PACKAGE + ".zip")) as z:
        return {n: hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist() if not n.endswith("/")}


def icon_images(path):
    with open(path, "rb") as f:
        return icon_images_of(f.read())


def icon_images_of(data):
    """The image data of each entry of a .ico file."""
    count = struct.unpack_from("<H", data, 4)[0]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


# --- The package step -------------------------------------------------------

def bmp4(rows):
    """A 4-bit .bmp of these rows of (r, g, b), top row first."""
    palette = sorted(set(c for row in rows for c in row))
    width, height = len(rows[0]), len(rows)
    stride = (width * 4 + 31) // 32 * 4
    pixels = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, colour in enumerate(row):
            line[x // 2] |= palette.index(colour) << (0 if x % 2 else 4)
        pixels += bytes(line)
    offset = 14 + 40 + 4 * len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 0, 0, len(palette), 0)
            + b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + pixels)


def package(build, work):
    """cpack as the package target runs it: the installer beside the ZIPs;
    it asks for no elevation; it carries the ball icon, whose every image is
    the prompt's bitmap."""
    from ball_icon import _pixels
    import ball_ico
    out = fresh(os.path.join(work, "package"))
    subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                   check=True, stdout=subprocess.DEVNULL)
    exe = os.path.join(out, INSTALLER)
    check(os.path.isfile(exe), f"the package step made no {INSTALLER}: {sorted(os.listdir(out))}")
    with open(exe, "rb") as f:
        data = f.read()
    start = data.find(b"<assembly")
    manifest = data[start:data.find(b"</assembly>", start)].decode(errors="replace")
    icon = os.environ["GAME_INSTALLER_ICON"]
    with open(os.environ["GAME_BALL_BMP"], "rb") as f:
        ball = _pixels(f.read())
    rows = [("the installer is a Windows program", data[:2], b"MZ"),
            ("its manifest asks to run as the user", 'level="asInvoker"' in manifest, True),
            ("its manifest asks for administrator rights", "requireAdministrator" in manifest
             or "highestAvailable" in manifest, False)]
    sizes = []
    for image in icon_images(icon):
        _, width, height, _, bits = struct.unpack_from("<IiiHH", image)
        sizes.append(width)
        rows.append((f"the {width} px icon image is in the installer", image in data, True))
        rows.append((f"the {width} px icon image is square, 32-bit, with its mask", (height, bits), (2 * width, 32)))
        # Bottom-up BGRA; the picture's own rows top-down.
        wrong = 0
        for y in range(width):
            src = ball[y * len(ball) // width]
            for x in range(width):
                b, g, r, a = image[40 + 4 * ((width - 1 - y) * width + x):][:4]
                wrong += (r, g, b, a) != (*src[x * len(src) // width], 255)
        rows.append((f"pixels of the {width} px icon image unlike the ball's", wrong, 0))
    # The ball's colours read the same either way round: a fixture whose do not.
    fixture = [[(255, 0, 0), (0, 0, 255)], [(0, 255, 0), (255, 255, 0)]]
    image = icon_images_of(ball_ico.ico(bmp4(fixture)))[0]
    got = [tuple(image[40 + 4 * ((15 - y) * 16 + x):][:3][::-1]) for y in (0, 15) for x in (0, 15)]
    rows.append(("a fixture's colours in the 16 px image, corner by corner", got,
                 [(255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 0)]))
    table("the package step's installer", rows)
    print(f"{INSTALLER}: {len(data)} bytes ({len(data) / 1e6:.2f} MB), icon {sizes} px, "
          f"beside {sorted(n for n in os.listdir(out) if n.endswith('.zip'))}")
    older(build, work, out)


OLD_VERSION, OLD_FILE = "0.9.0", "OLDNOTE.TXT"


def older(build, work, out):
    """For the Wine tests, an older version's installer (PKG/old/): another
    version number, and a file this version no longer has."""
    extra = fresh(os.path.join(work, "old-files"))
    with open(os.path.join(extra, OLD_FILE), "wb") as f:
        f.write(b"only the older version has this\r\n")
    config = os.path.join(work, "old.cmake")
    with open(config, "w") as f:
        f.write(f'include("{os.path.join(build, "CPackConfig.cmake")}")\n'
                f'set(CPACK_PACKAGE_VERSION {OLD_VERSION})\n'
                f'set(CPACK_INSTALLED_DIRECTORIES "{extra}" .)\n')
    subprocess.run(["cpack", "-G", "NSIS", "--config", config, "-B", os.path.join(out, "old")],
                   check=True, stdout=subprocess.DEVNULL)


# --- Under Wine --------------------------------------------------------------

class Prefix:
    """A new prefix, its own HOME and Xvfb, and a PATH without dosbox."""

    def __init__(self, work):
        self.work = work
        for folder in ("prefix", "home", "bin"):
            shutil.rmtree(os.path.join(work, folder), ignore_errors=True)
        os.makedirs(os.path.join(work, "home", "Desktop"))
        self.xvfb, display = wine.start_xvfb(os.path.join(work, "xvfb.log"))
        self.env = wine.wine_env(os.path.join(work, "prefix"), display,
                                 wine_road.no_dosbox_path(os.path.join(work, "bin")))
        self.env["HOME"] = os.path.join(work, "home")
        self.log = os.path.join(work, "wine.log")
        try:
            wine.make_prefix(self.env, self.log)
        except BaseException:
            self.close()
            raise
        self.profile = self.expand("%USERPROFILE%")
        self.local = self.expand("%LOCALAPPDATA%")
        self.start_menu = self.expand("%APPDATA%") + r"\Microsoft\Windows\Start Menu\Programs"
        self.desktop = self.profile + r"\Desktop"

    def close(self):
        wine.stop_wine(self.env)
        self.xvfb.kill()
        self.xvfb.wait()

    def run(self, *cmd, timeout=120, **kw):
        with open(self.log, "a") as out:
            return subprocess.run(cmd, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                  timeout=timeout, **kw).returncode

    def output(self, *cmd):
        r = subprocess.run(cmd, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout.replace("\r", "")

    def expand(self, variable):
        code, out = self.output("wine", "cmd", "/c", "echo", variable)
        check(code == 0 and out.strip() and "%" not in out, f"Wine gives no {variable}: {out!r}")
        return out.strip()

    def unix(self, path):
        code, out = self.output("winepath", "-u", path)
        check(code == 0, f"winepath cannot place {path}")
        return out.strip()

    def windows(self, path):
        code, out = self.output("winepath", "-w", path)
        check(code == 0, f"winepath cannot name {path}")
        return out.strip()

    def key(self, root="HKCU"):
        """The game's Uninstall entry: {value: data}, None when it is not there."""
        code, out = self.output("wine", "reg", "query", root + "\\" + KEY)
        if code:
            return None
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                data = parts[2] if len(parts) == 3 else ""
                values[parts[0]] = int(data, 16) if parts[1] == "REG_DWORD" else data
        return values

    def shortcut(self, folder):
        """The game's shortcut in a Windows folder, read, or None."""
        path = self.unix(folder + "\\" + GAME + ".lnk")
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return shell_link.read(f.read())

    def install(self, pkg, *args):
        """A silent install, given its arguments as typed at a prompt: /D=
        takes the rest of the line unquoted, which Wine would quote as one
        argument."""
        line = " ".join([self.windows(os.path.join(pkg, INSTALLER)), "/S", *args])
        return self.run("wine", "cmd", "/c", line)

    def uninstall(self, folder, seconds=60):
        """The entry's quiet uninstall; the uninstaller returns at once from a
        copy of itself, so its work is waited for: the entry and itself gone."""
        entry = self.key()
        check(entry and entry.get("QuietUninstallString"), "no QuietUninstallString to uninstall by")
        command = entry["QuietUninstallString"]
        check(command.startswith('"') and command.endswith('" /S'), f"QuietUninstallString is {command!r}")
        self.run("wine", self.unix(command[1:-4]), "/S")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not os.path.exists(os.path.join(folder, UNINSTALLER)) and self.key() is None:
                break
            time.sleep(0.3)
        self.run("wineserver", "-w")


def installed_rows(prefix, pkg, win_folder, what, others=()):
    """The folder holds the ZIP's files, byte for byte, and the uninstaller
    (and the `others` the game and the player put there); the Start-menu
    shortcut and the Uninstall entry point into it."""
    folder = prefix.unix(win_folder)
    found = {n: d for n, d in digests(folder).items() if n not in others}
    want = zip_digests(pkg)
    program = win_folder + "\\playprompt.exe"
    uninstaller = win_folder + "\\" + UNINSTALLER
    entry = prefix.key() or {}
    link = prefix.shortcut(prefix.start_menu) or {}
    size = sum(os.path.getsize(os.path.join(folder, n)) for n in want if os.path.isfile(os.path.join(folder, n)))
    return [
        (f"{what}: files but the uninstaller", sorted(set(found) - {UNINSTALLER}), sorted(want)),
        (f"{what}: files unlike the ZIP's", sorted(n for n in want if found.get(n) != want[n]), []),
        (f"{what}: the uninstaller is there", UNINSTALLER in found, True),
        (f"{what}: the Start-menu shortcut's target", link.get("target"), program),
        (f"{what}: its working folder", link.get("working_dir"), win_folder),
        (f"{what}: its icon", (link.get("icon"), link.get("icon_index")), (uninstaller, 0)),
        (f"{what}: DisplayName", entry.get("DisplayName"), GAME),
        (f"{what}: DisplayVersion", entry.get("DisplayVersion"), VERSION),
        (f"{what}: Publisher", entry.get("Publisher"), PUBLISHER),
        (f"{what}: InstallLocation", entry.get("InstallLocation"), win_folder),
        (f"{what}: DisplayIcon", entry.get("DisplayIcon"), uninstaller + ",0"),
        (f"{what}: UninstallString", entry.get("UninstallString"), f'"{uninstaller}"'),
        (f"{what}: QuietUninstallString", entry.get("QuietUninstallString"), f'"{uninstaller}" /S'),
        (f"{what}: EstimatedSize within 1 KB a file of the files' size",
         abs(entry.get("EstimatedSize", -10 ** 6) - size / 1024) <= len(want), True),
        (f"{what}: an entry for all users (HKLM)", prefix.key("HKLM"), None),
    ]


def icon_rows(folder):
    """The uninstaller, which the shortcut and the entry take their icon
    from, carries the ball."""
    try:
        with open(os.path.join(folder, UNINSTALLER), "rb") as f:
            data = f.read()
    except OSError:
        data = b""
    images = icon_images(os.environ["GAME_INSTALLER_ICON"])
    return [("the uninstaller carries the ball icon", all(i in data for i in images), True)]


def player_files(folder):
    """What a player and the game put in the folder: the modules, a file of
    the player's in the folder and in DOSBOX\\."""
    for name in facts.MODULES:
        shutil.copy(os.environ["GAME_SIMULATOR"], os.path.join(folder, name))
    shutil.copy(facts.DEFAULT_SESSION, os.path.join(folder, "SCRIPT.TXT"))
    for name, data in (("MY TEAM.SAV", b"the player's own\r\n"), ("DOSBOX/MINE.CONF", b"[sdl]\r\nfullscreen=false\r\n")):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def play(prefix, link, seconds=90):
    """Play as the Start menu starts it: the shortcut's target in its working
    folder, Play pressed.  The times of the start and of the first module's
    start; waits for the session's end (DOSBox gone)."""
    folder = prefix.unix(link["working_dir"])
    launched = time.monotonic()
    transcript = os.path.join(folder, "TRANSCR.TXT")
    with open(prefix.log, "a") as out:
        prompt = subprocess.Popen(["wine", prefix.unix(link["target"])], env=prefix.env, cwd=folder,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    try:
        dialog = wine_road.wait_dialog(prefix.env, prompt)
        check(dialog, "the prompt's dialog did not appear")
        wine_road.press_play(prefix.env, dialog[0], lambda: os.path.exists(transcript))
        first = time.monotonic()
        check(os.path.exists(transcript), "no module started within 20 s of Play")
        deadline = time.monotonic() + seconds
        while wine_road.windows_dosbox(folder) and time.monotonic() < deadline:
            time.sleep(0.1)
        check(not wine_road.windows_dosbox(folder), f"DOSBox did not end within {seconds} s")
        prompt.wait(20)
        return launched, first
    finally:
        if prompt.poll() is None:
            prompt.kill()


def default(pkg, work):
    """Silent install into a fresh prefix; Play through the shortcut's
    target; an install over it (an installed file changed, one deleted)
    keeps what the game and the player wrote; the uninstall removes every
    installed file, the shortcut and the entry, and keeps the rest."""
    need("wine", "wineserver", "Xvfb", "xdotool")
    prefix = Prefix(work)
    try:
        win_folder = prefix.local + "\\Programs\\" + GAME
        started = time.monotonic()
        code = prefix.install(pkg)
        installed = time.monotonic()
        folder = prefix.unix(win_folder)
        link = prefix.shortcut(prefix.start_menu)
        table("a silent install", installed_rows(prefix, pkg, win_folder, "installed") + icon_rows(folder) + [
            ("the install code", code, 0),
            ("the installed folder lies in the user's profile",
             (prefix.key() or {}).get("InstallLocation", "").lower().startswith(prefix.profile.lower() + "\\"), True),
            ("a desktop shortcut unasked", prefix.shortcut(prefix.desktop), None),
        ])
        player_files(folder)
        launched, first = play(prefix, link)
        table("Play through the shortcut", [
            ("the first module Play started", [r["module"] for r in read_transcript(folder)][:1],
             facts.default_session_order(False)[:1]),
        ])
        print(f"silent install {installed - started:.1f} s, then the shortcut's target to the first module's "
              f"start through Play {first - launched:.1f} s: {installed - started + first - launched:.1f} s "
              "from the install's start to the game (the checks between left out)")

        # What the game wrote, and the player's: kept through what follows.
        game_wrote = {n: d for n, d in digests(folder).items() if n not in zip_digests(pkg) and n != UNINSTALLER}
        check("TRANSCR.TXT" in game_wrote, f"the game wrote no TRANSCR.TXT: {sorted(game_wrote)}")
        with open(os.path.join(folder, "GAME.CONF"), "wb") as f:
            f.write(b"changed\r\n")
        os.remove(os.path.join(folder, "README.TXT"))
        code = prefix.install(pkg)
        now = digests(folder)
        rows = installed_rows(prefix, pkg, win_folder, "installed again", game_wrote) + [
            ("the second install's code", code, 0),
            ("the game's and the player's files changed or gone",
             sorted(n for n in game_wrote if now.get(n) != game_wrote[n]), []),
        ]
        table("an install over the installed game", rows)

        prefix.uninstall(folder)
        now = digests(folder) if os.path.isdir(folder) else {}
        table("the uninstall", [
            ("installed files left", sorted(n for n in zip_digests(pkg) if n in now), []),
            ("the uninstaller left", UNINSTALLER in now, False),
            ("the Start-menu shortcut left", prefix.shortcut(prefix.start_menu), None),
            ("the Uninstall entry left", prefix.key(), None),
            ("the game's and the player's files changed or gone",
             sorted(n for n in game_wrote if now.get(n) != game_wrote[n]), []),
            ("files the uninstall left that nobody wrote", sorted(set(now) - set(game_wrote)), []),
        ])
    finally:
        prefix.close()


def folder(pkg, work):
    """An older version in the default folder, then this one into a folder
    picked with /D= (a space and brackets in its name, beside a file of the
    user's), with the desktop shortcut: the older copy is removed, its own
    file too, but for the player's file; the uninstall then leaves nothing
    of the game's, and the user's file."""
    need("wine", "wineserver", "Xvfb", "xdotool")
    prefix = Prefix(work)
    try:
        default_win = prefix.local + "\\Programs\\" + GAME
        picked_win = r"C:\Games\Cup Final (2)"
        code = prefix.install(os.path.join(pkg, "old"))
        default_dir = prefix.unix(default_win)
        table("an older version, installed", [
            ("its install code", code, 0),
            ("its version in the entry", (prefix.key() or {}).get("DisplayVersion"), OLD_VERSION),
            ("its own file", os.path.isfile(os.path.join(default_dir, OLD_FILE)), True),
        ])
        with open(os.path.join(default_dir, "MY TEAM.SAV"), "wb") as f:
            f.write(b"kept\r\n")
        games = prefix.unix(r"C:\Games")
        os.makedirs(games, exist_ok=True)
        with open(os.path.join(games, "notes.txt"), "wb") as f:
            f.write(b"the user's\r\n")
        code = prefix.install(pkg, "/DESKTOP", "/D=" + picked_win)
        picked = prefix.unix(picked_win)
        desk = prefix.shortcut(prefix.desktop) or {}
        table("an install into a picked folder", installed_rows(prefix, pkg, picked_win, "picked") + [
            ("the install code", code, 0),
            ("the default folder's files", sorted(digests(default_dir)), ["MY TEAM.SAV"]),
            ("the desktop shortcut's target", desk.get("target"), picked_win + "\\playprompt.exe"),
            ("its working folder", desk.get("working_dir"), picked_win),
        ])
        prefix.uninstall(picked)
        table("its uninstall", [
            ("the picked folder is there", os.path.exists(picked), False),
            ("the user's file beside it", digests(games), {"notes.txt": hashlib.sha256(b"the user's\r\n").hexdigest()}),
            ("the Start-menu shortcut left", prefix.shortcut(prefix.start_menu), None),
            ("the desktop shortcut left", prefix.shortcut(prefix.desktop), None),
            ("the Uninstall entry left", prefix.key(), None),
            ("the default folder's files", sorted(digests(default_dir)), ["MY TEAM.SAV"]),
        ])
    finally:
        prefix.close()


def windows_named(env, name):
    """Visible windows whose title starts with `name` (a page adds its own
    after a colon)."""
    return wine_road.xdotool(env, "search", "--onlyvisible", "--name", f"^{name}")


def wait_for(what, seconds):
    deadline = time.monotonic() + seconds
    while not what() and time.monotonic() < deadline:
        time.sleep(0.2)
    return what()


def press_through(prefix, title, done, on_press=None, seconds=90):
    """Enter, a page at a time, on the newest window titled `title` (a
    message box over its page), until done(); on_press(n, window) first.
    The windows seen, in order."""
    seen = []
    deadline = time.monotonic() + seconds
    n = 0
    while not done() and time.monotonic() < deadline:
        windows = windows_named(prefix.env, title)
        if windows:
            fresh_ones = [w for w in windows if w not in seen]
            seen += fresh_ones
            window = fresh_ones[-1] if fresh_ones else [w for w in seen if w in windows][-1]
            if fresh_ones:
                time.sleep(1)  # a press while the window maps can be lost
            wine_road.xdotool(prefix.env, "windowfocus", "--sync", window)
            if on_press:
                on_press(n, window)
            wine_road.xdotool(prefix.env, "key", "Return")
            n += 1
        time.sleep(1.5)
    return seen


def pages(pkg, work):
    """The installer as a player goes through it, Enter on every page, on
    the folder page another folder typed in: the game there, and Finish
    with its ticked "Play" shows the prompt there, whose Play starts the
    game.  The uninstaller's pages likewise: a message box before its last
    page (it names the folder), the installed files gone, the game's and
    the player's kept."""
    need("wine", "wineserver", "Xvfb", "xdotool")
    prefix = Prefix(work)
    try:
        picked_win = r"C:\Cup Final"
        picked = prefix.unix(picked_win)
        # Welcome, the licence (when DOSBox is bundled), the components, the folder.
        folder_page = 3 if "DOSBOX/COPYING" in zip_digests(pkg) else 2

        def type_folder(n, _):
            if n == folder_page:
                wine_road.xdotool(prefix.env, "key", "ctrl+a")
                wine_road.xdotool(prefix.env, "type", "--delay", "20", picked_win)

        with open(prefix.log, "a") as out:
            setup = subprocess.Popen(["wine", os.path.join(pkg, INSTALLER)], env=prefix.env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        press_through(prefix, GAME + " Setup", lambda: setup.poll() is not None, type_folder)
        dialog = wait_for(lambda: windows_named(prefix.env, facts.CAPTION), 30)
        table("the installer's pages", installed_rows(prefix, pkg, picked_win, "the pages") + [
            ("the installer's end", setup.poll(), 0),
            ("the prompt shown after Finish", bool(dialog), True),
        ])
        player_files(picked)
        transcript = os.path.join(picked, "TRANSCR.TXT")
        wine_road.press_play(prefix.env, dialog[0], lambda: os.path.exists(transcript))
        wait_for(lambda: os.path.exists(transcript) and not wine_road.windows_dosbox(picked), 90)
        kept = {n: d for n, d in digests(picked).items() if n not in zip_digests(pkg) and n != UNINSTALLER}
        check("TRANSCR.TXT" in kept, "Play in the prompt the finish page started started no module")

        entry = prefix.key() or {}
        check(entry.get("UninstallString"), "no UninstallString")
        prefix.run("wine", prefix.unix(entry["UninstallString"].strip('"')))  # returns at once, from a copy
        first = []

        def keep_message(_, window):
            # A picture of the message box, to read.
            if first and window != first[0]:
                subprocess.run(["import", "-window", "root", os.path.join(work, "uninstall-message.png")],
                               env=prefix.env, capture_output=True)
            first[:] = first or [window]
        seen = press_through(prefix, GAME + " Uninstall", lambda: prefix.key() is None and not windows_named(
            prefix.env, GAME + " Uninstall"), keep_message)
        now = digests(picked) if os.path.isdir(picked) else {}
        table("the uninstaller's pages", [
            ("installed files left", sorted(n for n in zip_digests(pkg) if n in now), []),
            ("the game's and the player's files", now, kept),
            ("the Uninstall entry left", prefix.key(), None),
            ("the windows it showed (its own and the message box)", len(seen), 2),
        ])
    finally:
        prefix.close()


def main():
    mode, args = sys.argv[1], [os.path.abspath(a) for a in sys.argv[2:]]
    runs = {"package": package, "default": default, "folder": folder, "pages": pages}
    os.makedirs(args[-1], exist_ok=True)
    try:
        runs[mode](*args)
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
