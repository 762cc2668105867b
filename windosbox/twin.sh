#!/usr/bin/env bash
# The bundled DOSBox's Linux twin: the same Debian sources and the same
# project patches as windosbox/build.sh, built natively with the host's
# gcc, so the benchmark can run the engine the package ships beside the
# unpatched Debian dosbox.  SDL 1.2 comes from the same tarball, static and
# with no X11 (the benchmark runs on SDL's dummy drivers).
#   twin.sh SOURCES_TXT SRC_DIR PATCHES_DIR CACHE_DIR
# Prints the twin's path.  It is built once per sources, patches, this
# script and host compiler, into CACHE_DIR/KEY/ (renamed into place when
# whole; a second build of the same key waits for the first).
set -euo pipefail

pins=$1 src=$(cd "$2" && pwd) cache=$4
patches=$(cd "$3" 2>/dev/null && pwd || echo "$3")
here=$(cd "$(dirname "$0")" && pwd)
tarball() { awk -v p="$1" '$1 !~ /^#/ && $3 ~ p { print $3 }' "$pins"; }
dosbox_tar=$(tarball '^dosbox_.*\.orig\.tar')
sdl_tar=$(tarball '^libsdl1\.2_.*\.orig\.tar')
sdl_debian=$(tarball '^libsdl1\.2_.*\.debian\.tar')
for f in "$dosbox_tar" "$sdl_tar" "$sdl_debian"; do
  [ -n "$f" ] && [ -f "$src/$f" ] || { echo "twin.sh: a source named in $pins is not in $src (configure fetches them)" >&2; exit 1; }
done
top() { tar tzf "$src/$1" | awk -F/ 'NR == 1 { print $1 }'; }  # the folder a tarball unpacks into
list_patches() { if [ -d "$patches" ]; then find "$patches" -maxdepth 1 -name '*.patch' | LC_ALL=C sort; fi; }

key=$( { cat "$pins" "$here/twin.sh"; list_patches | while read -r p; do echo "${p##*/}"; cat "$p"; done
         gcc --version | head -n 1; g++ --version | head -n 1
         dpkg-query -W -f '${binary:Package} ${Version}\n' libc6-dev libstdc++6 2>/dev/null || true; } \
       | sha256sum | cut -c1-16)
entry=$cache/$key
if [ -x "$entry/dosbox" ]; then echo "$entry/dosbox"; exit 0; fi
mkdir -p "$cache"
exec 9>"$entry.lock"
flock 9
if [ -x "$entry/dosbox" ]; then echo "$entry/dosbox"; exit 0; fi

work=$(mktemp -d "$cache/new-XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/build.log
echo "twin.sh: building DOSBox natively (once; log $entry/build.log)" >&2
unset CC CXX CPP CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LIBS
export LC_ALL=C
jobs=$(nproc 2>/dev/null || echo 2); [ "$jobs" -le 8 ] || jobs=8
build() {
  cd "$work"
  tar xzf "$src/$sdl_tar"
  sdl=$(top "$sdl_tar")
  tar xJf "$src/$sdl_debian" -C "$sdl"
  (cd "$sdl" && grep -v '^\s*\(#\|$\)' debian/patches/series | while read -r p _; do patch -p1 <"debian/patches/$p"; done
   ./configure --prefix="$work/sdl" --disable-shared --enable-static --disable-video-x11 --disable-x11-shared \
     --disable-pulseaudio --disable-esd --disable-arts --disable-nas --disable-alsa --disable-rpath
   make -j"$jobs" && make install)
  tar xzf "$src/$dosbox_tar"
  dosbox=$(top "$dosbox_tar")
  cd "$dosbox"
  list_patches | while read -r p; do
    echo "patch ${p##*/}"
    patch -p1 --no-backup-if-mismatch <"$p" || { echo "twin.sh: ${p##*/} does not apply to $dosbox_tar" >&2; exit 1; }
  done
  ./configure --with-sdl-prefix="$work/sdl" --disable-sdltest --disable-opengl
  make -j"$jobs"
}
set +e
(set -e; build) >"$log" 2>&1
rc=$?
set -e
if [ $rc -ne 0 ]; then
  tail -n 30 "$log" >&2
  grep '^twin.sh:' "$log" >&2 || true
  echo "twin.sh: the native DOSBox build failed; its log above" >&2
  exit 1
fi
mkdir -p "$work/entry"
cp "$work/$(top "$dosbox_tar")/src/dosbox" "$work/entry/dosbox"
cp "$log" "$work/entry/build.log"
mv "$work/entry" "$entry"
echo "$entry/dosbox"
