#!/usr/bin/env bash
# Runs a command on an X server of its own (with_display.sh) in a D-Bus session of its own with the
# accessibility bus on it, as a desktop where a screen reader runs has it: Qt's bridge connects to
# the bus from the program's start and the program sends every event a reader hears. The session,
# its bus and their files live in a temporary home; the test programs take the session's address
# from VANTYR_TEST_SESSION_BUS (their main refuses any other session bus). The keyboard walk's
# tests run through it. Exits 77 (skipped) without dbus, at-spi2-core or Xvfb.
# Usage: with_accessibility_bus.sh COMMAND [ARGS...]
set -euo pipefail
launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v dbus-send >/dev/null 2>&1 ||
    [ ! -x "$launcher" ]; then
    echo "SKIP: needs dbus and at-spi2-core (run scripts/setup)"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
status=0
HOME="$home" XDG_RUNTIME_DIR="$home/runtime" dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    bus=$!
    # The launcher takes its name on the session once its bus runs (asked without starting it).
    for _ in $(seq 1 300); do
        dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true && break
        sleep 0.1
    done
    status=0
    # No screen reader says it is there: the bridge is told to be on all the same.
    VANTYR_TEST_SESSION_BUS=$DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$0/with_display.sh" "$@" || status=$?
    kill "$bus" 2>/dev/null || true
    wait "$bus" 2>/dev/null || true
    exit "$status"' "$(cd "$(dirname "$0")" && pwd)" "$@" || status=$?
# Not exec: the trap above removes the temporary home when the command ends.
exit "$status"
