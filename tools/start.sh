#!/usr/bin/env bash
# Builds the launcher, stages it beside the sample installation and starts it.
# Arguments are passed on to the launcher (for example --debug).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
# The sample installation's scripts run in PowerShell; on a machine without it
# (no .NET SDK), in the stand-in that plays their part (the same lines,
# products and exit codes).
if pwsh_path=$(bash tools/find-pwsh.sh); then
  export PATH="$(dirname "$pwsh_path"):$PATH"
else
  echo "PowerShell (pwsh) is not installed: the sample scripts run through the stand-in tools/sample-pwsh/pwsh."
  export PATH="$PWD/tools/sample-pwsh:$PATH"
fi
# PowerShell reports each start to its makers unless told not to.
export POWERSHELL_TELEMETRY_OPTOUT=1
exec build/release/stage/velmoria-launcher "$@"
