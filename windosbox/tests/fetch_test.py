#!/usr/bin/env python3
"""The Windows DOSBox's fetch.

    fetch_test.py twins              deb-src twins of the machine's kinds of source entries
    fetch_test.py noapt ROOT WORK    configure stops, naming the option, where apt is missing
"""
import os
import subprocess
import sys

import fetch
from launchkit import wine_road

KEY = "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
INLINE = "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBF\n -----END PGP PUBLIC KEY BLOCK-----"

# (what, sources text, .sources file?, twins expected)
CASES = [
    ("one-line entries: Debian's kept, options and all; others and comments dropped",
     "deb [arch=amd64 signed-by=/k.gpg] http://m/debian bookworm main contrib\n"
     "# deb http://m/debian bookworm main\n"
     "deb http://m/debian-security bookworm-security main # security\n"
     "deb https://vendor/apt cloud-sdk-bookworm main\n"
     "deb http://m/debian trixie main\n", False,
     ["deb-src [arch=amd64 signed-by=/k.gpg] http://m/debian bookworm main contrib",
      "deb-src http://m/debian-security bookworm-security main"]),
    ("one-line option list of several words",
     "deb [ arch=amd64 trusted=yes ] http://m/debian bookworm main\n", False,
     ["deb-src [ arch=amd64 trusted=yes ] http://m/debian bookworm main"]),
    ("deb822: only the release's suites, a disabled stanza and another vendor's dropped",
     f"Types: deb\nURIs: http://m/debian\nSuites: bookworm bookworm-updates trixie\nComponents: main\n{KEY}\n\n"
     f"Types: deb\nURIs: http://m/debian\nSuites: bookworm-backports\nComponents: main\nEnabled: no\n\n"
     "Types: deb\nURIs: https://vendor/node\nSuites: nodistro\nComponents: main\n", True,
     [f"Types: deb-src\nURIs: http://m/debian\nSuites: bookworm bookworm-updates\nComponents: main\n{KEY}"]),
    ("deb822: an inline key's continuation lines stay whole; deb-src already there is kept",
     f"# the archive\nTypes: deb deb-src\nURIs: http://m/debian\nSuites: bookworm\nComponents: main\n{INLINE}\n", True,
     [f"Types: deb-src\nURIs: http://m/debian\nSuites: bookworm\nComponents: main\n{INLINE}"]),
]


def twins():
    faults = []
    for what, text, deb822, want in CASES:
        got = (fetch.stanza_twins if deb822 else fetch.one_line_twins)(text, "bookworm")
        if got != want:
            faults.append(f"{what}:\n  got  {got}\n  want {want}")
    print("\n".join(faults) or f"{len(CASES)} source lists twinned as expected")
    return 1 if faults else 0


def noapt(root, work):
    """Configure with a cache that holds nothing and a PATH without apt."""
    bin_dir = wine_road.no_dosbox_path(os.path.join(work, "bin"))
    for tool in ("apt-get", "apt-config"):
        if os.path.lexists(os.path.join(bin_dir, tool)):
            os.remove(os.path.join(bin_dir, tool))
    env = dict(os.environ, PATH=bin_dir)
    r = subprocess.run(["cmake", "-S", root, "-B", os.path.join(work, "build"),
                        "-DGAME_DOSBOX_CACHE=" + os.path.join(work, "empty cache")],
                       env=env, capture_output=True, text=True)
    out = r.stdout + r.stderr
    faults = []
    if r.returncode == 0:
        faults.append("configure went on without the sources")
    if "-DGAME_BUNDLE_DOSBOX=OFF" not in out or "apt-get is not here" not in out:
        faults.append("the message does not say why or name -DGAME_BUNDLE_DOSBOX=OFF:\n" + out[-1500:])
    print("\n".join(faults) or "configure stopped: " + out[out.find("CMake Error"):][:400])
    return 1 if faults else 0


if __name__ == "__main__":
    mode = sys.argv[1]
    sys.exit(twins() if mode == "twins" else noapt(*[os.path.abspath(a) for a in sys.argv[2:4]]))
