"""What the launch layer is made of: the nine module names, the files
a player gets, the two shells, and the module order the shells give for
the bundled session.

    python3 -m launchkit.facts OUT.json

writes them for CMake (the web folder's modules) and the page tests.
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

MODULES = ["CRED.DAT", "LAN.DAT", "FLI.DAT", "GG.DAT", "QF.DAT", "CALIB.EXE", "GAM.DAT", "RES.DAT", "CU.DAT"]
PLAYER_FILES = ["GAMESHEL.EXE", "QUICKSHL.EXE", "playprompt.exe", "playprompt.exe.manifest", "GAME.BAT", "GAME.CONF",
                "README.TXT"]
# By quick: the quick build is the other one.
SHELLS = {False: "GAMESHEL.EXE", True: "QUICKSHL.EXE"}
# What a shell never starts; a script's "NAME?" line is for it alone.
NEVER_STARTS = {False: set(), True: {"LAN.DAT"}}

DEFAULT_SESSION = os.path.join(ROOT, "modsim", "sessions", "default.txt")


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


def as_json():
    return {
        "modules": MODULES,
        "player_files": PLAYER_FILES,
        "shells": {"gameshell": SHELLS[False], "quickshell": SHELLS[True]},
        "default_session": {"gameshell": default_session_order(False),
                            "quickshell": default_session_order(True)},
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: python3 -m launchkit.facts OUT.json")
    text = json.dumps(as_json(), indent=2) + "\n"
    # Unchanged bytes keep the file's time, so nothing that reads it is redone.
    try:
        with open(sys.argv[1]) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(sys.argv[1], "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
