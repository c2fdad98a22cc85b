#!/usr/bin/env bash
# Runs the Windows test programs of a windows build under Wine: one fresh
# prefix per run in the build tree, booted once, and its server kept alive for
# the whole run (so each program starts in a fraction of a second) and shut
# down at the end, also after a failure or an interrupt. No display is needed.
# Fails when any program fails; prints each program's GoogleTest summary.
#
#   bash tools/windows/wine-test.sh [BUILD_DIR] [-- GTEST_ARGS...]
#   bash tools/windows/wine-test.sh build/windows -- --gtest_filter='Utf8*'
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/windows"
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build="$(realpath "$1")"
  shift
fi
[ "${1:-}" = "--" ] && shift
gtest_args=("$@")

list="$build/windows-tests.txt"
if [ ! -f "$list" ]; then
  echo "wine-test: $list is missing: build the windows preset first (bash tools/windows/build.sh)" >&2
  exit 1
fi
for tool in wine wineserver wineboot; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine-test: $tool is missing (bash tools/install-deps.sh installs wine)" >&2
    exit 1
  fi
done

run="$build/wine-run"
rm -rf "$run"
mkdir -p "$run/logs"
export WINEPREFIX="$run/prefix" WINEARCH=win64 WINEDEBUG=-all
# No debugger on a crash (the program just fails), and no offer to install
# Mono or Gecko while the prefix boots.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Headless: nothing may wait for a window to be answered.
unset DISPLAY WAYLAND_DISPLAY

stop_server() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# Wine's own processes (the server, the services the boot starts) outlive the
# commands that start them, so none of them may hold this script's output.
started=$SECONDS
mkdir -p "$WINEPREFIX"
wineserver -p >"$run/logs/wineserver.log" 2>&1 </dev/null
wineboot -i >"$run/logs/wineboot.log" 2>&1 </dev/null
echo "wine-test: prefix booted in $((SECONDS - started)) s ($(wine --version 2>/dev/null))"

failed=()
total=0
while IFS= read -r program; do
  [ -n "$program" ] || continue
  name="$(basename "$program" .exe)"
  log="$run/logs/$name.log"
  if [ ! -f "$program" ]; then
    echo "wine-test: $program is missing" >&2
    failed+=("$name")
    continue
  fi
  program_started=$(date +%s%N)
  status=0
  (cd "$(dirname "$program")" &&
    timeout --kill-after=10 600 wine "$program" --gtest_color=no "${gtest_args[@]}") \
    >"$log" 2>&1 </dev/null || status=$?
  ms=$((($(date +%s%N) - program_started) / 1000000))
  total=$((total + 1))
  # The log is Windows text: CRLF line ends.
  summary="$(tr -d '\r' <"$log" | grep -E '^\[(==========|  PASSED  |  FAILED  |  SKIPPED )\]' || true)"
  printf '%s (%d.%02d s, exit %d)\n' "$name" $((ms / 1000)) $((ms % 1000 / 10)) "$status"
  if [ -n "$summary" ]; then
    echo "$summary" | sed 's/^/  /'
  fi
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    if [ -z "$summary" ]; then
      echo "  no test summary; the end of its output ($log):"
      tr -d '\r' <"$log" | tail -n 40 | sed 's/^/  | /'
    else
      echo "  failures (full output in $log):"
      tr -d '\r' <"$log" | grep -E -B20 '^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$' | head -n 200 |
        sed 's/^/  | /'
    fi
  fi
done <"$list"

if [ "$total" -eq 0 ]; then
  echo "wine-test: $list names no test program" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "wine-test: failed under Wine: ${failed[*]} (after $((SECONDS - started)) s)" >&2
  exit 1
fi
echo "wine-test: $total test programs passed under Wine in $((SECONDS - started)) s"
