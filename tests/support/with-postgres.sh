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

# ZENDREL_TEST_SERVER_AUTH=password: the cluster asks for a password (scram-sha-256) and also
# listens on a free port of 127.0.0.1, where the database "tlsonly" refuses connections without TLS.
auth="-A trust"
listen="-c listen_addresses="
if [ "${ZENDREL_TEST_SERVER_AUTH:-}" = password ]; then
    password=zendrel-test-password
    printf '%s\n' "$password" >"$dir/pwfile"
    [ -n "$as_owner" ] && chown nobody "$dir/pwfile"
    auth="-A scram-sha-256 --pwfile=$dir/pwfile"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    listen="-c listen_addresses=127.0.0.1 -p $port"
fi
if ! $as_owner "$bin/initdb" -D "$dir/data" -U zendrel $auth -E UTF8 --no-locale >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
fi
if [ "${ZENDREL_TEST_SERVER_AUTH:-}" = password ]; then
    { echo "hostnossl tlsonly all 127.0.0.1/32 reject"; cat "$dir/data/pg_hba.conf"; } >"$dir/hba" &&
        cat "$dir/hba" >"$dir/data/pg_hba.conf"
fi
if ! $as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir $listen -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=40" \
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
if [ "${ZENDREL_TEST_SERVER_AUTH:-}" = password ]; then
    ZENDREL_TEST_SERVER="postgresql://zendrel@127.0.0.1:$port/postgres"
    ZENDREL_TEST_SERVER_PASSWORD=$password
    export ZENDREL_TEST_SERVER_PASSWORD
fi
export ZENDREL_TEST_SERVER
"$@"
