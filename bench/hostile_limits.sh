#!/usr/bin/env bash
# Peak memory and time of `tavrin info` and `tavrin frame` on one-KiB files
# claiming a 100000 x 100000 frame (and, in one of them, 4 billion index
# entries), next to the same commands on the demo recording and `tavrin --help`
# as the tool's own floor. Needs GNU time (/usr/bin/time).
#   bench/hostile_limits.sh [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
WORK="$(mktemp -d /tmp/tavrin-hostile-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

cmake --build "$BUILD" --target tavrin make_hostile_adv >/dev/null
TAVRIN="$BUILD/cli/tavrin"
"$BUILD/bench/make_hostile_adv" "$WORK"
"$TAVRIN" demo "$WORK/demo.adv" >/dev/null

# Prints peak RSS (MiB), wall time (s) and exit status of one command.
measure() {
  local label="$1"; shift
  local status=0
  /usr/bin/time -f '%M %e' -o "$WORK/time.txt" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
  read -r kib secs < <(tail -n 1 "$WORK/time.txt")
  local message
  message="$(head -c 160 "$WORK/err.txt" | tr '\n' ' ')"
  printf '%-40s %7.1f MiB  %5.2f s  exit %d  %s\n' "$label" "$(echo "$kib / 1024" | bc -l)" "$secs" "$status" "$message"
}

printf '%-40s %11s  %7s\n' "command" "peak RSS" "time"
measure "tavrin --help" "$TAVRIN" --help
for name in huge-frame-huge-index huge-frame; do
  measure "info $name.adv" "$TAVRIN" info "$WORK/$name.adv"
  measure "frame $name.adv 0" "$TAVRIN" frame "$WORK/$name.adv" 0
  measure "frame $name.adv 0 --pgm" "$TAVRIN" frame "$WORK/$name.adv" 0 --pgm "$WORK/out.pgm"
done
measure "info demo.adv" "$TAVRIN" info "$WORK/demo.adv"
measure "frame demo.adv 0" "$TAVRIN" frame "$WORK/demo.adv" 0
