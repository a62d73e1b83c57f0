#!/bin/sh
# Runs a test program with a desktop keyring of its own: a private session bus and a keyring
# daemon unlocked with a test password, both keeping their files in a temporary folder, stopped
# and removed on every way out. The program finds the bus in DBUS_SESSION_BUS_ADDRESS.
# Where no keyring can be started here, the program still runs (its other tests do not need one)
# with the reason in ZENDREL_TEST_KEYRING_MISSING, and says it skipped the keyring's tests.
set -u

if [ "${1:-}" = --inside-bus ]; then
    # Second half, inside dbus-run-session: start the keyring on this bus, then the program.
    shift
    dir=$1
    shift
    keyring=""
    stop() {
        [ -n "$keyring" ] && kill "$keyring" 2>/dev/null
        rm -rf "$dir"
    }
    trap 'stop' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    mkdir -p "$dir/home/data" "$dir/home/config" "$dir/run"
    chmod 700 "$dir/run"
    # An empty password would make the daemon ask a person (through a prompter that needs a
    # display) before it keeps anything: a test password is fed on its standard input instead.
    printf 'zendrel-test-keyring' |
        HOME="$dir/home" XDG_DATA_HOME="$dir/home/data" XDG_CONFIG_HOME="$dir/home/config" \
        XDG_RUNTIME_DIR="$dir/run" gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$dir/keyring.log" 2>&1 &
    keyring=$!
    owned=""
    tries=0
    while [ "$tries" -lt 100 ]; do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
                grep -q 'boolean true'; then
            owned=yes
            break
        fi
        kill -0 "$keyring" 2>/dev/null || break
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ -z "$owned" ]; then
        ZENDREL_TEST_KEYRING_MISSING="the keyring daemon did not start: $(tail -n 3 "$dir/keyring.log" | tr '\n' ' ')"
        export ZENDREL_TEST_KEYRING_MISSING
        echo "*** $ZENDREL_TEST_KEYRING_MISSING" >&2
    fi
    "$@"
    exit $?
fi

missing=""
for program in dbus-run-session dbus-send gnome-keyring-daemon; do
    command -v "$program" >/dev/null 2>&1 || missing="$missing $program"
done
if [ -n "$missing" ]; then
    ZENDREL_TEST_KEYRING_MISSING="not installed:$missing (scripts/install-deps.sh installs them)"
    export ZENDREL_TEST_KEYRING_MISSING
    echo "*** keyring tests NOT run: $ZENDREL_TEST_KEYRING_MISSING" >&2
    exec "$@"
fi

if ! dbus-run-session -- true >/dev/null 2>&1; then
    ZENDREL_TEST_KEYRING_MISSING="no session bus could be started (dbus-run-session -- true failed)"
    export ZENDREL_TEST_KEYRING_MISSING
    echo "*** keyring tests NOT run: $ZENDREL_TEST_KEYRING_MISSING" >&2
    exec "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/zendrel-keyring-XXXXXX") || exit 1
# The bus and, with it, the keyring end when the program does.
exec dbus-run-session -- "$0" --inside-bus "$dir" "$@"
