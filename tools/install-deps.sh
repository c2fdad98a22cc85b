#!/usr/bin/env bash
# Installs the Debian packages the launcher needs to build, run and test.
# Fast when everything is already there: apt is only asked for what is missing.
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
  xvfb xauth xdotool
  nodejs
  # the page tests drive Debian's browser (never a browser download of npm's)
  chromium
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
