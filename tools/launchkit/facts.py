"""What the launch layer is made of: the game's name, maker and version,
the prompt's caption, the nine module names (read from
shell/include/module_names.h, which the shell and the simulator compile),
the files a player gets, the two shells, and the module order the shells
give for the bundled session.

    python3 -m launchkit.facts OUT.json

writes them for CMake and the page tests: CMake takes GAME_NAME,
GAME_CAPTION, GAME_PUBLISHER, GAME_VERSION, GAME_MODULES (the web folder's
modules), GAME_PLAYER_FILES (what player/ installs and packs) and
GAME_PLAYER_TEXTS from it.
"""
import json
import os
import re
import sys

from launchkit.outputs import write_changed

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

MODULE_NAMES_H = os.path.join(ROOT, "shell", "include", "module_names.h")
# The game's name (the prompt's window class, the web page's title; the
# package's names without the blanks) and the prompt's caption.
NAME = "Pitchcraft Glorymen"
PUBLISHER = "Vantrel Sports"
CAPTION = PUBLISHER + " - " + NAME
# The version the installer and "Apps & features" show (the prompt's
# manifest carries it as 1.0.0.0).
VERSION = "1.0.0"
# By quick: the quick build is the other one.
SHELLS = {False: "GAMESHEL.EXE", True: "QUICKSHL.EXE"}
# The texts of player/ (CR LF in the folder), and every file a player gets.
PLAYER_TEXTS = ["GAME.BAT", "GAME.CONF", "README.TXT"]
PLAYER_FILES = [SHELLS[False], SHELLS[True], "playprompt.exe", "playprompt.exe.manifest", *PLAYER_TEXTS]
# What a shell never starts; a script's "NAME?" line is for it alone.
NEVER_STARTS = {False: set(), True: {"LAN.DAT"}}

DEFAULT_SESSION = os.path.join(ROOT, "modsim", "sessions", "default.txt")


def module_names(text):
    """The files MODULE_NAMES(X) lists, one X(id, "file") a line, in its
    order; a line of the macro that is not one of those stops the caller."""
    m = re.search(r"^#define\s+MODULE_NAMES\(X\)\s*\\\n((?:.*\\\n)*.*)$", text, re.M)
    if not m:
        raise ValueError("no #define MODULE_NAMES(X)")
    names = []
    for line in m.group(1).splitlines():
        entry = re.fullmatch(r'\s*X\(\s*\w+\s*,\s*"([^"\\]+)"\s*\)\s*\\?', line)
        if not entry:
            raise ValueError("MODULE_NAMES: cannot read %r" % line.strip())
        names.append(entry.group(1).upper())
    return names


with open(MODULE_NAMES_H) as f:
    MODULES = module_names(f.read())


def session_order(script, quick):
    """The modules a session script's lines are for, in their order (as the
    transcript names them): the order the shell must start them in for
    every start to take its line.  A "NAME?" line counts where this shell
    starts NAME at all."""
    order = []
    for line in script.splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        name = words[0].lower()
        if name.endswith("?"):
            name = name[:-1]
            if name.upper() in NEVER_STARTS[quick]:
                continue
        order.append(name)
    return order


def default_session_order(quick):
    with open(DEFAULT_SESSION) as f:
        return session_order(f.read(), quick)


def built(build_dir, what):
    """A file of a build tree by what it is ("simulator"), as its
    built.json names it."""
    with open(os.path.join(build_dir, "built.json")) as f:
        return json.load(f)[what]


def as_json():
    return {
        "name": NAME,
        "caption": CAPTION,
        "publisher": PUBLISHER,
        "version": VERSION,
        "modules": MODULES,
        "player_texts": PLAYER_TEXTS,
        "player_files": PLAYER_FILES,
        "shells": {"gameshell": SHELLS[False], "quickshell": SHELLS[True]},
        "default_session": {"gameshell": default_session_order(False),
                            "quickshell": default_session_order(True)},
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: python3 -m launchkit.facts OUT.json")
    write_changed(sys.argv[1], (json.dumps(as_json(), indent=2) + "\n").encode())


if __name__ == "__main__":
    main()
