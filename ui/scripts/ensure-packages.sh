#!/bin/sh
# Installs the page's npm packages exactly as package-lock.json lists them,
# when node_modules is missing or was installed from another lock file. Several
# build trees share ui/, so the check and the install run under one lock.
set -eu
cd "$(dirname "$0")/.."
exec 9>.packages.lock
flock 9
installed=node_modules/.installed-package-lock.json
if [ -f "$installed" ] && cmp -s package-lock.json "$installed"; then
  exit 0
fi
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$installed"
