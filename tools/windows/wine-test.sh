#!/usr/bin/env bash
# Runs the Windows test programs of a windows build under Wine, in a fresh
# prefix booted on a virtual X display of its own (the window tests need one);
# see wine-session.sh. Fails when any program fails; prints each program's
# GoogleTest summary.
#
#   bash tools/windows/wine-test.sh [BUILD_DIR] [-- GTEST_ARGS...]
#   bash tools/windows/wine-test.sh build/windows -- --gtest_filter='Utf8*'
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
wine_runner=wine-test
# shellcheck source=wine-session.sh
source "$root/tools/windows/wine-session.sh"

wine_session_args "$root" "$@"
wine_session_start "$build/windows-tests.txt" "$build/wine-run" 1280x800x24
wine_session_run
