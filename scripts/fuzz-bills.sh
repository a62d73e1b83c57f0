#!/usr/bin/env bash
# Builds the bill readers' fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) into
# <build>-fuzz and runs it for a bounded time (FUZZ_SECONDS, 60 by default) from the corpus in
# tests/fuzz/corpus: a crash, a leak, undefined behaviour, an input taking over 10 s or the process
# growing past 2 GB fails the run. What it finds is left in <build>-fuzz/fuzz-*.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZENDREL_BUILD_DIR:-$here/build}-fuzz"
seconds="${FUZZ_SECONDS:-60}"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DZENDREL_SANITIZE=ON -DZENDREL_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_bills
# New inputs go to a folder of the run's own; the corpus in the repository is only read.
found="$(mktemp -d)"
trap 'rm -rf "$found"' EXIT
cd "$build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LC_ALL=C.UTF-8 "$build/bin/fuzz_bills" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -dict="$here/tests/fuzz/bills.dict" -artifact_prefix="$build/fuzz-" -print_final_stats=1 \
    "$found" "$here/tests/fuzz/corpus"
