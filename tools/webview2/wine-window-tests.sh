#!/usr/bin/env bash
# Runs the Windows test programs that open real Win32 windows (the WebView2
# shell against its fake web view) under Wine on a virtual X display: Wine
# draws Win32 windows there. A prefix of its own, booted on that display, in
# the build tree; see tools/windows/wine-session.sh. Fails when any program
# fails.
#
#   bash tools/webview2/wine-window-tests.sh [BUILD_DIR] [-- GTEST_ARGS...]
#
# Then the window's first place again at 150 % and 175 % (144 and 168 DPI):
# Wine takes the scale from the prefix's LogPixels when a program starts.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
wine_runner=wine-window-tests
# shellcheck source=../windows/wine-session.sh
source "$root/tools/windows/wine-session.sh"

wine_session_args "$root" "$@"
wine_session_start "$build/windows-window-tests.txt" "$build/wine-window-run" 1920x1080x24
wine_session_run
for dpi in 144 168; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >"$wine_run/logs/logpixels-$dpi.log" 2>&1 </dev/null
  echo "$wine_runner: at $dpi DPI"
  gtest_args=(--gtest_filter='FirstWindowPlace.*')
  VELMORIA_EXPECTED_DPI=$dpi wine_session_run
done
