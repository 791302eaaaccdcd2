#!/usr/bin/env bash
# Export throughput of `tavrin export` from a Lagarith16 recording to SER,
# reading ahead on one thread per core against reading on the writing
# thread (--threads 1, the way every frame was read before), and against
# FFmpeg decoding the very same frames stored as ffvhuff (its lossless
# Huffman codec, with FFmpeg's default threads):
#
#   ffmpeg -i same-frames-ffvhuff.mkv -f rawvideo -y /dev/null
#
#   bench/lagarith_export_peers.sh [BUILD_DIR] [FRAMES_640x480] [FRAMES_1920x1080]
#
# The recordings are star-field-like noise frames (bench/recording/
# make_recording) compressed by `tavrin export --format adv --compress`; the
# ffvhuff file holds the frames that the SER export writes, so both sides
# decode the same pixels. Both write to /dev/null, so the figures are
# reading and decoding (plus the export's SER framing). Frames per second
# by wall-clock time, best of RUNS runs per side (RUNS=5 unless set), the
# sides taking turns. Reading ahead can only gain where cores are idle: the
# load averages before and after are printed, run it on a quiet machine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
FRAMES_SMALL="${2:-600}"
FRAMES_LARGE="${3:-100}"
RUNS="${RUNS:-5}"
WORK="$(mktemp -d /tmp/tavrin-lagarith-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
cmake --build "$BUILD" --target tavrin make_recording >/dev/null 2>&1 || { echo "build failed" >&2; exit 1; }
TAVRIN="$BUILD/cli/tavrin"

timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }'
}
. "$(dirname "${BASH_SOURCE[0]}")/best_of.sh"

LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
RESULTS="$WORK/results.txt"
: >"$RESULTS"
for size in "640 480 $FRAMES_SMALL" "1920 1080 $FRAMES_LARGE"; do
  read -r W H FRAMES <<<"$size"
  RAW_ADV="$WORK/raw.adv"
  SOURCE="$WORK/lagarith_${W}x${H}.adv"
  MKV="$WORK/same-frames-ffvhuff.mkv"
  "$BUILD/bench/make_recording" "$RAW_ADV" "$FRAMES" --width "$W" --height "$H" >/dev/null
  "$TAVRIN" export "$RAW_ADV" --format adv --compress -o "$SOURCE" >/dev/null
  rm -f "$RAW_ADV"
  # The frames as the export writes them, into ffvhuff.
  "$TAVRIN" export "$SOURCE" --format ser -o "$WORK/frames.ser" >/dev/null
  # head reads the file itself: a head closing a pipe behind the frames
  # would leave its writer to SIGPIPE, which ends this script.
  head -c $((178 + W * H * 2 * FRAMES)) "$WORK/frames.ser" | tail -c +179 |
    ffmpeg -v error -f rawvideo -pix_fmt gray16le -s "${W}x${H}" -i - -c:v ffvhuff -y "$MKV"
  rm -f "$WORK/frames.ser"
  cat "$SOURCE" "$MKV" >/dev/null  # into the page cache

  direct() { "$TAVRIN" export "$SOURCE" --format ser -o /dev/null --threads 1; }
  ahead() { "$TAVRIN" export "$SOURCE" --format ser -o /dev/null; }
  peer() { ffmpeg -v error -i "$MKV" -f rawvideo -y /dev/null; }
  read -r t_direct t_ahead t_peer <<<"$(best_of direct ahead peer)"
  echo "$W $H $FRAMES $t_direct $t_ahead $t_peer" >>"$RESULTS"
  rm -f "$SOURCE" "$MKV"
done

echo "cores: $(nproc)   load average before: $LOAD_BEFORE   after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %6s %12s %12s %12s %10s %10s\n' size frames "direct fps" "ahead fps" "ffmpeg fps" ahead/dir ahead/ffm
while read -r w h frames direct ahead peer; do
  awk -v s="${w}x${h}" -v n="$frames" -v d="$direct" -v a="$ahead" -v p="$peer" \
    'BEGIN { printf "%-10s %6d %12.1f %12.1f %12.1f %9.2fx %9.2fx\n", s, n, n / d, n / a, n / p, d / a, p / a }'
done <"$RESULTS"
