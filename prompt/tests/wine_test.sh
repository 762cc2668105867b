#!/usr/bin/env bash
# Runs the prompt's Wine tests under a private Xvfb and Wine prefix.
#   wine_test.sh setup STATE
#   wine_test.sh cleanup STATE
#   wine_test.sh run STATE MODE PROMPT_EXE CHECKER PROBE [SHOT_PNG [COPY_TO]]
# STATE is a directory in the build tree holding the prefix and the display.
set -euo pipefail

SKIP=77
action=$1
state=$2

if ! command -v wine >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "wine or Xvfb is not installed: skipping"
  exit $SKIP
fi

export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH

winpath() { printf 'Z:%s' "${1//\//\\}"; }

start_xvfb() {
  local n
  for n in $(seq 90 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    local pid=$! i
    for i in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      echo "$pid" >"$state/xvfb.pid"
      echo ":$n" >"$state/display"
      return 0
    fi
    kill "$pid" 2>/dev/null || true   # lost a race for this display: try the next
  done
  echo "no free X display" >&2
  return 1
}

stop_xvfb() {
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display"
  fi
}

case $action in
setup)
  mkdir -p "$state"
  [ -d "$WINEPREFIX" ] && { wineserver -k >/dev/null 2>&1 || true; }
  stop_xvfb
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  start_xvfb
  export DISPLAY=$(cat "$state/display")
  # One server for the whole run, so each test starts quickly; it goes by
  # itself a minute after the last client.
  wineserver -p60 </dev/null >"$state/wineserver.log" 2>&1
  wineboot -i </dev/null >"$state/wineboot.log" 2>&1
  # Without a window manager Wine draws captions and frames only for windows
  # it does not hand to one.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  echo "prefix ready on display $DISPLAY"
  ;;
cleanup)
  wineserver -k 2>/dev/null || true
  stop_xvfb
  ;;
run)
  mode=$3 exe=$4 checker=$5 probe=$6 shot=${7:-} copy_to=${8:-}
  if [ ! -f "$state/display" ] || ! kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then
    echo "FAIL: no Xvfb from the setup test" >&2
    exit 1
  fi
  export DISPLAY=$(cat "$state/display")
  work=$state/work/$mode
  rm -rf "$work"
  mkdir -p "$work"
  args=("$mode" "$(winpath "$work")" "$(winpath "$exe")" "$(winpath "$probe")")
  if [ -z "$shot" ]; then
    exec timeout 120 wine "$checker" "${args[@]}"
  fi
  timeout 120 wine "$checker" "${args[@]}" &
  checker_pid=$!
  for _ in $(seq 600); do
    [ -f "$work/shot.rect" ] && break
    kill -0 "$checker_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -f "$work/shot.rect" ]; then
    import -display "$DISPLAY" -window root -crop "$(cat "$work/shot.rect")" +repage \
      -define png:exclude-chunks=date,time "$shot"
    touch "$work/shot.done"
  fi
  rc=0
  wait "$checker_pid" || rc=$?
  [ "$rc" -eq 0 ] || exit "$rc"
  [ -s "$shot" ] || { echo "FAIL: no screenshot at $shot"; exit 1; }
  # A dialog that was never painted captures as one flat colour.
  colours=$(convert "$shot" -format '%k' info:)
  [ "$colours" -ge 8 ] || { echo "FAIL: screenshot has only $colours colours"; exit 1; }
  echo "screenshot: $shot ($(identify -format '%wx%h' "$shot"), $colours colours)"
  if [ -n "$copy_to" ]; then
    mkdir -p "$(dirname "$copy_to")" || true
    cmp -s "$shot" "$copy_to" 2>/dev/null || cp "$shot" "$copy_to" ||
      echo "warning: could not update $copy_to"
  fi
  ;;
*)
  echo "unknown action $action" >&2
  exit 2
  ;;
esac
