#!/usr/bin/env bash
# Runs one end-to-end check of the built program: a fresh home, a session bus of its own with the
# accessibility bus on it, on the X display the test command provides. Skips (77) without one.
# Usage: tests/e2e/run_e2e.sh <program> <check.py>
set -euo pipefail
program=$(realpath "$1")
script=$(realpath "$2")
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display"
    exit 77
fi
if ! command -v dbus-run-session >/dev/null || [ ! -x /usr/libexec/at-spi-bus-launcher ] ||
    ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "SKIP: needs dbus, at-spi2-core and python3-pyatspi"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    /usr/bin/python3 "$0" "$1"
    status=$?
    kill "$launcher" 2>/dev/null || true
    exit $status' "$script" "$program" || status=$?
# Not exec: the trap above removes the private home when the check ends.
exit "$status"
