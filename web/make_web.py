#!/usr/bin/env python3
"""Lays out the web folder: the page, the engine files from the two npm
packages, game.jsdos (the player's files, the nine modules and a DOSBox
configuration made from GAME.CONF), the licence and SOURCES.TXT.

    make_web.py [--game-modules] LAYOUT.json OUT_DIR [--quick] [--script FILE] [--unattended] [--saves NAME]

LAYOUT.json is written by CMake (web/CMakeLists.txt); the build lays out
build/web/ with --game-modules alone: the modules GAME_WEB_MODULES names,
or the simulator.  ./play --web and the tests lay out folders of their own
with the simulator under the nine names, as ./play does.
"""
import argparse
import hashlib
import io
import json
import os
import re
import shutil
import zipfile

from launchkit.facts import MODULES, PLAYER_FILES, SHELLS

ENGINE = {"js-dos": ["js-dos.js", "js-dos.css"],
          "emulators": ["emulators.js", "wdosbox.js", "wdosbox.wasm", "wlibzip.js", "wlibzip.wasm"]}
# Written on C: once the shell has ended, so that an unattended run knows.
END_MARKER = "ENDED.TXT"
WATCH = "WATCH.COM"


def dosbox_conf(game_conf, quick=False, watch=False, unattended=False):
    """GAME.CONF's settings with its [autoexec] changed for the page: the
    bundle's folder is DOSBox's current one, as the game folder is there,
    so `mount c .` stays.  There is no `exit`: leaving DOSBox would leave a
    dead page, the DOS prompt stays instead."""
    out = ["# The page's DOSBox settings, made from GAME.CONF by the build."]
    section, started = None, False
    for line in game_conf.splitlines():
        word = line.strip()
        if word.startswith("#"):
            continue  # GAME.CONF's notes are about starting DOSBox by hand
        if word.startswith("["):
            section = word.lower()
        elif section == "[autoexec]":
            if word.lower() == "exit":
                continue
            if word.upper() == SHELLS[False]:
                started = True
                if watch:
                    out.append("WATCH > NUL")
                out.append(SHELLS[quick])
                if unattended:
                    out.append("ECHO ended> " + END_MARKER)
                continue
        out.append(line)
    if not started:
        raise SystemExit("GAME.CONF does not start %s in its [autoexec]" % SHELLS[False])
    return "\n".join(out) + "\n"


def bundle(files, conf):
    """game.jsdos: a ZIP of C:'s files with .jsdos/dosbox.conf; a fixed
    time stamp, so that the same files give the same bytes."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, path in files:
            with open(path, "rb") as f:
                z.writestr(zipfile.ZipInfo(name, (1994, 1, 1, 0, 0, 0)), f.read(), zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo(".jsdos/dosbox.conf", (1994, 1, 1, 0, 0, 0)), conf, zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def package_info(node_modules, name):
    with open(os.path.join(node_modules, name, "package.json")) as f:
        return json.load(f)


def sources_txt(node_modules, lockfile):
    """Which packages the folder ships, their versions and hashes as the
    lockfile pins them, and where their sources are.  No download address:
    the build's own registry may be a private mirror, or carry credentials."""
    with open(lockfile) as f:
        pinned = json.load(f)["packages"]
    out = ["The engine files in this folder come unchanged from these npm packages.",
           "Both are under the GNU General Public License, version 2 (LICENSE.TXT).", ""]
    for name in ENGINE:
        info = package_info(node_modules, name)
        pin = pinned["node_modules/" + name]
        # js-dos names no repository, only its issue tracker beside it.
        repo = info.get("repository", {})
        repo = repo.get("url", "") if isinstance(repo, dict) else repo
        repo = repo or re.sub(r"/issues/?$", "", info.get("bugs", {}).get("url", "")) or info.get("homepage", "")
        out += ["%s %s (licence %s)" % (name, pin["version"], info.get("license", "?")),
                "  files: %s" % ", ".join(ENGINE[name]),
                "  source: %s" % repo.replace("git+", "", 1),
                "  integrity: %s" % pin["integrity"], ""]
    others = sorted(((path.rsplit("node_modules/", 1)[1], pin) for path, pin in pinned.items()
                     if path and not pin.get("dev") and path.rsplit("node_modules/", 1)[1] not in ENGINE),
                    key=lambda other: (other[0], other[1]["version"]))
    out += ["npm installed these beside them from the same lockfile, as js-dos's",
            "dependencies; no file of theirs is copied here (js-dos.js holds its own",
            "build of what it uses from them):", ""]
    out += ["  %s %s (licence %s)\r\n    integrity: %s" % (name, pin["version"], pin.get("license", "?"),
                                                        pin["integrity"]) for name, pin in others]
    out += ["", "Each package can be had from the public npm registry by its name and version",
            "(`npm pack NAME@VERSION` fetches it); npm checks the file it gets against the",
            "integrity line. The sources these files are built from are in the projects'",
            "own repositories, on the source lines.", ""]
    return "\r\n".join(out)


def lay_out(layout, out_dir, quick=False, script=None, own=None, watch=False, unattended=False, saves="game",
            game_modules=False):
    """A fresh folder.  own: {module file name: path} in place of the
    simulator; game_modules: the build's own modules instead."""
    with open(layout["page"]) as f:
        page = f.read()
    with open(os.path.join(layout["dist"], "GAME.CONF"), newline="") as f:
        conf = dosbox_conf(f.read(), quick, watch, unattended)
    files = [(n, os.path.join(layout["dist"], n)) for n in PLAYER_FILES]
    files += [(n, (own or {}).get(n, layout["modules"][n] if game_modules else layout["simulator"]))
              for n in MODULES]
    if watch:
        files.append((WATCH, layout["watch"]))
    if script:
        files.append(("SCRIPT.TXT", script))
    game = bundle(files, conf)

    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    for package, names in ENGINE.items():
        for name in names:
            shutil.copy(os.path.join(layout["node_modules"], package, "dist", name), out_dir)
    shutil.copy(os.path.join(layout["node_modules"], "emulators", "LICENSE"), os.path.join(out_dir, "LICENSE.TXT"))
    with open(os.path.join(out_dir, "SOURCES.TXT"), "w", newline="") as f:
        f.write(sources_txt(layout["node_modules"], layout["lockfile"]))
    with open(os.path.join(out_dir, "game.jsdos"), "wb") as f:
        f.write(game)
    page = (page.replace("@GAME_NAME@", layout["name"])
            .replace("@BUNDLE@", "game.jsdos?" + hashlib.sha256(game).hexdigest()[:16])
            .replace("@SAVES@", saves))
    with open(os.path.join(out_dir, "index.html"), "w") as f:
        f.write(page)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--game-modules", action="store_true", help="the modules the build names, not the simulator")
    p.add_argument("layout")
    p.add_argument("out")
    p.add_argument("--quick", action="store_true", help="start QUICKSHL.EXE")
    p.add_argument("--script", help="SCRIPT.TXT for the simulator")
    p.add_argument("--unattended", action="store_true", help="write %s when the shell has ended" % END_MARKER)
    p.add_argument("--saves", default="game", help="the name the page saves under")
    a = p.parse_args()
    with open(a.layout) as f:
        layout = json.load(f)
    lay_out(layout, a.out, a.quick, a.script, unattended=a.unattended, saves=a.saves,
            game_modules=a.game_modules)


if __name__ == "__main__":
    main()
