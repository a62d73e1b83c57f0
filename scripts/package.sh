#!/usr/bin/env bash
# Builds the Debian package of Zendrel with CPack into <build>/packages/ (set ZENDREL_BUILD_DIR to
# build elsewhere). Install it with:  apt-get install ./build/packages/zendrel_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZENDREL_BUILD_DIR:-$here/build}"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
rm -f "$build"/packages/zendrel_*.deb
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
deb="$(ls "$build"/packages/zendrel_*.deb)"
echo "Made $deb"
