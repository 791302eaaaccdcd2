#!/usr/bin/env bash
# Export throughput of `tavrin export` for SER, FITS and ADV against their
# peers, measured in one run on the same uncompressed recordings
# (bench/recording/make_recording) of 640 x 480 and 1920 x 1080 pixels:
#
#   SER:  the export against dd writing the same frame bytes from /dev/zero
#         (and, for reference, dd copying as many bytes of the recording).
#   FITS: the export (one file per frame) against cfitsio writing the same
#         frames as one file per frame with BZERO 32768 (bench/peers/
#         cfitsio_series.c, which reads the frames from a SER file as the
#         export reads them from the recording).
#   ADV:  an uncompressed ADV export of every frame against cp of the file.
#
#   bench/export_peers.sh [BUILD_DIR] [FRAMES_640x480] [FRAMES_1920x1080] [FORMATS]
#
# FORMATS is a list such as "ser fits adv" (the default); each format has
# its own measure_<format> function below. Frames per second by wall-clock
# time, best of five runs per side, the two sides alternating (writing to
# the page cache varies a lot from run to run on a virtual machine); the
# page cache holds the source, and written data is synced (untimed) before
# every run so that no run pays for an earlier one's write-back.
#
# "cmd" figures time the whole `tavrin export` command; "export" figures
# leave out the tool's start-up (loading its shared libraries, FFmpeg's
# among them), measured as the best time of `tavrin --help`.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
FRAMES_SMALL="${2:-2000}"
FRAMES_LARGE="${3:-300}"
FORMATS="${4:-ser fits adv}"
RUNS=5
WORK="$(mktemp -d /tmp/tavrin-export-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

command -v dd >/dev/null || { echo "dd is not installed" >&2; exit 1; }
cmake --build "$BUILD" --target tavrin make_recording >/dev/null 2>&1 || { echo "build failed" >&2; exit 1; }
TAVRIN="$BUILD/cli/tavrin"
PEER_FITS="$WORK/cfitsio_series"
if [[ " $FORMATS " == *" fits "* ]]; then
  cc -O2 -o "$PEER_FITS" "$ROOT/bench/peers/cfitsio_series.c" -lcfitsio ||
    { echo "cannot build the cfitsio peer (libcfitsio-dev)" >&2; exit 1; }
fi

# Wall-clock seconds of "$@", after the page cache's dirty data is written.
timed() {
  sync
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }'
}
. "$(dirname "${BASH_SOURCE[0]}")/best_of.sh"

# Each measure_<format> W H FRAMES SOURCE appends "FORMAT W H FRAMES OURS PEER PEER_NAME" to RESULTS.

measure_ser() {
  local w=$1 h=$2 frames=$3 source=$4
  ours_ser() { rm -f "$WORK/out.ser"; "$TAVRIN" export "$source" --format ser -o "$WORK/out.ser"; }
  peer_ser() { rm -f "$WORK/dd.bin"; dd if=/dev/zero of="$WORK/dd.bin" bs=$((w * h * 2)) count="$frames" status=none; }
  # Not a target, for reference: dd copying as many bytes of the recording,
  # so that it reads them as the export does.
  copy_ser() { rm -f "$WORK/dd.bin"; dd if="$source" of="$WORK/dd.bin" bs=$((w * h * 2)) count="$frames" status=none; }
  read -r ours peer copy <<<"$(best_of ours_ser peer_ser copy_ser)"
  echo "SER $w $h $frames $ours $peer dd" >>"$RESULTS"
  echo "SER $w $h $frames $ours $copy dd-copy" >>"$RESULTS"
  rm -f "$WORK/out.ser" "$WORK/dd.bin"
}

measure_fits() {
  local w=$1 h=$2 frames=$3 source=$4
  # The peer writes the very frames the export writes, read from a SER copy.
  "$TAVRIN" export "$source" --format ser -o "$WORK/frames.ser" >/dev/null
  ours_fits() { rm -rf "$WORK/ours"; mkdir "$WORK/ours"; "$TAVRIN" export "$source" --format fits -o "$WORK/ours/f-[FRAMENR].fit"; }
  peer_fits() { rm -rf "$WORK/peer"; mkdir "$WORK/peer"; "$PEER_FITS" "$WORK/frames.ser" 178 "$w" "$h" "$frames" "$WORK/peer/f"; }
  read -r ours peer <<<"$(best_of ours_fits peer_fits)"
  # Same data in both series (the headers differ in their cards).
  cmp -s <(tail -c +2881 "$WORK/ours/f-00002.fit") <(tail -c +2881 "$WORK/peer/f-00002.fit") ||
    { echo "FITS data of the export and of cfitsio differ" >&2; exit 1; }
  echo "FITS $w $h $frames $ours $peer cfitsio" >>"$RESULTS"
  rm -rf "$WORK/ours" "$WORK/peer" "$WORK/frames.ser"
}

measure_adv() {
  local w=$1 h=$2 frames=$3 source=$4
  ours_adv() { rm -f "$WORK/out.adv"; "$TAVRIN" export "$source" --format adv -o "$WORK/out.adv"; }
  peer_adv() { rm -f "$WORK/cp.adv"; cp "$source" "$WORK/cp.adv"; }
  read -r ours peer <<<"$(best_of ours_adv peer_adv)"
  echo "ADV $w $h $frames $ours $peer cp" >>"$RESULTS"
  rm -f "$WORK/out.adv" "$WORK/cp.adv"
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for size in "640 480 $FRAMES_SMALL" "1920 1080 $FRAMES_LARGE"; do
  read -r W H FRAMES <<<"$size"
  SOURCE="$WORK/source_${W}x${H}.adv"
  "$BUILD/bench/make_recording" "$SOURCE" "$FRAMES" --width "$W" --height "$H"
  cat "$SOURCE" >/dev/null  # into the page cache
  for format in $FORMATS; do "measure_$format" "$W" "$H" "$FRAMES" "$SOURCE"; done
  rm -f "$SOURCE"
done

startup=""
for _ in $(seq "$RUNS"); do startup=$(smaller "$startup" "$(timed "$TAVRIN" --help)"); done

printf 'tavrin start-up: %.0f ms\n' "$(awk -v s="$startup" 'BEGIN { print s * 1000 }')"
printf '%-5s %-10s %6s %10s %10s %10s %-8s %10s %10s\n' format size frames "cmd fps" "export fps" "peer fps" peer \
  "cmd/peer" "exp/peer"
while read -r format w h frames ours peer name; do
  awk -v f="$format" -v s="${w}x${h}" -v n="$frames" -v o="$ours" -v p="$peer" -v name="$name" -v u="$startup" \
    'BEGIN { printf "%-5s %-10s %6d %10.1f %10.1f %10.1f %-8s %10.2f %10.2f\n", f, s, n, n / o, n / (o - u), n / p,
             name, p / o, p / (o - u) }'
done <"$RESULTS"
