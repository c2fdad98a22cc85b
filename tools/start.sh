#!/usr/bin/env bash
# Builds the launcher, stages it beside the sample installation and starts it.
# Arguments are passed on to the launcher (for example --debug).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
# Without PowerShell the sample installation's scripts run through a stand-in
# that plays their part (the same lines, products and exit codes).
if ! command -v pwsh >/dev/null 2>&1; then
  echo "PowerShell (pwsh) is not installed: the sample scripts run through tools/sample-pwsh/pwsh."
  export PATH="$PWD/tools/sample-pwsh:$PATH"
fi
exec build/release/stage/velmoria-launcher "$@"
