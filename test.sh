#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite, then the store's tests again
# under the sanitizers, then the bill readers' fuzz target for a minute (arguments go to the first
# ctest run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
(cd "${ZENDREL_BUILD_DIR:-$here/build}" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@")
"$here/scripts/sanitized-store-tests.sh"
"$here/scripts/fuzz-bills.sh"
