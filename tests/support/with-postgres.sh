#!/bin/sh
# Runs a test program against a throw-away PostgreSQL cluster: made in a temporary folder, served
# only on a Unix socket in that folder, stopped and removed on every way out (the program failing,
# crashing or being killed, this script being killed). The program finds the cluster in
# ZENDREL_TEST_SERVER, a URI of its "postgres" database; it makes its own databases there.
# Exits 77 (skipped) with a loud message when the PostgreSQL server programs are not installed.
set -u

find_bin() {
    for dir in "$(pg_config --bindir 2>/dev/null)" /usr/lib/postgresql/*/bin; do
        if [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
            echo "$dir"
            return
        fi
    done
}

bin=$(find_bin)
if [ -z "$bin" ]; then
    echo "***************************************************************************" >&2
    echo "*** PostgreSQL server programs (initdb, pg_ctl) not found:              ***" >&2
    echo "*** the server ledger tests are NOT run. scripts/install-deps.sh installs ***" >&2
    echo "*** them (packages postgresql-15 and postgresql-client-15).             ***" >&2
    echo "***************************************************************************" >&2
    exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/zendrel-pg-XXXXXX") || exit 1
# The server refuses to run as root: then it runs as nobody, in a folder nobody owns.
as_owner=""
if [ "$(id -u)" = 0 ]; then
    chown nobody "$dir"
    as_owner="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
fi

stop() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        $as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
    fi
    rm -rf "$dir"
}
trap 'stop' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

if ! $as_owner "$bin/initdb" -D "$dir/data" -U zendrel -A trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
fi
if ! $as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=40" \
        start >/dev/null; then
    cat "$dir/server.log" >&2
    exit 1
fi

# Should this script be killed outright, the watcher stops the cluster once it is gone.
parent=$$
(
    trap '' INT TERM HUP
    while kill -0 "$parent" 2>/dev/null; do sleep 2; done
    if [ -d "$dir" ]; then
        $as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1
        rm -rf "$dir"
    fi
) >/dev/null 2>&1 &

ZENDREL_TEST_SERVER="postgresql://zendrel@/postgres?host=$dir"
export ZENDREL_TEST_SERVER
"$@"
