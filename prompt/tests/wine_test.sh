#!/usr/bin/env bash
# Runs the prompt's Wine tests under a private Xvfb and Wine prefix.
#   wine_test.sh setup STATE
#   wine_test.sh cleanup STATE
#   wine_test.sh run STATE MODE PROMPT_EXE CHECKER PROBE [SHOT_PNG [COPY_TO]]
# STATE is a directory in the build tree holding the prefix and the display.
# The screenshot stays at SHOT_PNG; it is copied to COPY_TO only when
# PROMPT_UPDATE_DOCS=1.
set -euo pipefail

SKIP=77
action=$1
state=$2

need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool is not installed: skipping"
      exit $SKIP
    fi
  done
}
need wine wineserver Xvfb setsid timeout
[ "$action" = run ] && [ -n "${7:-}" ] && need import identify

export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Xvfb picks a free display itself, claiming it by binding its sockets (which
# fails for a display already taken), and writes the number once it accepts
# clients: builds running side by side cannot collide. With -displayfd it
# writes no lock file. It runs in its own session with no tie to ctest's output.
start_xvfb() {
  local fdfile=$state/xvfb.displayfd pid n="" i
  rm -f "$fdfile"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    </dev/null >"$state/xvfb.log" 2>&1 3>"$fdfile" &
  pid=$!
  for i in $(seq 200); do
    n=$(head -n1 "$fdfile" 2>/dev/null || true)
    [ -n "$n" ] && [ "$(tail -c1 "$fdfile")" = "" ] && break
    n=""
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$n" ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$state/xvfb.log" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  echo "$pid" >"$state/xvfb.pid"
  echo ":$n" >"$state/display"
}

stop_xvfb() {
  local pid i
  [ -f "$state/xvfb.pid" ] || return 0
  pid=$(cat "$state/xvfb.pid")
  # Only if the pid is still an Xvfb: it may have been reused.
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
    kill "$pid" 2>/dev/null || true
    for i in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$state/xvfb.pid" "$state/display"
}

stop_wine() {
  [ -d "$WINEPREFIX" ] || return 0
  wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 20 wineserver -w </dev/null >/dev/null 2>&1 || true
}

case $action in
setup)
  mkdir -p "$state"
  stop_wine
  stop_xvfb
  rm -rf "$WINEPREFIX" "$state/work"
  mkdir -p "$WINEPREFIX"
  start_xvfb
  export DISPLAY=$(cat "$state/display")
  # One server for the whole run, so each test starts quickly. It stays until
  # the cleanup test, however long other suites keep ctest busy in between.
  # Wine's helper processes inherit these redirections, never ctest's pipe.
  setsid wineserver -p </dev/null >"$state/wineserver.log" 2>&1
  setsid wineboot -i </dev/null >"$state/wineboot.log" 2>&1
  # Without a window manager Wine draws captions and frames only for windows
  # it does not hand to one.
  for value in Decorated Managed; do
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v $value /d N /f </dev/null >>"$state/wineboot.log" 2>&1
  done
  echo "prefix ready on display $DISPLAY"
  ;;
cleanup)
  stop_wine
  stop_xvfb
  echo "wineserver and Xvfb stopped"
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
  # The checker writes to a file, shown afterwards: anything Wine starts on
  # the way then holds that file, not ctest's pipe.
  log=$work/checker.log
  show_log() { cat "$log" 2>/dev/null || true; }
  trap show_log EXIT
  if [ -z "$shot" ]; then
    timeout 120 wine "$checker" "${args[@]}" </dev/null >"$log" 2>&1
    exit
  fi
  timeout 120 wine "$checker" "${args[@]}" </dev/null >"$log" 2>&1 &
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
  colours=$(identify -format '%k' "$shot")
  [ "$colours" -ge 8 ] || { echo "FAIL: screenshot has only $colours colours"; exit 1; }
  echo "screenshot: $shot ($(identify -format '%wx%h' "$shot"), $colours colours)"
  if [ -n "$copy_to" ] && [ "${PROMPT_UPDATE_DOCS:-}" = 1 ]; then
    if cmp -s "$shot" "$copy_to" 2>/dev/null; then
      echo "$copy_to is up to date"
    else
      cp "$shot" "$copy_to" || { echo "FAIL: could not update $copy_to"; exit 1; }
      echo "copied to $copy_to"
    fi
  fi
  ;;
*)
  echo "unknown action $action" >&2
  exit 2
  ;;
esac
