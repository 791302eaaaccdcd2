#!/usr/bin/env bash
# Reading every frame of a 1 GiB SER video through SerReader against
# `cat FILE >/dev/null`, in one run on the same file, for each layout below:
# 640 x 480 (a typical occultation or planetary camera; a frame stays in the
# processor's cache) and 2048 x 2048 (8 MiB frames that do not), 8-bit and
# 16-bit little-endian, and 16-bit big-endian (the byte order SerReader
# swaps), trailer of times included.
#   bench/ser_read_peers.sh [BUILD_DIR]
#
# Each file is generated into a temp folder and read once before timing, so
# the page cache is warm for both: the figures compare the readers' cost of
# copying the data out of the cache, not the disk. cat copies through one
# small buffer; SerReader copies every frame into the frame's own 16-bit
# pixels, as its callers need them (twice the file's bytes for 8-bit data).
# Both are timed as whole processes (start, open and exit included), taking
# turns, each the best of three runs; the ratio is ours over cat's
# throughput over the file's size. The time of the reads alone, as
# ser_read_all measures it, is printed beside.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
WORK="$(mktemp -d /tmp/tavrin-ser-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
RUNS=3
source "$ROOT/bench/best_of.sh"

cmake --build "$BUILD" --target ser_read_all >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log" >&2; exit 1; }
READER="$BUILD/bench/ser_read_all"

# Wall seconds of the command line $1 with its output discarded.
timed() {
  local start end
  start=$(date +%s.%N)
  $1 >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

printf "%-32s %6s %5s %9s %9s %10s %6s\n" "layout" "frames" "GB" "cat GB/s" "ours GB/s" "reads GB/s" "ratio"
for description in "640 480 8 0" "640 480 16 0" "640 480 16 1" "2048 2048 8 0" "2048 2048 16 0" "2048 2048 16 1"; do
  read -r W H BITS BIG <<<"$description"
  FRAMES=$(( (1 << 30) / (W * H * BITS / 8) ))
  FILE="$WORK/video_${W}x${H}_${BITS}.ser"
  python3 - "$FILE" "$W" "$H" "$BITS" "$BIG" "$FRAMES" <<'PY'
import struct, sys
path, w, h, bits, big, frames = sys.argv[1], *map(int, sys.argv[2:])
ticks = 639091210251200000
with open(path, "wb") as out:
    out.write(b"LUCAM-RECORDER" + struct.pack("<7i", 0, 0, big, w, h, bits, frames))
    out.write(b"\0" * 120 + struct.pack("<2Q", ticks, ticks))
    frame = bytes(range(256)) * (w * h * bits // 8 // 256)
    for _ in range(frames):
        out.write(frame)
    out.write(b"".join(struct.pack("<Q", ticks + k * 400000) for k in range(frames)))
PY
  SIZE=$(stat -c %s "$FILE")
  cat "$FILE" >/dev/null

  read -r best_cat best_ours < <(best_of "cat $FILE" "$READER $FILE")
  best_inner=""
  for _ in $(seq "$RUNS"); do
    read -r bytes inner _ < <("$READER" "$FILE")
    best_inner=$(smaller "$best_inner" "$inner")
  done
  order=$([ "$BITS" = 16 ] && { [ "$BIG" = 1 ] && echo " big-endian" || echo " little-endian"; } || true)
  awk -v name="${W} x ${H} ${BITS}-bit${order}" -v n="$FRAMES" -v size="$SIZE" -v bytes="$bytes" -v c="$best_cat" \
      -v o="$best_ours" -v i="$best_inner" 'BEGIN {
    cat_speed = size / c / 1e9; ours = size / o / 1e9;
    printf "%-32s %6d %5.2f %9.2f %9.2f %10.2f %6.2f\n", name, n, size / 1e9, cat_speed, ours, bytes / i / 1e9,
           ours / cat_speed;
  }'
  rm -f "$FILE"
done
echo "ratio: SerReader's whole process over cat's, best of $RUNS, page cache warm; the issue asks for at least 0.8"
