#!/usr/bin/env bash
# Export throughput of the MP4 and AVI writers against their peers, measured
# in one run on the same rendered star-field frames (bench/tools/
# video_export_bench renders them through the player's display transform):
#
#   MP4: VideoExportService against
#        ffmpeg -f rawvideo -pix_fmt bgra -i - -c:v libx264 -preset P -b:v 5000k
#        with P the preset the writer uses, at the same bit rate.
#   AVI: AviWriter against dd writing the same number of bytes (frame chunks).
#        The writer gets each frame in one reused buffer filled just before
#        (untimed), as the export's rendering hands it over.
#
#   bench/video_export_peers.sh [BUILD_DIR] [MP4_FRAMES] [AVI_FRAMES_640x480] [AVI_FRAMES_1920x1080]
#
# Frames per second by wall-clock time, best of three runs per side, the two
# sides alternating so that a busy machine slows both alike. Our times run
# from creating the target to closing it; ffmpeg's are its own -benchmark
# "rtime" (encoding loop, flush and trailer, without start-up and probing).
# Both encoders use every core (x264 picks its thread count itself).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
MP4_FRAMES="${2:-300}"
AVI_FRAMES_SMALL="${3:-3000}"
AVI_FRAMES_LARGE="${4:-600}"
BITS_PER_SECOND=5000000  # ffmpeg's 5000k
RUNS=3
WORK="$(mktemp -d /tmp/tavrin-video-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
command -v dd >/dev/null || { echo "dd is not installed" >&2; exit 1; }
cmake --build "$BUILD" --target video_export_bench >/dev/null 2>&1 || { echo "build failed" >&2; exit 1; }
TOOL="$BUILD/bench/video_export_bench"
PRESET="$("$TOOL" preset)"

now() { date +%s.%N; }
elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.6f", e - s }'; }
. "$(dirname "${BASH_SOURCE[0]}")/best_of.sh"

# ffmpeg's own "rtime cpu" (wall-clock and user + system seconds) of its
# encoding run, from -benchmark.
ffmpeg_times() {
  local line
  line=$(ffmpeg -hide_banner -nostats -benchmark "$@" 2>&1 | grep 'bench: utime=' || true)
  [ -n "$line" ] || { echo "ffmpeg failed: $*" >&2; exit 1; }
  echo "$line" | sed -E 's/.*utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s.*/\3 \1 \2/' |
    awk '{ printf "%s %.6f", $1, $2 + $3 }'
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for size in "640 480 $AVI_FRAMES_SMALL" "1920 1080 $AVI_FRAMES_LARGE"; do
  read -r W H AVI_FRAMES <<<"$size"

  RAW="$WORK/frames_${W}x${H}.bgra"
  "$TOOL" raw "$W" "$H" "$MP4_FRAMES" "$RAW"
  ours="" peer="" ours_cpu="" peer_cpu=""
  for _ in $(seq "$RUNS"); do
    rm -f "$WORK/ours.mp4" "$WORK/peer.mp4"
    read -r wall cpu <<<"$("$TOOL" mp4 "$W" "$H" "$MP4_FRAMES" "$WORK/ours.mp4" "$BITS_PER_SECOND")"
    ours=$(smaller "$ours" "$wall")
    ours_cpu=$(smaller "$ours_cpu" "$cpu")
    read -r wall cpu <<<"$(ffmpeg_times -f rawvideo -pix_fmt bgra -s "${W}x${H}" -r 25 -i - -c:v libx264 \
      -preset "$PRESET" -b:v 5000k -y "$WORK/peer.mp4" <"$RAW")"
    peer=$(smaller "$peer" "$wall")
    peer_cpu=$(smaller "$peer_cpu" "$cpu")
  done
  echo "MP4 $W $H $MP4_FRAMES $ours $peer $(stat -c %s "$WORK/ours.mp4") $(stat -c %s "$WORK/peer.mp4")" \
    "$ours_cpu $peer_cpu" >>"$RESULTS"
  rm -f "$RAW" "$WORK/ours.mp4" "$WORK/peer.mp4"

  ours="" peer=""
  for _ in $(seq "$RUNS"); do
    rm -f "$WORK/ours.avi" "$WORK/dd.bin"
    ours=$(smaller "$ours" "$("$TOOL" avi "$W" "$H" "$AVI_FRAMES" "$WORK/ours.avi")")
    ours_size=$(stat -c %s "$WORK/ours.avi")
    rm -f "$WORK/ours.avi"
    start=$(now)
    dd if=/dev/zero of="$WORK/dd.bin" bs=$((W * H + 8)) count="$AVI_FRAMES" status=none
    peer=$(smaller "$peer" "$(elapsed "$start" "$(now)")")
    peer_size=$(stat -c %s "$WORK/dd.bin")
    rm -f "$WORK/dd.bin"
  done
  echo "AVI $W $H $AVI_FRAMES $ours $peer $ours_size $peer_size" >>"$RESULTS"
done

echo "x264 preset: $PRESET; MP4 at $BITS_PER_SECOND bit/s; best of $RUNS runs; $(nproc) cores;" \
  "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-4s %-10s %6s %10s %10s %6s %12s %12s %s\n' format size frames "ours fps" "peer fps" ratio "ours bytes" \
  "peer bytes" "(MP4: CPU s/frame ours, peer, ratio)"
while read -r format w h frames ours peer ours_size peer_size ours_cpu peer_cpu; do
  awk -v f="$format" -v s="${w}x${h}" -v n="$frames" -v o="$ours" -v p="$peer" -v os="$ours_size" -v ps="$peer_size" \
    -v oc="${ours_cpu:-}" -v pc="${peer_cpu:-}" 'BEGIN {
      line = sprintf("%-4s %-10s %6d %10.1f %10.1f %5.0f%% %12d %12d", f, s, n, n / o, n / p, 100 * p / o, os, ps)
      if (oc != "") line = line sprintf("  %.4f %.4f %.0f%%", oc / n, pc / n, 100 * pc / oc)
      print line (f == "MP4" ? "  (peer: ffmpeg)" : "  (peer: dd)")
    }'
done <"$RESULTS"
