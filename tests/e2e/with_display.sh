#!/usr/bin/env bash
# Runs a command on an X server of its own. End-to-end checks must not share one: the
# accessibility bus is announced on the display's root window, so two checks on one display find
# each other's programs, and one check's window can take the keyboard from another's. The
# keyboard walk's tests (tests/ui/keyboard) run through it for the second reason.
# Usage: with_display.sh COMMAND [ARGS...]. Exits 77 (skipped) when Xvfb is not installed.
set -euo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: Xvfb is not installed (run scripts/setup)"
    exit 77
fi
fifo_dir=$(mktemp -d)
trap 'kill "${server:-}" 2>/dev/null || true; wait "${server:-}" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
# -displayfd lets the server pick a free display number itself, so parallel checks never race.
# -noreset: an X server resets when its last client leaves, and the accessibility bus launcher
# is a client that connects only to announce the bus and leaves. The reset would wipe that
# announcement from the root window, and a program connecting during the reset is turned away
# ("could not connect to display").
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/log" &
server=$!
if ! read -r number <"$fifo_dir/display"; then
    cat "$fifo_dir/log" >&2
    echo "Xvfb did not start" >&2
    exit 1
fi
# A server that started but that no client can reach (a sandbox that hides its socket) leaves
# the program unable to open its window: say so and skip, as the screenshot tests do without a
# display, instead of waiting for a program that is not coming.
if ! "$(dirname "$0")/x_answers.py" "$number"; then
    echo "SKIP: Xvfb started on :$number but does not answer a client here"
    exit 77
fi
export DISPLAY=":$number"
"$@"
