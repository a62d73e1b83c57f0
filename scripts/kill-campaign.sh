#!/usr/bin/env bash
# Kills every work of the store at every call of the system calls that change files (a ledger
# file) or talk to the server (a server ledger), not a sample of them as under ctest, and adds up
# what the next starts found: kills, lost, twice, partial, left-over. Runs the store's kill test
# (tst_killpoints) of a build on a ledger file and on a throw-away PostgreSQL cluster.
# Usage: scripts/kill-campaign.sh [BUILD_DIR]   (default: build/)
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${ZENDREL_BUILD_DIR:-$here/build}}"
test="$build/bin/tst_killpoints"
if [ ! -x "$test" ]; then
    echo "no $test: build first (scripts/build.sh)" >&2
    exit 1
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/zendrel-kills-XXXXXX")
trap 'rm -rf "$logs"' EXIT
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ZENDREL_KILL_EVERY_CALL=1

status=0
echo "== ledger file"
"$test" >"$logs/file.log" 2>&1 || status=1
echo "== server ledger"
ZENDREL_TEST_BACKEND=server "$here/tests/support/with-postgres.sh" "$test" >"$logs/server.log" 2>&1 || status=1

# The test prints one line per work and call:
#   kills: <back-end> <work> <call> calls=N kills=N lost=N twice=N partial=N left-over=N
cat "$logs/file.log" "$logs/server.log" | grep -o 'kills: .*' | awk '
    {
        for (i = 5; i <= NF; ++i) { split($i, kv, "="); sum[$2, kv[1]] += kv[2]; total[kv[1]] += kv[2] }
        printf "%-7s %-14s %-10s %s %s %s %s %s %s\n", $2, $3, $4, $5, $6, $7, $8, $9, $10
        seen[$2] = 1
    }
    END {
        for (b in seen)
            printf "%s: kills %d, lost %d, twice %d, partial %d, left-over %d\n", b, sum[b, "kills"],
                   sum[b, "lost"], sum[b, "twice"], sum[b, "partial"], sum[b, "left-over"]
        printf "total: kills %d, lost %d, twice %d, partial %d, left-over %d\n", total["kills"], total["lost"],
               total["twice"], total["partial"], total["left-over"]
    }'
if [ "$status" != 0 ]; then
    echo "faults found or the test failed; the test's own output:" >&2
    grep -E 'FAIL!|Loc:|   ' "$logs/file.log" "$logs/server.log" | head -60 >&2
fi
exit "$status"
