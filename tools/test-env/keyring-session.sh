#!/bin/bash
# Runs a command with a Secret Service on the session bus: gnome-keyring-daemon, its login
# keyring created (on first use) and unlocked, in $XDG_DATA_HOME/keyrings. Meant to run
# inside `dbus-run-session`, with HOME and the XDG folders pointed at a temporary folder.
#
#   dbus-run-session -- bash keyring-session.sh COMMAND [ARG...]
#
# Stops the daemon when the command ends, and exits with the command's status.
set -euo pipefail

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    echo "keyring-session: no session bus; run under dbus-run-session" >&2
    exit 1
fi

printf '%s' "labelimport-test" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
keyring=$!
trap 'kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null' EXIT

has_secret_service()
{
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'
}

for _ in $(seq 1 100); do
    has_secret_service && break
    if ! kill -0 "$keyring" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! has_secret_service; then
    cat "$XDG_RUNTIME_DIR/keyring.log" >&2
    echo "keyring-session: the keyring daemon did not come up" >&2
    exit 1
fi

"$@"
