#!/usr/bin/env bash
# Builds DOSBOX.EXE and SDL.dll for 32-bit Windows with mingw-w64 from
# Debian's source packages, and gathers the licence files that go with them.
#   build.sh SOURCES OUT [LOGS]
# SOURCES holds the files sources.txt beside this script (or $DOSBOX_PINS)
# pins for the packages dosbox and libsdl1.2: each one's upstream tarball
# (.orig.tar.*) and Debian's (.debian.tar.*); OUT gets the binaries,
# stripped, and the licence files.  Needs i686-w64-mingw32-gcc/g++, make and patch.
# The project's own changes to DOSBox are the *.patch files in patches/ beside
# this script (or in $DOSBOX_PATCHES), applied with -p1 in name order.
# Each step writes to LOGS/NN-STEP.log when LOGS is given, to the terminal
# otherwise; a step that fails is named.  make is $MAKE (make by default) and
# takes its jobs from MAKEFLAGS, so a parent make's -j and job server hold:
# MAKEFLAGS=-j4 build.sh ... runs four at a time on its own.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
patches=${DOSBOX_PATCHES:-$here/patches}
pins=${DOSBOX_PINS:-$here/sources.txt}
pins=$(cd "$(dirname "$pins")" && pwd)/${pins##*/}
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

# unpack PACKAGE: the package's pinned files into a folder of its name, the
# upstream tarball's own top folder dropped, Debian's debian/ beside it.
unpack() {
  local package=$1 upstream= name _v file
  mkdir "$package"
  while read -r name _v file _; do
    [ "$name" = "$package" ] || continue
    if [ ! -f "$src/$file" ]; then
      echo "build.sh: $file, pinned for $package in $pins, is not in $src" >&2
      return 1
    fi
    echo "$file"
    case $file in
      *.orig.tar.*) tar xf "$src/$file" -C "$package" --strip-components=1; upstream=$file ;;
      *.debian.tar.*) tar xf "$src/$file" -C "$package" ;;
      *) echo "build.sh: $file, pinned for $package in $pins, is neither an upstream (.orig.tar) nor a Debian (.debian.tar) tarball" >&2
         return 1 ;;
    esac
  done < <(grep -v '^\s*\(#\|$\)' "$pins")
  if [ -z "$upstream" ]; then
    echo "build.sh: $pins pins no upstream tarball (.orig.tar) of $package" >&2
    return 1
  fi
}
sdl_patch() {
  cd libsdl1.2
  # Debian's patches in order, but one: it drops -lmingw32 -lSDLmain
  # -mwindows from sdl-config --libs, which a Windows program needs.
  grep -v '^\s*\(#\|$\)' debian/patches/series | while read -r p _; do
    [ "$p" = dont_propagate_lpthread.diff ] && continue
    echo "$p"
    patch -p1 <"debian/patches/$p"
  done
}
sdl_configure() {
  cd libsdl1.2
  # -static-libgcc inside CC: libtool drops it from LDFLAGS.
  ./configure --host=$host CC="$host-gcc -static-libgcc" --prefix="$work/sdl" \
    --enable-shared --disable-static --disable-rpath --disable-stdio-redirect
}
dosbox_patch() {
  cd dosbox
  for p in "$patches"/*.patch; do
    [ -f "$p" ] || continue
    echo "${p##*/}"
    patch -p1 --no-backup-if-mismatch <"$p" || { echo "build.sh: ${p##*/} does not apply to these sources" >&2; exit 1; }
  done
}
dosbox_configure() {
  cd dosbox
  ./configure --host=$host --with-sdl-prefix="$work/sdl" --disable-sdltest \
    LDFLAGS="-static-libgcc -static-libstdc++"
}
gather() {
  $host-strip -o "$out/DOSBOX.EXE" dosbox/src/dosbox.exe
  $host-strip -o "$out/SDL.dll" sdl/bin/SDL.dll
  cp dosbox/COPYING "$out/COPYING"
  cp dosbox/README "$out/README"
  cp dosbox/AUTHORS "$out/AUTHORS"
  cp libsdl1.2/COPYING "$out/COPYING-SDL.txt"
  cp libsdl1.2/README-SDL.txt "$out/README-SDL.txt"
  cp libsdl1.2/debian/copyright "$out/COPYRIGHT-SDL.txt"
}

step sdl-unpack unpack libsdl1.2
step sdl-patch sdl_patch
step sdl-configure sdl_configure
step sdl-build "$make" -C libsdl1.2
step sdl-install "$make" -C libsdl1.2 install
step dosbox-unpack unpack dosbox
step dosbox-patch dosbox_patch
step dosbox-configure dosbox_configure
step dosbox-build "$make" -C dosbox
step gather gather
