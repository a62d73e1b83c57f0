#!/usr/bin/env bash
# Builds the store's tests with AddressSanitizer, LeakSanitizer and UBSan into <build>-asan and runs
# them, on a ledger file and on a server ledger: any memory error, leak or undefined behaviour fails
# the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZENDREL_BUILD_DIR:-$here/build}-asan"
tests=(tst_core tst_money tst_ledger tst_backup tst_restore tst_periodquery tst_provision tst_recordsearch tst_safekeeping tst_serverledger)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDREL_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${tests[@]}" zendrel_test_saver
cd "$build"
# Each test and, where it has one, its run on a server ledger.
pattern="^($(IFS='|'; echo "${tests[*]}"))(_server)?\$"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -R "$pattern"
