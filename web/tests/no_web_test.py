#!/usr/bin/env python3
"""GAME_WEB=OFF on a machine with no node and no npm: the tree configures
and builds, the package step makes the player's ZIP alone, and
./play --web says how to get the web folder.  PATH is a folder of links to
every program on the real PATH but those two, and their real folders are
hidden from CMake's own search too.

    GAME_PACKAGE_NAME=... no_web_test.py ROOT WORK
"""
import os
import shutil
import subprocess
import sys

from launchkit.path_without import path_without

HIDDEN = {"node", "npm", "npx", "corepack"}


def run(what, cmd, env):
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode:
        print(r.stdout[-4000:])
        print("FAIL: %s failed without node and npm" % what)
        sys.exit(1)
    return r.stdout


def main():
    root, work = (os.path.abspath(a) for a in sys.argv[1:3])
    package = os.environ["GAME_PACKAGE_NAME"]
    shutil.rmtree(work, ignore_errors=True)
    hidden_in = path_without(os.path.join(work, "bin"), HIDDEN)
    env = dict(os.environ, PATH=os.path.join(work, "bin"))
    build = os.path.join(work, "build")
    run("configure", ["cmake", "-S", root, "-B", build, "-DGAME_WEB=OFF", "-DGAME_BUNDLE_DOSBOX=OFF",
                      "-DCMAKE_IGNORE_PATH=" + ";".join(hidden_in)], env)
    run("the build", ["cmake", "--build", build, "-j4"], env)
    run("the package step", ["cpack", "--config", os.path.join(build, "CPackConfig.cmake"),
                             "-B", os.path.join(work, "package")], env)
    zips = sorted(n for n in os.listdir(os.path.join(work, "package")) if n.endswith(".zip"))
    if zips != [package + ".zip"]:
        print("FAIL: the package step made %s, not %s.zip alone" % (zips, package))
        return 1
    r = subprocess.run([os.path.join(root, "play"), "--web", "--headless", "--no-build", "--build-dir", build],
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode == 0 or "GAME_WEB=ON" not in r.stdout:
        print(r.stdout)
        print("FAIL: ./play --web in a build without the web folder did not say so")
        return 1
    print("GAME_WEB=OFF without node or npm (hidden in %s): configured, built, packed %s"
          % (", ".join(hidden_in), zips[0]))
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
