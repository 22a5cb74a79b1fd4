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

# Prints the milliseconds to the first frame, the peak resident memory by then in MB and the CPU
# time of all the program's threads by then in ms.
start_once() {
    local log="$root/start.log" begin end peak cpu
    begin=$(date +%s%3N)
    VANTYR_TRACE_FIRST_FRAME=1 "$program" >"$log" 2>&1 &
    local pid=$!
    # The whole line, so that a line still being written is not read as a time.
    until grep -q 'first frame with previews at [0-9]* ms' "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { cat "$log"; return 1; }
        sleep 0.01
    done
    peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")
    cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$pid/stat")
    end=$(grep -o 'first frame with previews at [0-9]* ms' "$log" | grep -o '[0-9]\+')
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$((end - begin)) ms, peak $peak MB, cpu $cpu ms"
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
starts=() lists=()
for _ in $(seq "$runs"); do
    starts+=("$(start_once)")
    lists+=("$(fc_list)")
    echo "warm start to first frame with previews: ${starts[-1]}"
    echo "warm fc-list over the library: ${lists[-1]}"
done

# The median of field `field` (1-based, split on spaces) of the lines given.
median() {
    local field=$1
    shift
    printf '%s\n' "$@" | awk -v f="$field" '{ print $f }' | sort -n |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
echo "median of $runs warm starts: $(median 1 "${starts[@]}") ms, peak $(median 4 "${starts[@]}") MB," \
    "cpu $(median 7 "${starts[@]}") ms; fc-list: $(median 1 "${lists[@]}") ms"
