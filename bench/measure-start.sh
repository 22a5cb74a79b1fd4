#!/usr/bin/env bash
# Times real starts of the program on large libraries, from the moment the process is started
# to the first frame whose cards all show their previews, and the process's peak memory by then,
# each beside fc-list over the same folder in the same interleaved run, with the load average.
# The libraries are the benchmarks' distinct faces (scripts/bench-library makes them once), each
# used in place as the one source folder. Per size:
# - cold from disk: the program's font caches are removed and every page of the library's files
#   is dropped from the operating system's page cache (posix_fadvise), so that it reads every
#   file from the disk; fc-list's cold run has its cache removed and the pages dropped the same
#   way;
# - cold: the program's caches removed, the files in the page cache (fc-list: its cache removed);
# - warm: both find their caches written, `runs` times, interleaved;
# - paged: a warm start that then pages through the whole grid, a page at a time once every card
#   on screen shows its preview (as a user looking through the library), with the peak resident
#   memory when the last page shows its previews and the resident memory three seconds later.
# Then the growth from the smallest size to the largest. Runs offscreen when no display is set.
# Usage: bench/measure-start.sh BUILD_DIR [runs] [sizes...]
#   (BUILD_DIR holds vantyr and tests/e2e/vantyr-e2e-seed; sizes default to 5000 20000 50000)
set -euo pipefail
build=$1 runs=${2:-5}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5000 20000 50000)
here=$(cd "$(dirname "$0")" && pwd)
program="$build/vantyr" seed="$build/tests/e2e/vantyr-e2e-seed"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export XDG_RUNTIME_DIR="$root/runtime" E2E_LANGUAGE=en
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

load() { cut -d' ' -f1 /proc/loadavg; }

# Drops every page of the files under the folders from the page cache.
evict() {
    /usr/bin/python3 - "$@" <<'EOF'
import os, sys
for top in sys.argv[1:]:
    for folder, _, names in os.walk(top):
        for name in names:
            try:
                fd = os.open(os.path.join(folder, name), os.O_RDONLY)
            except OSError:
                continue
            try:
                os.fdatasync(fd)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            finally:
                os.close(fd)
EOF
}

# (VANTYR_TRACE_START=1 also writes the steps of a start, as src/core/basics/StartTrace.h says.)
# Starts the program with VANTYR_TRACE_FIRST_FRAME=trace, its output in `log`, and waits for a
# whole line matching `pattern` (a line still being written is not read). Sets `pid`; fails with
# the program's output when the program ends first.
start_until() {
    local trace=$1 log=$2 pattern=$3
    # Emptied first: the shell empties it only once the new process is forked, and a look before
    # that would read the last start's lines.
    : >"$log"
    VANTYR_TRACE_FIRST_FRAME=$trace "$program" >"$log" 2>&1 &
    pid=$!
    until grep -Eq "$pattern" "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; return 1; }
        sleep 0.01
    done
}

# Prints the milliseconds to the first frame, the peak resident memory by then in MB and the CPU
# time of all the program's threads by then in ms. With "settle" the program then runs on until
# it has read the system's fonts and written their cache, as a program that is used does, so that
# the warm starts after it find every cache written.
start_once() {
    local log="$root/start.log" begin end peak cpu settle=${1:-} pid
    begin=$(date +%s%3N)
    start_until 1 "$log" 'first frame with previews at [0-9]+ ms' || return 1
    peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")
    cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$pid/stat")
    end=$(grep -Eo 'first frame with previews at [0-9]+ ms' "$log" | head -n 1 | grep -Eo '[0-9]+')
    if [ "$settle" = settle ]; then
        local waited=0
        until grep -q 'System fonts scanned' "$log" 2>/dev/null || [ $waited -ge 600 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        sleep 1
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$((end - begin)) ms, peak $peak MB, cpu $cpu ms"
}

# Starts the program warm, lets it page through the whole grid and prints the milliseconds from
# the first frame to the last page with previews, the peak resident memory by then and the
# resident memory three seconds later, in MB.
page_once() {
    local log="$root/page.log" first end peak later pid
    start_until 3 "$log" 'whole grid paged through with previews at [0-9]+ ms' || return 1
    peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")
    sleep 3
    later=$(awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    first=$(grep -Eo 'first frame with previews at [0-9]+ ms' "$log" | head -n 1 | grep -Eo '[0-9]+')
    end=$(grep -Eo 'paged through with previews at [0-9]+ ms' "$log" | head -n 1 | grep -Eo '[0-9]+')
    echo "$((end - first)) ms, peak $peak MB, 3 s later $later MB"
}

# fc-list over the library alone, with a cache folder of its own: a call without that folder
# builds the cache (cold), later ones read it (warm). Prints the milliseconds and the peak memory.
fc_list() {
    local begin end peak
    begin=$(date +%s%3N)
    peak=$( { /usr/bin/time -f '%M' env FONTCONFIG_FILE="$fonts_conf" fc-list >/dev/null; } 2>&1 |
        tail -n 1)
    end=$(date +%s%3N)
    echo "$((end - begin)) ms, peak $((peak / 1024)) MB"
}

# The median of field `field` (1-based, split on spaces) of the lines given.
median() {
    local field=$1
    shift
    printf '%s\n' "$@" | awk -v f="$field" '{ print $f }' | sort -n |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Every library is found (or made) in the user's own cache folder, before the runs give the
# program homes of their own.
declare -A warm_start warm_list libraries
for size in "${sizes[@]}"; do
    libraries[$size]="$("$here/../scripts/bench-library" "$size" | tail -n 1)/fonts"
done
for size in "${sizes[@]}"; do
    library=${libraries[$size]}
    home="$root/home-$size"
    export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache"
    mkdir -p "$HOME"
    "$seed" "$library" >/dev/null 2>&1
    data="$XDG_DATA_HOME/Vantyr"
    fonts_conf="$root/fonts-$size.conf"
    cat >"$fonts_conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$library</dir><cachedir>$root/fontconfig-$size</cachedir></fontconfig>
EOF
    echo "== $size faces ($library)"
    rm -f "$data/fonts_cache.json" "$data/system_fonts_cache.json"
    evict "$library"
    echo "cold start from disk to first frame with previews: $(start_once settle) (load $(load))"
    rm -rf "$root/fontconfig-$size"
    evict "$library"
    echo "cold fc-list from disk over the library: $(fc_list) (load $(load))"
    rm -f "$data/fonts_cache.json" "$data/system_fonts_cache.json"
    echo "cold start to first frame with previews: $(start_once settle) (load $(load))"
    rm -rf "$root/fontconfig-$size"
    echo "cold fc-list over the library: $(fc_list) (load $(load))"
    starts=() lists=()
    for _ in $(seq "$runs"); do
        starts+=("$(start_once)")
        lists+=("$(fc_list)")
        echo "warm start to first frame with previews: ${starts[-1]}; fc-list: ${lists[-1]}" \
            "(load $(load))"
    done
    echo "warm start, then the whole grid paged through: $(page_once) (load $(load))"
    warm_start[$size]=$(median 1 "${starts[@]}")
    warm_list[$size]=$(median 1 "${lists[@]}")
    echo "median of $runs warm starts: ${warm_start[$size]} ms, peak $(median 4 "${starts[@]}") MB," \
        "cpu $(median 7 "${starts[@]}") ms; fc-list: ${warm_list[$size]} ms," \
        "peak $(median 4 "${lists[@]}") MB;" \
        "ratio $(awk -v a="${warm_start[$size]}" -v b="${warm_list[$size]}" \
            'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done

if [ ${#sizes[@]} -gt 1 ]; then
    first=${sizes[0]} last=${sizes[-1]}
    awk -v f="$first" -v l="$last" -v a="${warm_start[$first]}" -v b="${warm_start[$last]}" \
        -v c="${warm_list[$first]}" -v d="${warm_list[$last]}" 'BEGIN {
            printf "growth from %d to %d faces (x%.1f): warm start x%.2f, fc-list x%.2f\n",
                f, l, l / f, (a > 0 ? b / a : 0), (c > 0 ? d / c : 0) }'
fi
