#!/usr/bin/env bash
# Cross-builds the Windows launcher and its test programs (the windows preset)
# from a fresh clone: the Debian packages, then the Windows libraries (built
# once, cached in build/windows-deps), then the build in build/windows.
# Extra arguments go to the build step (for example -j 2).
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ -z "${VELMORIA_DEPS_CHECKED:-}" ]; then
  bash tools/install-deps.sh
fi
bash tools/windows/build-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows "$@"
