#!/usr/bin/env python3
"""A machine without makensis: configure asked for the installer stops and
says so; left to itself it turns GAME_INSTALLER off, and the build and the
package step go on without the installer.  PATH is a folder of links to
every program but makensis, whose own folder is hidden from CMake's search.

    GAME_PACKAGE_NAME=... no_makensis_test.py ROOT WORK
"""
import os
import re
import shutil
import subprocess
import sys

from launchkit.path_without import path_without

OFF = ["-DGAME_WEB=OFF", "-DGAME_BUNDLE_DOSBOX=OFF"]


def run(cmd, env):
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return r.returncode, r.stdout


def main():
    root, work = (os.path.abspath(a) for a in sys.argv[1:3])
    package = os.environ["GAME_PACKAGE_NAME"]
    shutil.rmtree(work, ignore_errors=True)
    hidden = "-DCMAKE_IGNORE_PATH=" + ";".join(path_without(os.path.join(work, "bin"), {"makensis"}))
    env = dict(os.environ, PATH=os.path.join(work, "bin"))
    faults = []

    code, out = run(["cmake", "-S", root, "-B", os.path.join(work, "asked"), "-DGAME_INSTALLER=ON", hidden, *OFF], env)
    if code == 0 or "makensis" not in out or "-DGAME_INSTALLER=OFF" not in out:
        faults.append("configure with -DGAME_INSTALLER=ON and no makensis did not stop naming makensis and "
                      "-DGAME_INSTALLER=OFF:\n" + out[-2000:])

    build = os.path.join(work, "build")
    for what, cmd in (("configure", ["cmake", "-S", root, "-B", build, hidden, *OFF]),
                      ("the build", ["cmake", "--build", build, "-j4"]),
                      ("the package step", ["cpack", "--config", os.path.join(build, "CPackConfig.cmake"),
                                            "-B", os.path.join(work, "package")])):
        code, out = run(cmd, env)
        if code:
            faults.append(f"{what} failed without makensis:\n" + out[-3000:])
            break
    else:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            setting = re.search(r"^GAME_INSTALLER:BOOL=(.*)$", f.read(), re.M)
        made = sorted(n for n in os.listdir(os.path.join(work, "package")) if n.endswith((".zip", ".exe")))
        if not setting or setting.group(1) != "OFF":
            faults.append(f"GAME_INSTALLER is {setting.group(1) if setting else 'unset'} without makensis")
        if made != [package + ".zip"]:
            faults.append(f"the package step made {made}, not {package}.zip alone")
    if faults:
        print("FAIL: " + "\nFAIL: ".join(faults))
        return 1
    print(f"without makensis (hidden in {hidden[len('-DCMAKE_IGNORE_PATH='):]}): -DGAME_INSTALLER=ON stops "
          f"configure in words; by default GAME_INSTALLER is OFF and the package step made {package}.zip alone")
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
