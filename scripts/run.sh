#!/usr/bin/env bash
# Builds the program and opens FILE.adv, or the bundled demo recording when no
# file is given (the demo is made on first use).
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
exec "$BUILD_DIR/cli/tavrin" info "$FILE"
