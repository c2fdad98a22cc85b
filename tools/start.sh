#!/usr/bin/env bash
# Builds the launcher, stages it beside the sample installation and starts it.
# Arguments are passed on to the launcher (for example --debug).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/stage/velmoria-launcher "$@"
