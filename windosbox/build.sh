#!/usr/bin/env bash
# Builds DOSBOX.EXE and SDL.dll for 32-bit Windows with mingw-w64 from
# Debian's source packages, and gathers the licence files that go with them.
#   build.sh SOURCES OUT [LOGS]
# SOURCES holds dosbox_0.74-3.orig.tar.gz, libsdl1.2_1.2.15+dfsg2.orig.tar.gz
# and libsdl1.2_1.2.15+dfsg2-8.debian.tar.xz; OUT gets the binaries, stripped,
# and the licence files.  Needs i686-w64-mingw32-gcc/g++, make and patch.
# The project's own changes to DOSBox are the *.patch files in patches/ beside
# this script (or in $DOSBOX_PATCHES), applied with -p1 in name order.
# Each step writes to LOGS/NN-STEP.log when LOGS is given, to the terminal
# otherwise; a step that fails is named.  make is $MAKE (make by default) and
# takes its jobs from MAKEFLAGS, so a parent make's -j and job server hold:
# MAKEFLAGS=-j4 build.sh ... runs four at a time on its own.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
patches=${DOSBOX_PATCHES:-$here/patches}
src=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
logs=
if [ $# -ge 3 ]; then
  mkdir -p "$3"
  logs=$(cd "$3" && pwd)
fi
host=i686-w64-mingw32
make=${MAKE:-make}
# What the build reads from the environment is fixed here, so that the same
# sources and tools give the same bytes: the PE time stamps are this date.
unset CC CXX CPP CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LIBS
export SOURCE_DATE_EPOCH=1262304000 LC_ALL=C TZ=UTC
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

steps=0
step() {  # step NAME COMMAND...: the command in a subshell of its own, where set -e holds
  local name=$1 log= rc start=$SECONDS
  shift
  steps=$((steps + 1))
  set +e
  if [ -n "$logs" ]; then
    log=$logs/$(printf %02d "$steps")-$name.log
    echo "step $steps: $name"
    ( set -e; "$@" ) >"$log" 2>&1
  else
    echo "== step $steps: $name"
    ( set -e; "$@" )
  fi
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    [ -z "$log" ] || tail -n 40 "$log" >&2
    echo "build.sh: step $steps, $name, failed (exit $rc)${log:+; its log: $log}" >&2
    exit $rc
  fi
  [ -z "$log" ] || echo "  $((SECONDS - start)) s"
}

sdl_unpack() {
  tar xzf "$src/libsdl1.2_1.2.15+dfsg2.orig.tar.gz"
  tar xJf "$src/libsdl1.2_1.2.15+dfsg2-8.debian.tar.xz" -C SDL-1.2.15
}
sdl_patch() {
  cd SDL-1.2.15
  # Debian's patches in order, but one: it drops -lmingw32 -lSDLmain
  # -mwindows from sdl-config --libs, which a Windows program needs.
  grep -v '^\s*\(#\|$\)' debian/patches/series | while read -r p _; do
    [ "$p" = dont_propagate_lpthread.diff ] && continue
    echo "$p"
    patch -p1 <"debian/patches/$p"
  done
}
sdl_configure() {
  cd SDL-1.2.15
  # -static-libgcc inside CC: libtool drops it from LDFLAGS.
  ./configure --host=$host CC="$host-gcc -static-libgcc" --prefix="$work/sdl" \
    --enable-shared --disable-static --disable-rpath --disable-stdio-redirect
}
dosbox_unpack() {
  tar xzf "$src/dosbox_0.74-3.orig.tar.gz"
}
dosbox_patch() {
  cd dosbox-0.74-3
  for p in "$patches"/*.patch; do
    [ -f "$p" ] || continue
    echo "${p##*/}"
    patch -p1 --no-backup-if-mismatch <"$p" || { echo "build.sh: ${p##*/} does not apply to these sources" >&2; exit 1; }
  done
}
dosbox_configure() {
  cd dosbox-0.74-3
  ./configure --host=$host --with-sdl-prefix="$work/sdl" --disable-sdltest \
    LDFLAGS="-static-libgcc -static-libstdc++"
}
gather() {
  $host-strip -o "$out/DOSBOX.EXE" dosbox-0.74-3/src/dosbox.exe
  $host-strip -o "$out/SDL.dll" sdl/bin/SDL.dll
  cp dosbox-0.74-3/COPYING "$out/COPYING"
  cp dosbox-0.74-3/README "$out/README"
  cp dosbox-0.74-3/AUTHORS "$out/AUTHORS"
  cp SDL-1.2.15/COPYING "$out/COPYING-SDL.txt"
  cp SDL-1.2.15/README-SDL.txt "$out/README-SDL.txt"
  cp SDL-1.2.15/debian/copyright "$out/COPYRIGHT-SDL.txt"
}

step sdl-unpack sdl_unpack
step sdl-patch sdl_patch
step sdl-configure sdl_configure
step sdl-build "$make" -C SDL-1.2.15
step sdl-install "$make" -C SDL-1.2.15 install
step dosbox-unpack dosbox_unpack
step dosbox-patch dosbox_patch
step dosbox-configure dosbox_configure
step dosbox-build "$make" -C dosbox-0.74-3
step gather gather
