#!/usr/bin/env bash
# Builds everything and opens FILE.adv in Tavrin Video Tools, or the demo
# recording when no file is given (the demo is made on first use). Without a
# display it says so and prints the recording's description with
# `tavrin info` instead.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TAVRIN_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/build.sh"

FILE="${1:-}"
if [ -z "$FILE" ]; then
  FILE="$BUILD_DIR/demo/demo.adv"
  if [ ! -f "$FILE" ]; then
    mkdir -p "$(dirname "$FILE")"
    "$BUILD_DIR/cli/tavrin" demo "$FILE" >/dev/null
  fi
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$BUILD_DIR/application/tavrin-video-tools" "$FILE"
fi
echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the program cannot open a window;" \
  "describing $FILE with 'tavrin info' instead." >&2
exec "$BUILD_DIR/cli/tavrin" info "$FILE"
