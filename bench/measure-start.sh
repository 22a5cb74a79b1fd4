#!/usr/bin/env bash
# Times real starts of the program on a large library, from the moment the process is started
# to the first frame whose cards all show their previews, and the process's peak memory by then.
# The library is the benchmarks' 20,000 distinct faces (scripts/bench-library makes them once),
# used in place as the one source folder. One cold start comes first: the program's font caches
# are removed, so that it reads every library and system font again (the files themselves stay in
# the operating system's page cache). The warm starts after it find their caches written.
# Runs offscreen when no display is set. fc-list over the same folder is the yardstick for both.
# Usage: bench/measure-start.sh BUILD_DIR [runs]   (BUILD_DIR holds vantyr and vantyr-e2e-seed)
set -euo pipefail
build=$1 runs=${2:-5}
library="$("$(dirname "$0")/../scripts/bench-library" | tail -n 1)/fonts"
program="$build/vantyr" seed="$build/tests/e2e/vantyr-e2e-seed"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CONFIG_HOME="$root/home/.config" XDG_CACHE_HOME="$root/home/.cache" \
    XDG_RUNTIME_DIR="$root/runtime" E2E_LANGUAGE=en
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$seed" "$library" >/dev/null 2>&1
data="$XDG_DATA_HOME/Vantyr"

# Prints the milliseconds to the first frame and the peak resident memory by then in MB.
start_once() {
    local log="$root/start.log" begin end peak
    begin=$(date +%s%3N)
    VANTYR_TRACE_FIRST_FRAME=1 "$program" >"$log" 2>&1 &
    local pid=$!
    until grep -q 'first frame with previews' "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { cat "$log"; return 1; }
        sleep 0.01
    done
    peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")
    end=$(grep -o 'first frame with previews at [0-9]*' "$log" | grep -o '[0-9]*$')
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$((end - begin)) ms, peak $peak MB"
}

# fc-list over the library alone, with a cache folder of its own: the first call builds the
# cache (cold), later ones read it (warm).
fc_list() {
    local begin end
    begin=$(date +%s%3N)
    FONTCONFIG_FILE="$root/fonts.conf" fc-list >/dev/null
    end=$(date +%s%3N)
    echo "$((end - begin)) ms"
}
cat >"$root/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$library</dir><cachedir>$root/fontconfig</cachedir></fontconfig>
EOF

rm -f "$data/fonts_cache.json" "$data/system_fonts_cache.json"
echo "cold start to first frame with previews: $(start_once)"
echo "cold fc-list over the library: $(fc_list)"
for _ in $(seq "$runs"); do
    echo "warm start to first frame with previews: $(start_once)"
    echo "warm fc-list over the library: $(fc_list)"
done
