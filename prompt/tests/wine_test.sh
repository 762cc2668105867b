#!/usr/bin/env bash
# Runs the prompt's Wine tests under a private Xvfb and Wine prefix.
#   wine_test.sh setup STATE
#   wine_test.sh cleanup STATE
#   wine_test.sh run STATE MODE PROMPT_EXE CHECKER PROBE [SHOT_PNG [COPY_TO]]
# STATE is a directory in the build tree holding the prefix and the display.
# The screenshot stays at SHOT_PNG; it is copied to COPY_TO only when
# PROMPT_UPDATE_DOCS=1.
set -euo pipefail

action=$1
state=$2

# Skipped (77) without them, failed under CI: launchkit.skip says which.
need() { python3 -m launchkit.skip "$@" || exit $?; }
need wine wineserver Xvfb timeout
[ "$action" = run ] && [ -n "${7:-}" ] && need import identify

# The prefix and the Xvfb are launchkit's (tools/launchkit/wine.py, on
# PYTHONPATH), as for ./play --wine and the player's tests.  Assigned first,
# so that a failure stops the script before Wine meets another prefix.
wine_env=$(python3 -m launchkit.wine env "$state")
eval "$wine_env"

winpath() { printf 'Z:%s' "${1//\//\\}"; }

case $action in
setup)
  python3 -m launchkit.wine setup "$state"
  ;;
cleanup)
  python3 -m launchkit.wine cleanup "$state"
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
