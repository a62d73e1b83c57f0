#!/bin/sh
# bench_period on both back-ends: the ledger file and a PostgreSQL server, here a throw-away cluster
# that tests/support/with-postgres.sh starts and removes again. The 100,000-record ledger by default,
# without the window; further arguments go to bench_period (--runs 7, --sizes 10000,100000, --fresh).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bench="${ZENDREL_BUILD_DIR:-$here/build}/bin/bench_period"
if [ ! -x "$bench" ]; then
    echo "no $bench: build first (scripts/build.sh)" >&2
    exit 1
fi
exec "$here/tests/support/with-postgres.sh" \
    sh -c 'exec "$0" --server "$ZENDREL_TEST_SERVER" "$@"' "$bench" --sizes 100000 --no-window "$@"
