#!/usr/bin/env python3
"""Puts the source files pinned in sources.txt into a cache folder, fetched
through apt's own client with a private configuration: a deb-src twin of
each of the machine's Debian entries, its own lists and cache.  Nothing
under /etc changes.

Only what the cache lacks is fetched: a file that is there with the pinned
size and checksum stays, and one that is missing or differs is downloaded
again.  apt is asked only when a file is missing or apt-uris.txt does not
list one; when all are there and listed, nothing runs.

    fetch.py SOURCES_TXT CACHE_DIR [LOG]

With LOG (the build's fetch step), what it says goes to LOG as well, and a
failure names the way to build without DOSBOX\.

Keeps CACHE_DIR/apt-uris.txt: what apt listed for each pinned file.  Each
file and the list are written beside their place and renamed into it, so a
fetch that runs beside another, or breaks off, leaves no half file.  Exits 1
with the reason on stderr when a file cannot be had.
"""
import contextlib
import glob
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

import debsrc


class Missing(Exception):
    pass


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def codename():
    with open("/etc/os-release") as f:
        fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    name = fields.get("VERSION_CODENAME", "").strip('"')
    if not name:
        raise Missing("/etc/os-release names no release (VERSION_CODENAME): not a Debian system?")
    return name


def is_debian_suite(suite, release):
    return suite == release or suite.startswith(release + "-")


def source_files():
    """The machine's own source lists, where apt's configuration says they are."""
    out = subprocess.run(["apt-config", "shell", "L", "Dir::Etc::sourcelist/f", "P", "Dir::Etc::sourceparts/d"],
                         capture_output=True, text=True, check=True).stdout
    where = dict(re.findall(r"^(\w+)='(.*)'$", out, re.M))
    files = [where["L"]] if os.path.isfile(where.get("L", "")) else []
    parts = where.get("P", "")
    files += sorted(glob.glob(os.path.join(parts, "*.list")) + glob.glob(os.path.join(parts, "*.sources")))
    return files


def one_line_twins(text, release):
    """deb-src lines for the one-line entries ("deb [opts] URI SUITE COMP...")."""
    twins = []
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words or words[0] not in ("deb", "deb-src"):
            continue
        rest = words[1:]
        opts = []
        if rest and rest[0].startswith("["):
            while rest:
                opts.append(rest.pop(0))
                if opts[-1].endswith("]"):
                    break
        if len(rest) >= 2 and is_debian_suite(rest[1], release):
            twins.append(" ".join(["deb-src"] + opts + rest))
    return twins


def stanza_twins(text, release):
    """deb822 stanzas with Types: deb-src, for those of the release."""
    twins = []
    for stanza in re.split(r"\n\s*\n", text):
        fields, order = {}, []
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and order:
                fields[order[-1]] += "\n" + line
            elif ":" in line:
                key, value = line.split(":", 1)
                order.append(key.strip().lower())
                fields[order[-1]] = key.strip() + ":" + value
        value = lambda key: fields.get(key, "").split(":", 1)[-1].strip()
        if "deb" not in value("types").split() and "deb-src" not in value("types").split():
            continue
        if value("enabled").lower() == "no":
            continue
        suites = [s for s in value("suites").split() if is_debian_suite(s, release)]
        if not suites:
            continue
        fields["types"] = "Types: deb-src"
        fields["suites"] = "Suites: " + " ".join(suites)
        twins.append("\n".join(fields[k] for k in order))
    return twins


def private_apt(tmp):
    """An apt configuration of its own under tmp, with the deb-src twins."""
    release = codename()
    lines, stanzas = [], []
    for path in source_files():
        with open(path) as f:
            text = f.read()
        if path.endswith(".sources"):
            stanzas += stanza_twins(text, release)
        else:
            lines += one_line_twins(text, release)
    if not lines and not stanzas:
        raise Missing(f"no Debian entry for {release} in the machine's apt sources")
    parts = os.path.join(tmp, "sources.list.d")
    for d in ("lists/partial", "archives/partial", "sources.list.d", "preferences.d"):
        os.makedirs(os.path.join(tmp, d))
    if lines:
        with open(os.path.join(parts, "twins.list"), "w") as f:
            f.write("".join(line + "\n" for line in lines))
    if stanzas:
        with open(os.path.join(parts, "twins.sources"), "w") as f:
            f.write("\n\n".join(stanzas) + "\n")
    conf = os.path.join(tmp, "apt.conf")
    settings = {
        "Dir::State": tmp, "Dir::State::Lists": os.path.join(tmp, "lists"),
        "Dir::Cache": tmp, "Dir::Cache::Archives": os.path.join(tmp, "archives"),
        "Dir::Etc::SourceList": "/dev/null", "Dir::Etc::SourceParts": parts,
        "Dir::Etc::Preferences": "/dev/null", "Dir::Etc::PreferencesParts": os.path.join(tmp, "preferences.d"),
    }
    if os.geteuid() == 0:
        # apt's downloader would drop to _apt, which cannot write here.
        settings["APT::Sandbox::User"] = "root"
    with open(conf, "w") as f:
        f.write("".join(f'{k} "{v}";\n' for k, v in settings.items()))
    return dict(os.environ, APT_CONFIG=conf, LC_ALL="C")


def apt(env, *args):
    r = subprocess.run(list(args), env=env, capture_output=True, text=True)
    if r.returncode != 0:
        raise Missing(f"{' '.join(args[:2])} failed:\n{(r.stdout + r.stderr).strip()[-2000:]}")
    return r.stdout


def listed(env, pins):
    """{file: Listed} as apt-get source --print-uris gives them."""
    wanted = sorted({f"{p.package}={p.version}" for p in pins})
    return debsrc.read_uris(apt(env, "apt-get", "source", "--print-uris", "-q", *wanted))


def write_atomically(path, data):
    fd, part = tempfile.mkstemp(prefix=".part-", dir=os.path.dirname(path))
    with os.fdopen(fd, "w") as f:
        f.write(data)
    os.replace(part, path)


def fetch(pins, missing, known, cache):
    """Downloads the missing pins and lists every pin.  apt is asked afresh
    about the missing ones too, so a download never uses an old URI."""
    unknown = [p for p in pins if p.file not in known or p in missing]
    tmp = tempfile.mkdtemp(prefix="apt-", dir=cache)
    try:
        env = private_apt(tmp)
        apt(env, "apt-get", "update", "-q")
        found = listed(env, unknown)
        for pin in unknown:
            if pin.file not in found:
                raise Missing(f"apt lists no {pin.file}")
            got = found[pin.file]
            if not debsrc.matches(pin, got):
                raise Missing(f"apt lists {pin.file} as {got.size} B SHA256:{got.sha256}, "
                              f"not {pin.size} B SHA256:{pin.sha256}")
            known[pin.file] = got
        for pin in missing:
            part = os.path.join(tmp, pin.file)
            apt(env, "/usr/lib/apt/apt-helper", "download-file", known[pin.file].uri, part, "SHA256:" + pin.sha256)
            os.replace(part, os.path.join(cache, pin.file))
        write_atomically(os.path.join(cache, "apt-uris.txt"), "".join(debsrc.uri_line(p.file, known[p.file]) for p in pins))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def cached(pins, cache):
    """The pins whose file is missing or differs, and what apt-uris.txt lists
    that agrees with the pins."""
    missing = [p for p in pins if not (os.path.isfile(os.path.join(cache, p.file))
                                      and sha256(os.path.join(cache, p.file)) == p.sha256)]
    try:
        with open(os.path.join(cache, "apt-uris.txt")) as f:
            listed_before = debsrc.read_uris(f.read())
    except FileNotFoundError:
        listed_before = {}
    known = {p.file: listed_before[p.file] for p in pins if debsrc.matches(p, listed_before.get(p.file))}
    return missing, known


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    if len(sys.argv) == 3:
        return run(*sys.argv[1:3])
    said = io.StringIO()
    with contextlib.redirect_stdout(said), contextlib.redirect_stderr(said):
        code = run(*sys.argv[1:3])
    with open(sys.argv[3], "w") as f:
        f.write(said.getvalue())
    if code:
        print(f"The Windows DOSBox's sources (Debian's dosbox and libsdl1.2 source packages) cannot be had "
              f"through apt:\n{said.getvalue().strip()}\n(log: {sys.argv[3]}) Configure with "
              "-DGAME_BUNDLE_DOSBOX=OFF to build a package without DOSBOX\\.", file=sys.stderr)
    else:
        print(said.getvalue(), end="")
    return code


def run(sources_txt, cache):
    try:
        pins = debsrc.read_pins(sources_txt)
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 1
    os.makedirs(cache, exist_ok=True)
    missing, known = cached(pins, cache)
    if not missing and len(known) == len(pins):
        return 0
    try:
        for tool in ("apt-get", "apt-config", "/usr/lib/apt/apt-helper"):
            if not shutil.which(tool):
                raise Missing(f"{tool} is not here: this machine has no apt")
        fetch(pins, missing, known, cache)
    except (Missing, OSError, subprocess.CalledProcessError) as e:
        print(e, file=sys.stderr)
        return 1
    print(("fetched: " if missing else "all there; apt listed: ") + ", ".join(p.file for p in missing or pins))
    return 0


if __name__ == "__main__":
    sys.exit(main())
