#!/usr/bin/env bash
# Builds DOSBOX.EXE and SDL.dll for 32-bit Windows with mingw-w64 from
# Debian's source packages, and gathers the licence files that go with them.
#   build.sh SOURCES OUT
# SOURCES holds dosbox_0.74-3.orig.tar.gz, libsdl1.2_1.2.15+dfsg2.orig.tar.gz
# and libsdl1.2_1.2.15+dfsg2-8.debian.tar.xz; OUT gets the binaries, stripped,
# and the licence files.  Needs i686-w64-mingw32-gcc/g++, make and patch.
set -euo pipefail

src=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
host=i686-w64-mingw32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

tar xzf "$src/libsdl1.2_1.2.15+dfsg2.orig.tar.gz"
tar xJf "$src/libsdl1.2_1.2.15+dfsg2-8.debian.tar.xz" -C SDL-1.2.15
(
  cd SDL-1.2.15
  # Debian's patches in order, but one: it drops -lmingw32 -lSDLmain
  # -mwindows from sdl-config --libs, which a Windows program needs.
  grep -v '^\s*\(#\|$\)' debian/patches/series | while read -r p _; do
    [ "$p" = dont_propagate_lpthread.diff ] && continue
    patch -p1 -s <"debian/patches/$p"
  done
  # -static-libgcc inside CC: libtool drops it from LDFLAGS.
  ./configure --host=$host CC="$host-gcc -static-libgcc" --prefix="$work/sdl" \
    --enable-shared --disable-static --disable-rpath --disable-stdio-redirect
  make -j8
  make install
)

tar xzf "$src/dosbox_0.74-3.orig.tar.gz"
(
  cd dosbox-0.74-3
  ./configure --host=$host --with-sdl-prefix="$work/sdl" --disable-sdltest \
    LDFLAGS="-static-libgcc -static-libstdc++"
  make -j8
)

$host-strip -o "$out/DOSBOX.EXE" dosbox-0.74-3/src/dosbox.exe
$host-strip -o "$out/SDL.dll" sdl/bin/SDL.dll
cp dosbox-0.74-3/COPYING "$out/COPYING"
cp dosbox-0.74-3/README "$out/README"
cp dosbox-0.74-3/AUTHORS "$out/AUTHORS"
cp SDL-1.2.15/COPYING "$out/COPYING-SDL.txt"
cp SDL-1.2.15/README-SDL.txt "$out/README-SDL.txt"
cp SDL-1.2.15/debian/copyright "$out/COPYRIGHT-SDL.txt"
