#!/usr/bin/env python3
"""The kit installs only on request: --component sdk lays out exactly the
kit, with the project's own header; a plain install holds none of it."""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys

KIT = {"param_block.h", "param_block.inc", "README.md", "samples/README.md", "samples/match.asm",
       "samples/match.c", "samples/MATCHASM.COM", "samples/MATCHC.COM", "WATCH.COM"}


def install(build_dir, prefix, *more):
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix] + list(more), check=True,
                   stdout=subprocess.DEVNULL)
    found = set()
    for top, _, files in os.walk(prefix):
        for f in files:
            found.add(os.path.relpath(os.path.join(top, f), prefix).replace(os.sep, "/"))
    return found


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--work", required=True)
    a = p.parse_args()
    faults = []

    kit_dir = os.path.join(a.work, "sdk")
    kit = install(a.build_dir, kit_dir, "--component", "sdk")
    if kit != KIT:
        faults.append("the sdk component: missing %s, extra %s" % (sorted(KIT - kit), sorted(kit - KIT)))
    header = os.path.join(a.source_dir, "shell", "include", "param_block.h")
    if "param_block.h" in kit and not filecmp.cmp(header, os.path.join(kit_dir, "param_block.h"), False):
        faults.append("the installed param_block.h is not the project's")

    plain = install(a.build_dir, os.path.join(a.work, "plain"))
    leaked = sorted(f for f in plain if os.path.basename(f) in {os.path.basename(k) for k in KIT - {"README.md"}})
    if leaked:
        faults.append("a plain install holds kit files: %s" % leaked)

    print("\n".join(faults) or "the kit: %d files on request, none in a plain install (%d files)"
          % (len(kit), len(plain)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
