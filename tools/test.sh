#!/usr/bin/env bash
# Runs every test: the formatting check, the C++ suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzz
# target, the page tests in headless
# Chromium, the end-to-end tests of the real launcher under a virtual display,
# then the Windows build (cross-compiled with MinGW-w64) and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# The installation scripts' tests and the end-to-end flows run on real
# PowerShell, which tools/install-deps.sh installs wherever the .NET SDK is;
# only a machine without .NET tests the stand-in alone.
export POWERSHELL_TELEMETRY_OPTOUT=1
if pwsh_path=$(bash tools/find-pwsh.sh); then
  echo "== PowerShell: $pwsh_path ($("$pwsh_path" --version))"
elif command -v dotnet >/dev/null 2>&1; then
  echo "PowerShell is missing although the .NET SDK is here (tools/install-deps.sh installs it)" >&2
  exit 1
else
  echo "== PowerShell: none (no .NET SDK); the sample scripts are tested on the stand-in only"
fi

echo "== formatting"
git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 -r clang-format --dry-run --Werror
sh ui/scripts/ensure-packages.sh
(cd ui && npx --no-install prettier --check --log-level=warn 'src/**/*.ts')

echo "== C++ tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"

echo "== fuzz targets (libFuzzer, ${VELMORIA_FUZZ_SECONDS:-20} s each from tests/fuzz/corpus)"
bash tools/fuzz.sh

echo "== page (type check, then the built page in headless Chromium)"
sh ui/scripts/ensure-packages.sh
(cd ui && npx --no-install tsc --noEmit -p tsconfig.json)
# A test that hangs fails after its time-out instead of holding the run.
node --test --test-timeout=120000 --test-concurrency=1 ui/tests/

echo "== end to end (the launcher under Xvfb)"
VELMORIA_STAGE_DIR="$PWD/build/asan/stage" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  node --experimental-websocket --test --test-timeout=180000 --test-concurrency=1 tests/e2e/

# The bridge's load test again on the optimised build users run: its allocator
# caught a fault the sanitizer build did not.
echo "== end to end, optimised build (bridge under load)"
cmake --preset release >/dev/null
cmake --build --preset release
VELMORIA_STAGE_DIR="$PWD/build/release/stage" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  node --experimental-websocket --test --test-timeout=180000 --test-concurrency=1 \
  --test-name-pattern='concurrent calls' tests/e2e/web_content.test.mjs

echo "== Windows (cross-built with MinGW-w64, the tests under Wine)"
VELMORIA_DEPS_CHECKED=1 bash tools/windows/build.sh
bash tools/windows/wine-test.sh
# The WebView2 shell against its fake web view: real Win32 windows, on a virtual display.
bash tools/webview2/wine-window-tests.sh
