#!/usr/bin/env python3
"""Writes DOSBOX\\SOURCE.TXT, the notice of what DOSBOX.EXE and SDL.dll are
built from, from the pins and the project's own DOSBox patches: every file
of the source ZIP named, with its package and version.

    notice.py SOURCES_TXT PACKAGE_NAME OUT [PATCH...]

PACKAGE_NAME is the stem of the package's ZIPs; PATCH... are the patches
build.sh applies to DOSBox, in its order.  OUT keeps its time when its
bytes do not change.
"""
import os
import re
import sys
import textwrap

import debsrc
from launchkit.outputs import write_changed


class Product:
    def __init__(self, name, binary, source):
        self.name, self.binary, self.source = name, binary, source


# What each pinned package is; build.sh builds these two and no other.
PRODUCTS = {
    "dosbox": Product("DOSBox", "DOSBOX.EXE", "DOSBox's own source"),
    "libsdl1.2": Product("SDL", "SDL.dll", "SDL's source with Debian's patches but one, which would drop from "
                                           "sdl-config the libraries a Windows program links with"),
}
LICENCES = ("DOSBox is free software under the GNU General Public License version 2 (COPYING); its authors are "
            "in AUTHORS. SDL is under the GNU Lesser General Public License version 2.1 (COPYING-SDL.txt, "
            "README-SDL.txt): you may put another build of SDL 1.2 in place of SDL.dll. COPYRIGHT-SDL.txt is "
            "Debian's account of the copyrights in SDL's source. SOUNDCHP.TXT covers two sound-chip emulators "
            "inside DOSBOX.EXE.")


def upstream(version):
    """The upstream release in a Debian version: 0.74-3-4 is 0.74-3, 1.2.15+dfsg2-8 is 1.2.15."""
    return re.sub(r"[+~].*$", "", version.rsplit("-", 1)[0])


def what(pin):
    product = PRODUCTS[pin.package].name
    if ".orig.tar." in pin.file:
        return f"{product}'s source"
    if ".debian.tar." in pin.file:
        return f"Debian's patches to {product}"
    raise ValueError(f"{pin.file}: neither an upstream (.orig.tar) nor a Debian (.debian.tar) tarball")


def notice(pins, package_name, patches):
    packages = []
    for pin in pins:
        if pin.package not in PRODUCTS:
            raise ValueError(f"{pin.package} {pin.version}: not a package build.sh builds ({', '.join(PRODUCTS)})")
        if (pin.package, pin.version) not in packages:
            packages.append((pin.package, pin.version))
    if sorted(p for p, _ in packages) != sorted(PRODUCTS):
        raise ValueError("the pins name %s, not one version each of %s"
                         % (", ".join(" ".join(p) for p in packages), ", ".join(PRODUCTS)))
    built = " and ".join(PRODUCTS[p].binary for p, _ in packages)
    releases = " and ".join(f"{PRODUCTS[p].name} {upstream(v)}" for p, v in packages)
    sources = []
    for package, version in packages:
        source = PRODUCTS[package].source
        if package == "dosbox":
            source += " with this game's own patches, in patches/" if patches else ", unchanged"
        sources.append(f"{package} {version} ({source})")
    rows = [(pin.file, what(pin)) for pin in pins]
    rows += [("patches/" + os.path.basename(p), "a patch of this game's own to DOSBox") for p in patches]
    rows += [("sources.txt", "the files' versions, sizes and SHA256"), ("build.sh", "the script that built both files")]
    width = max(len(name) for name, _ in rows) + 1
    fill = lambda text: textwrap.fill(text, 74, break_on_hyphens=False, break_long_words=False)
    return "\n\n".join([
        fill(f"{built} in this folder are {releases}, built for 32-bit Windows with mingw-w64 from Debian's "
             f"source packages {' and '.join(sources)}."),
        fill(f"Their complete source is {package_name}-DOSBox-source.zip, which is published with this game's "
             "package. It holds exactly what was used:"),
        "\n".join(f"  {name.ljust(width)}{about}" for name, about in rows),
        fill(LICENCES)]) + "\n"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sources_txt, package_name, out, *patches = sys.argv[1:]
    try:
        text = notice(debsrc.read_pins(sources_txt), package_name, patches)
    except ValueError as e:
        sys.exit(f"notice.py: {sources_txt}: {e}")
    write_changed(out, text.replace("\n", "\r\n").encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
