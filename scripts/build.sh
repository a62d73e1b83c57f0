#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info): the programs, the tests and the
# benchmarks.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZENDREL_BUILD_DIR:-$here/build}"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Named each time: the package build (scripts/package.sh) switches them off in the same folder.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDREL_BUILD_TESTS=ON \
    -DZENDREL_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
