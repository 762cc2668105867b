#!/usr/bin/env python3
"""The package step's second ZIP holds the web folder as the build laid
it out, its files at the top.

    package_test.py BUILD_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys
import zipfile


def main():
    build, work = (os.path.abspath(a) for a in sys.argv[1:3])
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work],
                   check=True, stdout=subprocess.DEVNULL)
    web = os.path.join(build, "web")
    zips = sorted(n for n in os.listdir(work) if n.endswith("-web.zip"))
    if len(zips) != 1:
        print("FAIL: expected one web ZIP in the package step, found %s" % zips)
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
    print("%s: %s" % (zips[0], ", ".join(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
