# Sourced by the Wine test runners (tools/windows/wine-test.sh,
# tools/webview2/wine-window-tests.sh), not run. A run gets a fresh prefix in
# the build tree, booted once on a virtual X display of its own (Xvfb, never
# the desktop's: a prefix booted without a display cannot make top-level
# windows later), and its server kept alive for the whole run (so each program
# starts in a fraction of a second); the server and the display are ended at
# the end, also after a failure or an interrupt.
#
# The runner sets `wine_runner` (its name in messages) and calls, in order:
#   wine_session_args ROOT "$@"         sets `build` and `gtest_args`
#   wine_session_start LIST RUN SCREEN  checks the list and the tools, boots
#   wine_session_run                    runs the list's programs; fails when any fails

wine_session_args() {
  build="$1/build/windows"
  shift
  if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    build="$(realpath "$1")"
    shift
  fi
  [ "${1:-}" = "--" ] && shift
  gtest_args=("$@")
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ -n "${wine_xvfb_pid:-}" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
  fi
}

# LIST: the file naming the test programs; RUN: the run's folder; SCREEN: the
# virtual display's size, as WIDTHxHEIGHTxDEPTH.
wine_session_start() {
  wine_list="$1"
  wine_run="$2"
  local screen="$3"
  if [ ! -f "$wine_list" ]; then
    echo "$wine_runner: $wine_list is missing: build the windows preset first (bash tools/windows/build.sh)" >&2
    exit 1
  fi
  local tool
  for tool in wine wineserver wineboot Xvfb; do
    if ! command -v "$tool" >/dev/null; then
      echo "$wine_runner: $tool is missing (bash tools/install-deps.sh installs it)" >&2
      exit 1
    fi
  done

  rm -rf "$wine_run"
  mkdir -p "$wine_run/logs" "$wine_run/prefix"
  export WINEPREFIX="$wine_run/prefix" WINEARCH=win64 WINEDEBUG=-all
  # No debugger on a crash (the program just fails), and no offer to install
  # Mono or Gecko while the prefix boots.
  export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
  unset WAYLAND_DISPLAY

  wine_xvfb_pid=""
  trap wine_session_stop EXIT
  trap 'exit 130' INT TERM

  wine_started=$SECONDS
  # A free display number, chosen by the server itself. Wine's own processes
  # (the server, the services the boot starts) and the display outlive the
  # commands that start them, so none of them may hold the runner's output.
  # Its own session, so a Ctrl-C meant for the runner does not end the display
  # under the running tests; the runner ends it.
  setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$wine_run/display" \
    >"$wine_run/logs/xvfb.log" 2>&1 </dev/null &
  wine_xvfb_pid=$!
  local display="" _
  for _ in $(seq 200); do
    # The number is written once, with a line feed, when the server is ready.
    if grep -q '^[0-9][0-9]*$' "$wine_run/display" 2>/dev/null &&
      [ "$(tail -c 1 "$wine_run/display" | od -An -c | tr -d ' ')" = '\n' ]; then
      display="$(head -n 1 "$wine_run/display")"
      break
    fi
    kill -0 "$wine_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "$wine_runner: Xvfb did not start (see $wine_run/logs/xvfb.log)" >&2
    exit 1
  fi
  export DISPLAY=":$display"

  wineserver -p >"$wine_run/logs/wineserver.log" 2>&1 </dev/null
  wineboot -i >"$wine_run/logs/wineboot.log" 2>&1 </dev/null
  echo "$wine_runner: prefix booted on display $DISPLAY in $((SECONDS - wine_started)) s ($(wine --version 2>/dev/null))"
}

# Prints each program's GoogleTest summary and, for one that fails, its
# failures (or the end of its output when it names none); the full output
# stays in the run's logs folder.
wine_session_run() {
  local failed=() total=0 program name log program_started status ms summary failures
  while IFS= read -r program; do
    [ -n "$program" ] || continue
    name="$(basename "$program" .exe)"
    log="$wine_run/logs/$name.log"
    if [ ! -f "$program" ]; then
      echo "$wine_runner: $program is missing" >&2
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
      failures="$(tr -d '\r' <"$log" | grep -E -B20 '^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$' | head -n 200 || true)"
      if [ -n "$failures" ]; then
        echo "  failures (full output in $log):"
        echo "$failures" | sed 's/^/  | /'
      else
        # No failed test named: it crashed, hung or ended early.
        echo "  no failed test named; the end of its output ($log):"
        tr -d '\r' <"$log" | tail -n 40 | sed 's/^/  | /'
      fi
    fi
  done <"$wine_list"

  if [ "$total" -eq 0 ]; then
    echo "$wine_runner: $wine_list names no test program" >&2
    exit 1
  fi
  if [ ${#failed[@]} -gt 0 ]; then
    echo "$wine_runner: failed under Wine: ${failed[*]} (after $((SECONDS - wine_started)) s)" >&2
    exit 1
  fi
  echo "$wine_runner: $total test programs passed under Wine in $((SECONDS - wine_started)) s"
}
