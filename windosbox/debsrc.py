"""Debian source files: the pins of windosbox/sources.txt and the lines apt
prints for them (apt-get source --print-uris, kept as apt-uris.txt).

    debsrc.py files SOURCES_TXT   the pinned file names, one a line
"""
import re
import sys
from typing import NamedTuple


class Pin(NamedTuple):
    package: str
    version: str
    file: str
    size: int
    sha256: str


class Listed(NamedTuple):
    uri: str
    size: int
    sha256: str


URI_LINE = re.compile(r"^'(\S+)' (\S+) (\d+) SHA256:([0-9a-f]{64})$", re.M)


def read_pins(path):
    """[Pin] from a sources.txt: "package version file size sha256" a line,
    # comments and blank lines skipped."""
    pins = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            words = line.split()
            if len(words) != 5 or not words[3].isdigit() or not re.fullmatch(r"[0-9a-f]{64}", words[4]):
                raise ValueError(f"{path}:{number}: not 'package version file size sha256': {line.strip()}")
            pins.append(Pin(*words[:3], int(words[3]), words[4]))
    return pins


def read_uris(text):
    """{file: Listed} from apt's "'URI' FILE SIZE SHA256:HEX" lines; other lines are passed over."""
    return {m.group(2): Listed(m.group(1), int(m.group(3)), m.group(4)) for m in URI_LINE.finditer(text)}


def uri_line(file, listed):
    """The line read_uris reads back."""
    return f"'{listed.uri}' {file} {listed.size} SHA256:{listed.sha256}\n"


def matches(pin, listed):
    return listed is not None and (listed.size, listed.sha256) == (pin.size, pin.sha256)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "files":
        sys.exit(__doc__)
    try:
        print("\n".join(p.file for p in read_pins(sys.argv[2])))
    except (OSError, ValueError) as e:
        sys.exit(str(e))
