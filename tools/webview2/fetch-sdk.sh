#!/usr/bin/env bash
# Restores the pinned WebView2 SDK package (tools/webview2/webview2-sdk.csproj)
# into a folder of the build tree, by default build/webview2-sdk, and prints
# the package's folder. A second run with the package in place does nothing.
# Nothing of the package is ever written into the source tree.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
dest=${1:-$root/build/webview2-sdk}
project=$here/webview2-sdk.csproj

version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")
if [[ -z $version ]]; then
  echo "fetch-sdk.sh: no pinned Microsoft.Web.WebView2 version in $project" >&2
  exit 1
fi
package=$dest/packages/microsoft.web.webview2/$version

complete() {
  [[ -f $package/build/native/include/WebView2.h &&
     -f $package/build/native/x64/WebView2Loader.dll &&
     -f $package/LICENSE.txt ]]
}

if ! complete; then
  if ! command -v dotnet >/dev/null; then
    echo "fetch-sdk.sh: the .NET SDK (dotnet) is needed to fetch the WebView2 SDK" >&2
    exit 1
  fi
  # The project is restored from a copy in the build tree, so that restore's
  # own files (obj/) stay out of the source tree too.
  mkdir -p "$dest/project"
  cp "$project" "$dest/project/"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$dest/project/webview2-sdk.csproj" --packages "$dest/packages" >&2
  if ! complete; then
    echo "fetch-sdk.sh: Microsoft.Web.WebView2 $version restored without its native files" \
         "in $package" >&2
    exit 1
  fi
fi
echo "$package"
