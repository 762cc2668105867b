#!/usr/bin/env python3
"""The package step's second ZIP holds the web folder as the build laid
it out, its files at the top; its SOURCES.TXT names each npm package
the lockfile pins for the folder (not the test driver) with its version
and hash, and no download address.

    GAME_PACKAGE_NAME=... package_test.py BUILD_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

LOCKFILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "package-lock.json")


def sources_fault(text):
    """What is wrong with SOURCES.TXT, or None."""
    with open(LOCKFILE) as f:
        lock = json.load(f)["packages"]
    lines = [line.strip() for line in text.splitlines()]
    for path, pin in lock.items():
        if not path or pin.get("dev"):
            continue  # the project itself, and the test driver, which is not shipped
        name = path.rsplit("node_modules/", 1)[1]
        if not any(line.startswith("%s %s " % (name, pin["version"])) for line in lines):
            return "no line for %s %s" % (name, pin["version"])
        if "integrity: " + pin["integrity"] not in lines:
            return "no integrity line for %s" % name
    # Only the projects' repositories: an address from npm's configuration
    # may be a private mirror's, or carry credentials.
    for line in lines:
        if "://" in line and not line.startswith("source: "):
            return "an address: %s" % line.strip()
    return None


def main():
    build, work = (os.path.abspath(a) for a in sys.argv[1:3])
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work],
                   check=True, stdout=subprocess.DEVNULL)
    web = os.path.join(build, "web")
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        modules = re.search(r"^GAME_WEB_MODULES:\w+=(.+)$", f.read(), re.M)
    # The simulator in place of the game's modules makes it a demo.
    want = os.environ["GAME_PACKAGE_NAME"] + ("-web.zip" if modules else "-web-demo.zip")
    zips = sorted(n for n in os.listdir(work) if "-web" in n and n.endswith(".zip"))
    if zips != [want]:
        print("FAIL: expected %s alone as the package step's web ZIP, found %s" % (want, zips))
        return 1
    with zipfile.ZipFile(os.path.join(work, zips[0])) as z:
        names = sorted(z.namelist())
        expected = sorted(os.listdir(web))
        if names != expected:
            print("FAIL: %s holds %s, expected %s" % (zips[0], names, expected))
            return 1
        for name in names:
            with open(os.path.join(web, name), "rb") as f:
                if z.read(name) != f.read():
                    print("FAIL: %s differs from build/web/%s" % (name, name))
                    return 1
        fault = sources_fault(z.read("SOURCES.TXT").decode())
        if fault:
            print("FAIL: SOURCES.TXT: %s" % fault)
            return 1
    print("%s: %s" % (zips[0], ", ".join(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
