#!/usr/bin/env bash
# Times real starts of the program on a large library, from the moment the process is started
# to the first frame whose cards all show their previews, with the font cache warm (a first,
# unmeasured start builds it). The library is a copy of every font file of the machine
# (VANTYR_SETUP_BENCH=1 scripts/setup installs the large Debian font sets).
# Usage: bench/measure-start.sh BUILD_DIR [runs]   (BUILD_DIR holds vantyr and vantyr-e2e-seed)
set -euo pipefail
build=$1 runs=${2:-5}
program="$build/vantyr" seed="$build/tests/e2e/vantyr-e2e-seed"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" \
    XDG_RUNTIME_DIR="$root/runtime" E2E_LANGUAGE=en
mkdir -p "$HOME/Library" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cp -r /usr/share/fonts/. "$HOME/Library/"
"$seed" "$HOME/Library"

start_once() {
    local log="$root/start.log" begin end
    begin=$(date +%s%3N)
    VANTYR_TRACE_FIRST_FRAME=1 "$program" >"$log" 2>&1 &
    local pid=$!
    until grep -q 'first frame with previews' "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { cat "$log"; return 1; }
        sleep 0.01
    done
    end=$(grep -o 'first frame with previews at [0-9]*' "$log" | grep -o '[0-9]*$')
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo $((end - begin))
}
start_once >/dev/null # warms the font cache and fontconfig's caches
for _ in $(seq "$runs"); do
    echo "start to first frame with previews: $(start_once) ms"
done
