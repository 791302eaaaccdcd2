#!/usr/bin/env bash
# SER to ADV Lagarith16 as a lossless archive: the size of the archive
# against the SER it came from, and the time `tavrin export --format adv
# --compress` takes against FFmpeg's lossless FFV1 on the very same frames:
#
#   ffmpeg -f rawvideo -pix_fmt gray16le -s WxH -i frames.raw -c:v ffv1 -y out.mkv
#
#   bench/ser_archive_peers.sh [BUILD_DIR] [SER]
#
# Without a SER the demo recording (`tavrin demo`) is exported to SER first.
# Seconds by wall-clock time, best of RUNS runs per side (RUNS=3 unless
# set), the sides taking turns; FFmpeg with its default threads, the export
# with its read-ahead (one thread per core). Both read from the page cache.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SER="${2:-}"
RUNS="${RUNS:-3}"
WORK="$(mktemp -d /tmp/tavrin-ser-archive.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
cmake --build "$BUILD" --target tavrin >/dev/null 2>&1 || { echo "build failed" >&2; exit 1; }
TAVRIN="$BUILD/cli/tavrin"

if [ -z "$SER" ]; then
  "$TAVRIN" demo "$WORK/demo.adv" >/dev/null
  SER="$WORK/demo.ser"
  "$TAVRIN" export "$WORK/demo.adv" --format ser -o "$SER" >/dev/null 2>&1
fi
INFO="$("$TAVRIN" info "$SER")"
field() { python3 -c "import json, sys; d = json.load(sys.stdin); print($1)" <<<"$INFO"; }
W=$(field "d['width']")
H=$(field "d['height']")
FRAMES=$(field "d['main']['frame_count']")
BIG_ENDIAN=$(field "[v for k, v in d['ser'] if k == 'LittleEndian'][0]")
PIX_FMT=gray16le
[ "$BIG_ENDIAN" = "1" ] && PIX_FMT=gray16be
# 16-bit frames only: the raw input FFmpeg is given must be the SER's own bytes.
[ "$(field "d['bits_per_pixel']")" -gt 8 ] || { echo "$SER has 8-bit frames" >&2; exit 1; }
head -c $((178 + W * H * 2 * FRAMES)) "$SER" | tail -c +179 >"$WORK/frames.raw"
cat "$SER" "$WORK/frames.raw" >/dev/null

timed() {
  local start end
  start=$(date +%s.%N)
  bash -c "$1" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }'
}
. "$(dirname "${BASH_SOURCE[0]}")/best_of.sh"

EXPORT="'$TAVRIN' export '$SER' --format adv --compress -o '$WORK/archive.adv'"
FFV1="ffmpeg -v error -f rawvideo -pix_fmt $PIX_FMT -s ${W}x${H} -i '$WORK/frames.raw' -c:v ffv1 -y '$WORK/archive.mkv'"
read -r T_EXPORT T_FFV1 <<<"$(best_of "$EXPORT" "$FFV1")"
# The ratio as the export itself prints it.
RATIO=$(bash -c "$EXPORT" 2>&1 >/dev/null | grep ' % of ' || true)
SER_BYTES=$(stat -c %s "$SER")
ADV_BYTES=$(stat -c %s "$WORK/archive.adv")
MKV_BYTES=$(stat -c %s "$WORK/archive.mkv")
echo "frames: $FRAMES of ${W} x ${H}, $PIX_FMT; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "SER:             $SER_BYTES bytes"
echo "ADV Lagarith16:  $ADV_BYTES bytes ($(awk -v a="$ADV_BYTES" -v s="$SER_BYTES" 'BEGIN { printf "%.1f", 100 * a / s }') %), ${T_EXPORT} s"
echo "FFV1 (mkv):      $MKV_BYTES bytes ($(awk -v a="$MKV_BYTES" -v s="$SER_BYTES" 'BEGIN { printf "%.1f", 100 * a / s }') %), ${T_FFV1} s"
echo "tavrin says:     ${RATIO#tavrin: }"
