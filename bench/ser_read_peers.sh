#!/usr/bin/env bash
# Reading every frame of a 1 GiB SER video through SerReader against
# `cat FILE >/dev/null`, in one run on the same file, for two frame sizes:
# 640 x 480 (a typical occultation or planetary camera; a frame stays in the
# processor's cache) and 2048 x 2048 (8 MiB frames that do not), 16-bit,
# trailer of times included.
#   bench/ser_read_peers.sh [BUILD_DIR]
#
# Each file is generated into a temp folder and read once before timing, so
# the page cache is warm for both: the figures compare the readers' cost of
# copying the data out of the cache, not the disk. cat copies through one
# small buffer; SerReader copies every frame into the frame's own pixels, as
# its callers need them. Both are timed as whole processes (start, open and
# exit included), each the best of five runs; the ratio is ours over cat's
# throughput over the file's size. The time of the reads alone, as
# ser_read_all measures it, is printed beside.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
WORK="$(mktemp -d /tmp/tavrin-ser-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

cmake --build "$BUILD" --target ser_read_all >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log" >&2; exit 1; }

# Wall seconds of "$@" with its output discarded.
seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }

for description in "640 480" "2048 2048"; do
  read -r W H <<<"$description"
  FRAMES=$(( (1 << 30) / (W * H * 2) ))
  FILE="$WORK/video_${W}x${H}.ser"
  python3 - "$FILE" "$W" "$H" "$FRAMES" <<'PY'
import struct, sys
path, w, h, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ticks = 639091210251200000
with open(path, "wb") as out:
    out.write(b"LUCAM-RECORDER" + struct.pack("<7i", 0, 0, 0, w, h, 16, frames))
    out.write(b"\0" * 120 + struct.pack("<2Q", ticks, ticks))
    frame = bytes(range(256)) * (w * h * 2 // 256)
    for _ in range(frames):
        out.write(frame)
    out.write(b"".join(struct.pack("<Q", ticks + k * 400000) for k in range(frames)))
PY
  SIZE=$(stat -c %s "$FILE")
  cat "$FILE" >/dev/null

  best_cat=""
  best_ours=""
  best_inner=""
  for _ in 1 2 3 4 5; do
    t=$(seconds_of cat "$FILE")
    if smaller "$t" "$best_cat"; then best_cat=$t; fi
    t=$(seconds_of "$BUILD/bench/ser_read_all" "$FILE")
    if smaller "$t" "$best_ours"; then best_ours=$t; fi
    read -r bytes inner _ < <("$BUILD/bench/ser_read_all" "$FILE")
    if smaller "$inner" "$best_inner"; then best_inner=$inner; fi
  done
  awk -v w="$W" -v h="$H" -v n="$FRAMES" -v size="$SIZE" -v bytes="$bytes" -v c="$best_cat" -v o="$best_ours" \
      -v i="$best_inner" 'BEGIN {
    cat_speed = size / c / 1e9; ours = size / o / 1e9;
    printf "%d x %d, %d frames: %.2f GB file, page cache warm for both\n", w, h, n, size / 1e9;
    printf "  cat FILE >/dev/null      %.3f s  %5.2f GB/s\n", c, cat_speed;
    printf "  SerReader, every frame   %.3f s  %5.2f GB/s  (whole process)\n", o, ours;
    printf "  SerReader, the reads     %.3f s  %5.2f GB/s  (%.2f GB of frames)\n", i, bytes / i / 1e9, bytes / 1e9;
    printf "  ratio (ours / cat): %.2f (the issue asks for at least 0.8)\n", ours / cat_speed;
  }'
  rm -f "$FILE"
done
