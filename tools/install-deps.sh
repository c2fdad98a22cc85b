#!/usr/bin/env bash
# Installs the Debian packages the launcher needs to build, run and test, and
# PowerShell where the .NET SDK is. Fast when everything is already there:
# apt and dotnet are only asked for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # the start-up benchmark reads the X screen
  libx11-dev libxext-dev
  nlohmann-json3-dev
  libbrotli-dev
  # the updater (HTTPS, signatures, ZIP); signing releases; the update tests' feed
  libcurl4-openssl-dev libsodium-dev libzip-dev
  minisign openssl python3
  libgtest-dev libgmock-dev
  # the fuzz targets: libFuzzer with both sanitizers (clang 14 cannot compile
  # our C++23 headers; 19 compiles them against GCC 12's standard library)
  clang-19 libclang-rt-19-dev
  xvfb xauth xdotool
  # the end-to-end tests' screenshots of the virtual display (import)
  imagemagick
  # the window tests: a window manager, and a Wayland compositor that runs
  # inside the virtual X display and takes its mouse and keyboard
  openbox weston
  # the web view mode tests watch who joins a private accessibility bus; the
  # accessibility test reads the launcher's tree from it (the system's Python)
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  nodejs
  # the page's text in every language of its language list (Hangul, kana, Han)
  fonts-noto-cjk
  # the page tests drive Debian's browser (never a browser download of npm's)
  chromium
  # the Windows build (tools/windows): MinGW-w64 with POSIX threads, zlib for
  # it, GoogleTest's sources, what the other libraries' Debian sources need
  # (dpkg-source, autotools), and Wine (64-bit) to run the tests
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest dpkg-dev autoconf automake libtool
  wine wine64
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# PowerShell, the installation scripts' runtime: the pinned .NET global tool,
# wherever the .NET SDK is (tools/find-pwsh.sh finds it in ~/.dotnet/tools).
# Without it the sample scripts run on the stand-in in tools/sample-pwsh.
powershell_version=7.6.9
if command -v dotnet >/dev/null 2>&1; then
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
  installed=$(dotnet tool list --global 2>/dev/null | awk 'tolower($1) == "powershell" { print $2 }' || true)
  if [ "$installed" != "$powershell_version" ]; then
    echo "Installing PowerShell $powershell_version (the .NET global tool)"
    if [ -n "$installed" ]; then
      dotnet tool uninstall --global PowerShell >/dev/null
    fi
    if ! dotnet tool install --global PowerShell --version "$powershell_version" >/dev/null; then
      echo "warning: PowerShell could not be installed; the sample scripts run on the stand-in" >&2
    fi
  fi
fi
