#!/usr/bin/env bash
# Times the index recovery scans and an uncompressed ADV copy on a large
# recording (page cache warm) in the same run as `cat` and `cp` of the file.
#   bench/recovery_peers.sh [BUILD_DIR] [FRAMES]   (default 1800 frames of 640x480 = 1.1 GB)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
FRAMES="${2:-1800}"
WORK="$(mktemp -d /tmp/tavrin-recovery-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

cmake --build "$BUILD" --target tavrin make_recording scan_recording >/dev/null
TAVRIN="$BUILD/cli/tavrin"
"$BUILD/bench/make_recording" "$WORK/noindex.adv" "$FRAMES" --no-index
"$BUILD/bench/make_recording" "$WORK/indexed.adv" "$FRAMES"
BYTES=$(stat -c %s "$WORK/noindex.adv")

seconds() {  # best of 3 wall-clock runs of "$@"
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N)
    "$@"
    t1=$(date +%s%N)
    local s=$(( t1 - t0 ))
    if [ -z "$best" ] || [ "$s" -lt "$best" ]; then best=$s; fi
  done
  echo "$best"
}

cat "$WORK/noindex.adv" "$WORK/indexed.adv" >/dev/null  # warm the page cache
cat_ns=$(seconds sh -c "cat '$WORK/noindex.adv' > /dev/null")
# The scans are timed in process (scan_recording): the tool's start-up would
# blur them. The whole command is timed too, as a user sees it.
scan_ns() { "$BUILD/bench/scan_recording" "$WORK/noindex.adv" "$1" 3 | sed -E 's/.*: ([0-9.]+) s.*/\1/' | awk '{printf "%d", $1 * 1e9}'; }
slow_ns=$(scan_ns slow)
fast_ns=$(scan_ns fast)
slow_tool_ns=$(seconds sh -c "'$TAVRIN' info '$WORK/noindex.adv' --recover slow > /dev/null 2>&1")
cp_ns=$(seconds sh -c "cp '$WORK/indexed.adv' '$WORK/cp.adv' && sync -f '$WORK/cp.adv' 2>/dev/null; rm -f '$WORK/cp.adv'")
copy_ns=$(seconds sh -c "'$TAVRIN' recover '$WORK/indexed.adv' --fast -o '$WORK/copy.adv' > /dev/null 2>&1 && sync -f '$WORK/copy.adv' 2>/dev/null; rm -f '$WORK/copy.adv'")
found=$("$TAVRIN" info "$WORK/noindex.adv" --recover slow 2>/dev/null | grep -o '"frame_count": [0-9]*' | head -1)

rate() { echo "scale=2; $BYTES / $1" | bc; }  # bytes per ns = GB/s
printf 'file: %d frames, %d bytes (%s)\n' "$FRAMES" "$BYTES" "$found"
printf '%-34s %8s GB/s\n' "cat > /dev/null" "$(rate "$cat_ns")"
printf '%-34s %8s GB/s  (%s of cat)\n' "slow scan" "$(rate "$slow_ns")" "$(echo "scale=2; $cat_ns / $slow_ns" | bc)"
printf '%-34s %8s GB/s  (%s of cat)\n' "fast scan" "$(rate "$fast_ns")" "$(echo "scale=2; $cat_ns / $fast_ns" | bc)"
printf '%-34s %8s GB/s  (%s of cat)\n' "tavrin info --recover slow" "$(rate "$slow_tool_ns")" "$(echo "scale=2; $cat_ns / $slow_tool_ns" | bc)"
printf '%-34s %8s GB/s\n' "cp" "$(rate "$cp_ns")"
printf '%-34s %8s GB/s  (%s of cp)\n' "uncompressed ADV copy (recover)" "$(rate "$copy_ns")" "$(echo "scale=2; $cp_ns / $copy_ns" | bc)"
