#!/usr/bin/env bash
# Compares the Lagarith16 codec with FFmpeg's lossless ffvhuff and FFV1 on the
# same synthetic 16-bit star-field frames (bench/StarFieldFrame), all single
# threaded, in one run.
#   bench/codec_peers.sh [BUILD_DIR] [FRAMES_640x480] [FRAMES_2048x2048]
#
# Speeds are pixels per CPU second, so that other work on the machine skews
# them as little as possible. Two figures per peer:
#   codec    user CPU time of the FFmpeg run minus that of the same run without
#            the codec (raw frames to the null muxer when encoding, a stream
#            copy when decoding): the codec alone, comparable with our figures,
#            which Google Benchmark takes around EncodeFrame / DecodeFrame.
#   process  user + system CPU time of the whole FFmpeg run (file I/O, page
#            faults of its per-frame buffers and muxing included).
# FFmpeg figures are the best of three runs, ours the best of ten. "in pairs"
# is our decoder on two frames at a time, as the read-ahead workers run it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SMALL_FRAMES="${2:-200}"
LARGE_FRAMES="${3:-30}"
WORK="$(mktemp -d /tmp/tavrin-codec-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
cmake --build "$BUILD" --target tavrin_bench starfield_dump >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log" >&2; exit 1; }

# "user system" CPU seconds of the best (least user time) of three runs of
# ffmpeg "$@".
ffmpeg_cpu() {
  local best=""
  for _ in 1 2 3; do
    local line
    line=$(ffmpeg -hide_banner -nostats -benchmark "$@" 2>&1 | grep 'bench: utime=' || true)
    [ -n "$line" ] || { echo "ffmpeg failed: $*" >&2; exit 1; }
    local times
    times=$(echo "$line" | sed -E 's/.*utime=([0-9.]+)s stime=([0-9.]+)s.*/\1 \2/')
    if [ -z "$best" ] || awk -v a="${times%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$times
    fi
  done
  echo "$best"
}

RESULTS="$WORK/results.txt"
: >"$RESULTS"
for description in "640 480 $SMALL_FRAMES" "2048 2048 $LARGE_FRAMES"; do
  read -r W H FRAMES <<<"$description"
  RAW="$WORK/frames_${W}x${H}.raw"
  "$BUILD/bench/starfield_dump" "$W" "$H" "$FRAMES" "$RAW"
  INPUT=(-threads 1 -f rawvideo -pix_fmt gray16le -s "${W}x${H}" -i "$RAW")
  ENCODE_BASE=$(ffmpeg_cpu "${INPUT[@]}" -f null -)
  for codec in ffvhuff ffv1; do
    OUT="$WORK/${codec}_${W}x${H}.nut"
    ENCODE=$(ffmpeg_cpu "${INPUT[@]}" -c:v "$codec" -threads 1 -y "$OUT")
    DECODE=$(ffmpeg_cpu -threads 1 -i "$OUT" -f null -)
    DECODE_BASE=$(ffmpeg_cpu -threads 1 -i "$OUT" -c copy -f null -)
    echo "$codec $W $H $FRAMES $ENCODE $ENCODE_BASE $DECODE $DECODE_BASE $(stat -c %s "$OUT")" >>"$RESULTS"
  done
  rm -f "$RAW"
done

"$BUILD/bench/tavrin_bench" --benchmark_filter='BM_Lag1' --benchmark_repetitions=10 \
  --benchmark_format=json >"$WORK/ours.json" 2>/dev/null

cat >"$WORK/table.py" <<'PYTHON'
import json, sys

def rate(pixels, seconds):
    return pixels / seconds / 1e6 if seconds > 0 else float("nan")

peers = {}
for line in open(sys.argv[1]):
    (codec, w, h, frames, enc_user, enc_sys, encb_user, _encb_sys,
     dec_user, dec_sys, decb_user, _decb_sys, size) = line.split()
    w, h, frames = int(w), int(h), int(frames)
    px = w * h * frames
    f = float
    peers[(codec, w, h)] = {
        "enc": rate(px, f(enc_user) - f(encb_user)), "enc_process": rate(px, f(enc_user) + f(enc_sys)),
        "dec": rate(px, f(dec_user) - f(decb_user)), "dec_process": rate(px, f(dec_user) + f(dec_sys)),
        "size": int(size) / frames,
    }

ours = {}
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    kind, w, h = b["run_name"].split("/")  # BM_Lag1Encode/w:640/h:480
    key = (int(w.split(":")[1]), int(h.split(":")[1]))
    entry = ours.setdefault(key, {"enc": 0.0, "dec": 0.0, "pair": 0.0})
    direction = "enc" if "Encode" in kind else "pair" if "DecodePair" in kind else "dec"
    entry[direction] = max(entry[direction], b["px"] / 1e6)
    entry["size"] = b["payload"]

print()
print("Single-threaded, Mpx per CPU second: codec alone (whole FFmpeg process in brackets);")
print("sizes in bytes per frame, raw = 2 bytes per pixel.")
print()
header = f"{'frame':<10} {'codec':<12} {'encode':>17} {'decode':>17} {'bytes/frame':>12} {'raw/size':>9}"
print(header)
print("-" * len(header))
for (w, h), o in sorted(ours.items()):
    frame = f"{w}x{h}"
    raw = 2 * w * h
    print(f"{frame:<10} {'Lagarith16':<12} {o['enc']:8.1f} {'':8} {o['dec']:8.1f} {'':8}"
          f" {o['size']:12.0f} {raw / o['size']:9.3f}")
    print(f"{frame:<10} {'  in pairs':<12} {'':17} {o['pair']:8.1f}")
    for codec in ("ffvhuff", "ffv1"):
        p = peers.get((codec, w, h))
        if p:
            print(f"{frame:<10} {codec:<12} {p['enc']:8.1f} ({p['enc_process']:6.1f}) {p['dec']:8.1f}"
                  f" ({p['dec_process']:6.1f}) {p['size']:12.0f} {raw / p['size']:9.3f}")
    for codec in ("ffvhuff", "ffv1"):
        p = peers.get((codec, w, h))
        if p:
            print(f"{'':<10} {'ours/' + codec:<12} {o['enc'] / p['enc']:7.2f}x ({o['enc'] / p['enc_process']:5.2f}x)"
                  f" {o['dec'] / p['dec']:7.2f}x ({o['dec'] / p['dec_process']:5.2f}x)"
                  f" {o['size'] / p['size']:11.2f}x   pairs {o['pair'] / p['dec']:5.2f}x")
    print()
PYTHON
python3 "$WORK/table.py" "$RESULTS" "$WORK/ours.json"
