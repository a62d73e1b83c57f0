#!/usr/bin/env bash
# Builds the Debian package of Zendrel with CPack into <build>/packages/ (set ZENDREL_BUILD_DIR to
# build elsewhere) and checks it with lintian, which fails the script on an error. Only what the
# package ships is built: no tests, no benchmarks. Install it with:
#   apt-get install ./build/packages/zendrel_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZENDREL_BUILD_DIR:-$here/build}"
"$here/scripts/install-deps.sh"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDREL_BUILD_TESTS=OFF \
    -DZENDREL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/packages/zendrel_*.deb
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
deb="$(ls "$build"/packages/zendrel_*.deb)"
lintian --fail-on error --display-info "$deb"
echo "Made $deb"
