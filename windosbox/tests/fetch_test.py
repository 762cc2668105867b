#!/usr/bin/env python3
"""The Windows DOSBox's fetch.

    fetch_test.py twins              deb-src twins of the machine's kinds of source entries
    fetch_test.py cache WORK         only what the cache lacks is fetched (apt played by a fake)
    fetch_test.py noapt ROOT WORK    configure stops, naming the option, where apt is missing
"""
import contextlib
import hashlib
import io
import os
import shutil
import subprocess
import sys

import fetch
from launchkit.path_without import path_without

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


# Three small files standing in for the tarballs, pinned as sources.txt pins them.
FILES = {"a_1.orig.tar.gz": (b"a's source", "a", "1-1"), "b_2.orig.tar.gz": (b"b's source", "b", "2-3"),
         "b_2-3.debian.tar.xz": (b"b's patches", "b", "2-3")}
SOURCES_TXT = "# package version file size sha256\n" + "".join(
    f"{pkg} {ver} {name} {len(data)} {hashlib.sha256(data).hexdigest()}\n" for name, (data, pkg, ver) in FILES.items())
URIS = "".join(f"'http://m/pool/{name}' {name} {len(data)} SHA256:{hashlib.sha256(data).hexdigest()}\n"
               for name, (data, _, _) in FILES.items())


class FakeApt:
    """apt as fetch.py calls it: lists what it is asked for (as "listed"
    says), downloads with the checksum check apt-helper makes."""

    def __init__(self, listed):
        self.listed, self.asked, self.downloaded = listed, [], []

    def __call__(self, env, *args):
        if args[:2] == ("apt-get", "source"):
            self.asked += [a for a in args if "=" in a]
            wanted = {a.split("=")[0] for a in args if "=" in a}
            return "".join(line for line in self.listed.splitlines(True)
                           if FILES.get(line.split()[1], (0, ""))[1] in wanted)
        if args[1] == "download-file":
            uri, part, sha = args[2:]
            data = FILES[os.path.basename(uri)][0]
            if "SHA256:" + hashlib.sha256(data).hexdigest() != sha:
                raise fetch.Missing("checksum differs")
            with open(part, "wb") as f:
                f.write(data)
            self.downloaded.append(os.path.basename(uri))
        return ""


def lay_cache(cache, files, uris):
    for name, data in files.items():
        with open(os.path.join(cache, name), "wb") as f:
            f.write(data)
    if uris is not None:
        with open(os.path.join(cache, "apt-uris.txt"), "w") as f:
            f.write(uris)


GOOD = {n: d for n, (d, _, _) in FILES.items()}
# (what, files in the cache, its apt-uris.txt, apt's listing, packages asked, files downloaded, exit)
CACHE_CASES = [
    ("all there and listed: apt is not asked", GOOD, URIS, URIS, [], [], 0),
    ("one missing: only it is fetched, its package asked", {n: GOOD[n] for n in list(GOOD)[:2]}, URIS, URIS,
     ["b=2-3"], ["b_2-3.debian.tar.xz"], 0),
    ("one that differs from its pin is fetched again", dict(GOOD, **{"a_1.orig.tar.gz": b"a's sourcE"}), URIS, URIS,
     ["a=1-1"], ["a_1.orig.tar.gz"], 0),
    ("all there, the listing lost: apt lists, nothing is downloaded", GOOD, None, URIS,
     ["a=1-1", "b=2-3"], [], 0),
    ("a stale listing of a file is asked again", GOOD, URIS.replace("'http://m/pool/a_1.orig.tar.gz' a_1.orig.tar.gz 10",
                                                                  "'http://m/pool/a_1.orig.tar.gz' a_1.orig.tar.gz 11"),
     URIS, ["a=1-1"], [], 0),
    ("apt lists another checksum: nothing is fetched, and it says so", {}, None,
     URIS.replace(hashlib.sha256(b"a's source").hexdigest(), "0" * 64), ["a=1-1", "b=2-3"], [], 1),
]


def cache(work):
    """fetch.py's main over a cache laid out for each case, with apt faked."""
    faults = []
    sources_txt = os.path.join(work, "sources.txt")
    for what, files, uris, listing, asked, downloaded, code in CACHE_CASES:
        folder = os.path.join(work, "cache")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        with open(sources_txt, "w") as f:
            f.write(SOURCES_TXT)
        lay_cache(folder, files, uris)
        fake = FakeApt(listing)
        fetch.apt, fetch.private_apt = fake, lambda tmp: {}
        sys.argv = ["fetch.py", sources_txt, folder]
        err = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            got = fetch.main()
        left = sorted(os.listdir(folder))
        if (got, sorted(set(fake.asked)), fake.downloaded) != (code, asked, downloaded):
            faults.append(f"{what}: exit {got}, asked {sorted(set(fake.asked))}, downloaded {fake.downloaded}")
        if code == 0:
            with open(os.path.join(folder, "apt-uris.txt")) as f:
                if f.read() != URIS:
                    faults.append(f"{what}: apt-uris.txt does not list every file as apt did")
            if any(open(os.path.join(folder, n), "rb").read() != d for n, d in GOOD.items()):
                faults.append(f"{what}: the cache does not hold the pinned files")
        elif "apt lists a_1.orig.tar.gz as" not in err.getvalue() or left != sorted(files):
            faults.append(f"{what}: said {err.getvalue()!r}, left {left}")
    # A malformed pin is named with its line, and nothing is asked.
    with open(sources_txt, "w") as f:
        f.write(SOURCES_TXT + "c 1 c_1.tar.gz ten " + "0" * 64 + "\n")
    sys.argv, err = ["fetch.py", sources_txt, folder], io.StringIO()
    with contextlib.redirect_stderr(err):
        got = fetch.main()
    if got != 1 or "sources.txt:5:" not in err.getvalue():
        faults.append(f"a malformed pin: exit {got}, said {err.getvalue()!r}")
    print("\n".join(faults) or f"{len(CACHE_CASES)} caches fetched into as expected; a malformed pin named")
    return 1 if faults else 0


def noapt(root, work):
    """Configure, then the fetch step, with a cache that holds nothing and a
    PATH without apt: configure asks no apt, the fetch stops."""
    bin_dir = os.path.join(work, "bin")
    path_without(bin_dir, {"apt-get", "apt-config"})
    env = dict(os.environ, PATH=bin_dir)
    build = os.path.join(work, "build")
    faults = []
    r = subprocess.run(["cmake", "-S", root, "-B", build, "-DGAME_DOSBOX_CACHE=" + os.path.join(work, "empty cache")],
                       env=env, capture_output=True, text=True)
    if r.returncode != 0:
        faults.append("configure without apt failed:\n" + (r.stdout + r.stderr)[-1500:])
    r = subprocess.run(["cmake", "--build", build, "--target", "windosbox_sources"], env=env, capture_output=True, text=True)
    out = r.stdout + r.stderr
    if r.returncode == 0:
        faults.append("the fetch step went on without the sources")
    if "-DGAME_BUNDLE_DOSBOX=OFF" not in out or "apt-get is not here" not in out:
        faults.append("the message does not say why or name -DGAME_BUNDLE_DOSBOX=OFF:\n" + out[-1500:])
    print("\n".join(faults) or "configured; the fetch stopped: " + out[out.find("The Windows"):][:400])
    return 1 if faults else 0


if __name__ == "__main__":
    mode, args = sys.argv[1], [os.path.abspath(a) for a in sys.argv[2:4]]
    sys.exit({"twins": twins, "cache": cache, "noapt": noapt}[mode](*args))
