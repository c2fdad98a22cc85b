#!/usr/bin/env bash
# Runs the Windows test programs that open real Win32 windows (the WebView2
# shell against its fake web view) under Wine on a virtual X display: Wine
# draws Win32 windows there. A prefix of its own, booted on that display (a
# prefix booted without one cannot make top-level windows later), in the build
# tree; the display and the Wine server are ended at the end, also after a
# failure or an interrupt. Fails when any program fails.
#
#   bash tools/webview2/wine-window-tests.sh [BUILD_DIR] [-- GTEST_ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/windows"
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build="$(realpath "$1")"
  shift
fi
[ "${1:-}" = "--" ] && shift
gtest_args=("$@")

list="$build/windows-window-tests.txt"
if [ ! -f "$list" ]; then
  echo "wine-window-tests: $list is missing: build the windows preset first" >&2
  exit 1
fi
for tool in wine wineserver wineboot Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine-window-tests: $tool is missing (bash tools/install-deps.sh installs it)" >&2
    exit 1
  fi
done

run="$build/wine-window-run"
rm -rf "$run"
mkdir -p "$run/logs" "$run/prefix"
export WINEPREFIX="$run/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
unset WAYLAND_DISPLAY

xvfb_pid=""
stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop EXIT
trap 'exit 130' INT TERM

# A free display number, chosen by the server itself.
started=$SECONDS
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$run/display" \
  >"$run/logs/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
display=""
for _ in $(seq 200); do
  # The number is written once, with a line feed, when the server is ready.
  if grep -q '^[0-9][0-9]*$' "$run/display" 2>/dev/null && [ "$(tail -c 1 "$run/display" | od -An -c | tr -d ' ')" = '\n' ]; then
    display="$(head -n 1 "$run/display")"
    break
  fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "wine-window-tests: Xvfb did not start (see $run/logs/xvfb.log)" >&2
  exit 1
fi
export DISPLAY=":$display"

wineserver -p >"$run/logs/wineserver.log" 2>&1 </dev/null
wineboot -i >"$run/logs/wineboot.log" 2>&1 </dev/null
echo "wine-window-tests: prefix booted on display $DISPLAY in $((SECONDS - started)) s"

failed=()
total=0
while IFS= read -r program; do
  [ -n "$program" ] || continue
  name="$(basename "$program" .exe)"
  log="$run/logs/$name.log"
  status=0
  (cd "$(dirname "$program")" &&
    timeout --kill-after=10 600 wine "$program" --gtest_color=no "${gtest_args[@]}") \
    >"$log" 2>&1 </dev/null || status=$?
  total=$((total + 1))
  summary="$(tr -d '\r' <"$log" | grep -E '^\[(==========|  PASSED  |  FAILED  |  SKIPPED )\]' || true)"
  echo "$name (exit $status)"
  [ -n "$summary" ] && echo "$summary" | sed 's/^/  /'
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    echo "  the end of its output ($log):"
    tr -d '\r' <"$log" | grep -E -B20 '^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$' | head -n 200 |
      sed 's/^/  | /' || true
    tr -d '\r' <"$log" | tail -n 20 | sed 's/^/  | /'
  fi
done <"$list"

if [ "$total" -eq 0 ]; then
  echo "wine-window-tests: $list names no test program" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "wine-window-tests: failed under Wine: ${failed[*]}" >&2
  exit 1
fi
echo "wine-window-tests: $total test programs passed under Wine in $((SECONDS - started)) s"
