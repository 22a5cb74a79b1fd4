#!/usr/bin/env bash
# Runs one end-to-end script (with Debian's python3, which has pyatspi) against the real program: a private home with a small library of
# real fonts, a private D-Bus session with the accessibility bus, the program with accessibility
# on, then the script (which finds the program on the bus and drives it).
# Usage: run.sh VANTYR SEED SCRIPT. Exits 77 (skipped) without an X server.
set -euo pipefail
program=$1 seed=$2 script=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
    echo "no X server (DISPLAY is unset): skipped"
    exit 77
fi
for tool in dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup"; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "at-spi2-core is missing: run scripts/setup"; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" \
    XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The library: copies of a few Debian fonts in a source folder of the home.
library="$HOME/Fonts"
mkdir -p "$library"
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
    /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf \
    /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf; do
    cp "$font" "$library/"
done
"$seed" "$library" >"$root/seed.log" 2>&1 || { cat "$root/seed.log"; exit 1; }

export E2E_PROGRAM="$program" E2E_LOG="$root/program.log" PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
status=0
dbus-run-session -- bash -c '
    '"$launcher"' --launch-immediately >/dev/null 2>&1 &
    bus=$!
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$E2E_PROGRAM" >"$E2E_LOG" 2>&1 &
    app=$!
    status=0
    E2E_PID=$app /usr/bin/python3 "$1" || status=$?
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    kill "$bus" 2>/dev/null || true
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        echo "---- program output"; tail -n 50 "$E2E_LOG"
    fi
    exit "$status"
' run-e2e "$script" || status=$?
# Not exec: the trap above removes the private home when the check ends.
exit "$status"
