#!/usr/bin/env bash
# Prints the path of a real PowerShell (pwsh) and exits 0, or exits 1 when
# there is none. The pinned .NET global tool that tools/install-deps.sh
# installs comes first, then any pwsh on PATH. The sample installation's
# stand-in (tools/sample-pwsh/pwsh) and the tests' doubles are not PowerShell:
# a candidate counts only when it names itself as PowerShell 7 or later.
set -u

candidates=("${DOTNET_CLI_HOME:-${HOME:-}}/.dotnet/tools/pwsh")
while IFS= read -r found; do
  candidates+=("$found")
done < <(type -ap pwsh 2>/dev/null)

for candidate in "${candidates[@]}"; do
  [ -x "$candidate" ] && [ ! -d "$candidate" ] || continue
  version=$("$candidate" --version 2>/dev/null </dev/null) || continue
  if [[ $version =~ ^PowerShell\ ([0-9]+)\. ]] && [ "${BASH_REMATCH[1]}" -ge 7 ]; then
    printf '%s\n' "$candidate"
    exit 0
  fi
done
exit 1
