#!/usr/bin/env python3
"""Lays out the web folder: the page (web/page/), its service worker, web
app manifest and icon, the engine files from the two npm packages,
game.jsdos (the player's files, the nine modules and a DOSBox
configuration made from GAME.CONF), the licence, SOURCES.TXT and
README.TXT for whoever hosts the folder.

    make_web.py [--game-modules] LAYOUT.json OUT_DIR [--quick] [--script FILE] [--unattended] [--saves NAME]

LAYOUT.json is written by CMake (web/CMakeLists.txt); the build lays out
build/web/ with --game-modules alone: the modules GAME_WEB_MODULES names,
or the simulator.  ./play --web and the tests lay out folders of their own
with the simulator under the nine names, as ./play does.
"""
import argparse
import hashlib
import html
import io
import json
import os
import re
import shutil
import zipfile

from ball_icon import png
from launchkit.facts import MODULES, PLAYER_FILES, SHELLS

ENGINE = {"js-dos": ["js-dos.js", "js-dos.css"],
          "emulators": ["emulators.js", "wdosbox.js", "wdosbox.wasm", "wlibzip.js", "wlibzip.wasm"]}
# Written on C: once the shell has ended, so that an unattended run knows.
END_MARKER = "ENDED.TXT"
WATCH = "WATCH.COM"
PAGE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page")
# A module after those it imports (their digests go into its imports).
PAGE_FILES = ["words.js", "zip.js", "saves.js", "import.js", "save_loop.js", "notes.js", "page_buttons.js",
              "bundle.js", "offline.js", "one_tab.js", "key_bar.js", "update.js", "pause.js", "main.js",
              "file-message.js", "load-failed.js", "page.css"]
ICONS = {"icon-192.png": 192, "icon-512.png": 512}
# The same ball within the middle of a full square, for launchers that cut
# icons to their own shape.
MASKABLE = ("icon-maskable-512.png", 512, 0.18)
# The name under an installed app's icon: the game's words that fit.
SHORT_NAME = 12
# The engine's ZIP library serves its own bundle editor, which the page does
# not use: the offline copy leaves it out, a slow first visit is faster.
NOT_CACHED = {"wlibzip.js", "wlibzip.wasm"}
# Seconds from the engine's start to its command interface before the page
# says the game did not start.
START_SECONDS = 30
# The page's scripts, styles and engine are files of the folder; the engine
# compiles WebAssembly, evaluates its emulator's loader script as a string
# ('unsafe-eval') and runs it in a worker; its drawing and sound use blob:
# and data: addresses.
CSP = ("default-src 'self'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
       "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; "
       "connect-src 'self' blob: data:; font-src 'self' data:; object-src 'none'; base-uri 'self'; "
       "form-action 'none'; frame-ancestors 'self'")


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
            if section == "[autoexec]":
                out += [line, "@echo off"]
                continue
        elif section == "[autoexec]":
            if word.lower() == "exit":
                continue
            if word.upper() == SHELLS[False]:
                started = True
                out.append("cls")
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


def digest(data):
    return hashlib.sha256(data).hexdigest()


def short_name(name):
    """The first words of name that fit in SHORT_NAME characters."""
    words = name.split()
    while len(words) > 1 and len(" ".join(words)) > SHORT_NAME:
        words.pop()
    return " ".join(words)[:SHORT_NAME]


def hosts_readme(name, files):
    """README.TXT for whoever serves the folder."""
    return "\r\n".join([
        "%s in a web browser: how to host this folder" % name,
        "",
        "Serve every file of this folder, as it is, from one folder of a web",
        "server over HTTPS (browsers keep the game's saves and its offline copy",
        "only on secure addresses; http://localhost counts as one). Opened as a",
        "file (file://) the page only says how to serve it. To try it here:",
        "",
        "    python3 -m http.server 8000      (then open http://localhost:8000/)",
        "",
        "Files: %s." % ", ".join(files),
        "",
        "Types: .wasm as application/wasm, .js as text/javascript, .jsdos as",
        "application/zip, .webmanifest as application/manifest+json.",
        "",
        "Compression: gzip or Brotli for .js, .css, .wasm, .html and",
        ".webmanifest (wdosbox.wasm shrinks to about a third); game.jsdos and",
        "the .png icons are packed already.",
        "",
        "Cache headers: index.html and sw.js must be revalidated on every visit:",
        "",
        "    Cache-Control: no-cache",
        "",
        "Every other file is asked for with its digest in the address (?v=...)",
        "or through the service worker's cache of this build, so they may be",
        "kept long, or also sent with no-cache. The service worker (sw.js) keeps",
        "a copy of the folder in the browser, so that the game starts offline",
        "after one visit; a page that runs when a new build is put here fetches",
        "it in the background and offers the player to reload.",
        "",
        "Security: the page works with this Content-Security-Policy header (it",
        "has no inline script, so the header does not change from build to build;",
        "the engine evaluates its emulator's loader, hence 'unsafe-eval'):",
        "",
        "    Content-Security-Policy: " + CSP,
        "",
        "Two builds in two folders of one site keep their own saves and copies.",
        "",
    ])


def lay_out(layout, out_dir, quick=False, script=None, own=None, watch=False, unattended=False, saves=None,
            game_modules=False, game=None):
    """A fresh folder.  own: {module file name: path} in place of the
    simulator; game_modules: the build's own modules instead.  saves: a
    name of the page's saves of their own, beside the game's and the
    folder's (./play --web's runs and the tests).  game: game.jsdos's
    bytes made elsewhere (the benchmark's)."""
    with open(layout["page"]) as f:
        page = template = f.read()
    with open(os.path.join(layout["dist"], "GAME.CONF"), newline="") as f:
        conf = dosbox_conf(f.read(), quick, watch, unattended)
    files = [(n, os.path.join(layout["dist"], n)) for n in PLAYER_FILES]
    files += [(n, (own or {}).get(n, layout["modules"][n] if game_modules else layout["simulator"]))
              for n in MODULES]
    if watch:
        files.append((WATCH, layout["watch"]))
    if script:
        files.append(("SCRIPT.TXT", script))
    if game is None:
        game = bundle(files, conf)
    else:
        with zipfile.ZipFile(io.BytesIO(game)) as z:
            files = [(n, None) for n in z.namelist() if not n.startswith(".jsdos/")]

    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    for package, names in ENGINE.items():
        for name in names:
            shutil.copy(os.path.join(layout["node_modules"], package, "dist", name), out_dir)
    versions = {}
    for name in PAGE_FILES:
        with open(os.path.join(PAGE_DIR, name)) as f:
            text = re.sub(r'(from "\./)([\w.-]+\.js)(")', lambda m: m.group(1) + m.group(2) + versions[m.group(2)] + m.group(3),
                          f.read())
        with open(os.path.join(out_dir, name), "w") as f:
            f.write(text)
        versions[name] = "?v=" + digest(text.encode())[:16]
    shutil.copy(os.path.join(layout["node_modules"], "emulators", "LICENSE"), os.path.join(out_dir, "LICENSE.TXT"))
    with open(os.path.join(out_dir, "SOURCES.TXT"), "w", newline="") as f:
        f.write(sources_txt(layout["node_modules"], layout["lockfile"]))
    with open(os.path.join(out_dir, "game.jsdos"), "wb") as f:
        f.write(game)
    with open(layout["ball"], "rb") as f:
        ball = f.read()
    icons = {n: png(ball, s) for n, s in ICONS.items()}
    name, size, margin = MASKABLE
    icons[name] = png(ball, size, margin)
    for n, data in icons.items():
        with open(os.path.join(out_dir, n), "wb") as f:
            f.write(data)
    # The icons by the addresses the page asks for: one download each.
    sizes = {**ICONS, name: size}
    manifest = {"name": layout["name"], "short_name": short_name(layout["name"]), "start_url": "./", "scope": "./",
                "display": "fullscreen", "background_color": "#0b3d12", "theme_color": "#0b3d12",
                "icons": [{"src": n + "?v=" + digest(icons[n])[:16], "sizes": "%dx%d" % (s, s), "type": "image/png",
                           **({"purpose": "maskable"} if n == name else {})}
                          for n, s in sizes.items()]}
    with open(os.path.join(out_dir, "game.webmanifest"), "w") as f:
        json.dump(manifest, f, indent=1)

    def file_digest(name):
        with open(os.path.join(out_dir, name), "rb") as f:
            return digest(f.read())
    version = {n: "?v=" + file_digest(n)[:16] for n in os.listdir(out_dir)}
    engine = digest("".join(file_digest(n) for names in ENGINE.values() for n in names).encode())[:16]
    config = {"name": layout["name"], "saves": saves, "legacySaves": None if saves else "game",
              "bundle": {"url": "game.jsdos" + version["game.jsdos"], "sha256": digest(game), "size": len(game)},
              "engine": "?v=" + engine, "shipped": [n for n, _ in files], "startSeconds": START_SECONDS}
    page = re.sub(r"@V:([^@]+)@", lambda m: version[m.group(1)], page)
    page = page.replace("@GAME_NAME@", html.escape(layout["name"]))
    # The build: the page and every file's digest.
    build = digest((page + json.dumps(config) + "".join(sorted(version.values()))).encode())[:16]
    config["build"] = build
    page = page.replace("@CONFIG@", json.dumps(config).replace("</", "<\\/"))
    with open(os.path.join(out_dir, "index.html"), "w") as f:
        f.write(page)

    cached = sorted(n for n in os.listdir(out_dir) if not n.endswith(".TXT") and n not in NOT_CACHED)
    with open(os.path.join(PAGE_DIR, "sw.template.js")) as f:
        worker = f.read()
    # What the worker answers from its cache: each file with the versions
    # its addresses carry, the one the page asks for first (the engine
    # loads its files with the engine's), its size and digest.
    by_engine = {n for names in ENGINE.values() for n in names} - set(re.findall(r"@V:([^@]+)@", template))

    def versions(n):
        own = [version[n][3:]] if n in version else []
        return [engine] + own if n in by_engine else own
    listing = [{"name": n, "v": versions(n),
                "size": os.path.getsize(os.path.join(out_dir, n)), "sha256": file_digest(n)} for n in cached]
    with open(os.path.join(out_dir, "sw.js"), "w") as f:
        f.write(worker.replace("@BUILD@", build).replace("@FILES@", json.dumps(listing)))
    listed = sorted(set(os.listdir(out_dir)) | {"README.TXT"})
    with open(os.path.join(out_dir, "README.TXT"), "w", newline="") as f:
        f.write(hosts_readme(layout["name"], listed))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--game-modules", action="store_true", help="the modules the build names, not the simulator")
    p.add_argument("layout")
    p.add_argument("out")
    p.add_argument("--quick", action="store_true", help="start QUICKSHL.EXE")
    p.add_argument("--script", help="SCRIPT.TXT for the simulator")
    p.add_argument("--unattended", action="store_true", help="write %s when the shell has ended" % END_MARKER)
    p.add_argument("--saves", help="a name for the page's saves of their own")
    a = p.parse_args()
    with open(a.layout) as f:
        layout = json.load(f)
    lay_out(layout, a.out, a.quick, a.script, unattended=a.unattended, saves=a.saves,
            game_modules=a.game_modules)


if __name__ == "__main__":
    main()
