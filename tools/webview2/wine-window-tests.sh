#!/usr/bin/env bash
# Runs the Windows test programs that open real Win32 windows (the WebView2
# shell against its fake web view) under Wine on a virtual X display: Wine
# draws Win32 windows there. A prefix of its own, booted on that display, in
# the build tree; see tools/windows/wine-session.sh. Fails when any program
# fails.
#
#   bash tools/webview2/wine-window-tests.sh [BUILD_DIR] [-- GTEST_ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
wine_runner=wine-window-tests
# shellcheck source=../windows/wine-session.sh
source "$root/tools/windows/wine-session.sh"

wine_session_args "$root" "$@"
wine_session_start "$build/windows-window-tests.txt" "$build/wine-window-run" 1920x1080x24
wine_session_run
