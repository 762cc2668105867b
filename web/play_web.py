"""./play --web: the player's folder as a web folder in BUILD/play-web/,
served on 127.0.0.1.  With a display and no script it opens the page in
the browser and serves until Ctrl-C; unattended, headless Chromium plays
the session and the page's TRANSCR.TXT (and WATCH.TXT) are copied into
the folder for ./play to read."""
import json
import os
import re
import shutil
import subprocess
import sys
import time
import webbrowser

from make_web import lay_out
from serve import serve

HERE = os.path.dirname(os.path.abspath(__file__))


def layout(build_dir):
    """The build's layout.json, wherever the build put it: its CMake cache
    says."""
    cache = os.path.join(build_dir, "CMakeCache.txt")
    if not os.path.exists(cache):
        sys.exit("%s is missing: build first (without --no-build)" % cache)
    with open(cache) as f:
        found = re.search(r"^GAME_WEB_LAYOUT:INTERNAL=(.*)$", f.read(), re.M)
    if not found:
        sys.exit("%s has no web folder: configure it with -DGAME_WEB=ON (node and npm are needed)" % build_dir)
    path = found.group(1)
    if not os.path.exists(path):
        sys.exit("%s is missing: build first (without --no-build)" % path)
    with open(path) as f:
        return json.load(f)


def run(build_dir, play_dir, quick, script, own, watch, unattended, timeout):
    """Unattended: True when the session went to its end.  In the browser:
    None, once the server is ended."""
    where = layout(build_dir)
    # A name of its own for each run's saves: an old run's files, kept by
    # the browser at the same address, must not come back.
    saves = "play-%d" % time.time_ns()
    lay_out(where, play_dir, quick, script, own, watch, unattended, saves)
    server, url = serve(play_dir)
    try:
        if not unattended:
            print("The game is at %s (Ctrl-C ends the server)" % url, flush=True)
            if os.environ.get("DISPLAY"):
                webbrowser.open(url)
            try:
                while True:
                    time.sleep(3600)
            except KeyboardInterrupt:
                print()
            return None
        print("Playing %s in headless Chromium" % url, flush=True)
        env = dict(os.environ, NODE_PATH=where["node_modules"])
        r = subprocess.run([shutil.which("node") or "node", os.path.join(HERE, "run_page.js"),
                            url, play_dir, str(timeout)], env=env)
        if r.returncode not in (0, 2):  # 2: not in time; the rest said why
            sys.exit("The page's run failed (exit code %d)" % r.returncode)
        return r.returncode == 0
    finally:
        server.shutdown()
