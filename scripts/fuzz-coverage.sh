#!/usr/bin/env bash
# Line coverage of the file units by the fuzz corpora: builds the harnesses
# with clang's source-based coverage into build-fuzzcov/, replays each
# fuzzer's corpus (build-fuzz/fuzz-corpus/, grown by scripts/fuzz.sh) and its
# seeds once, and prints llvm-cov's report for file-library/src. With
# --show, also the lines no input reached.
#
#   scripts/fuzz-coverage.sh [--show]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SHOW=0
if [ "${1:-}" = "--show" ]; then SHOW=1; shift; fi
if [ $# -gt 0 ]; then
  echo "usage: scripts/fuzz-coverage.sh [--show]" >&2
  exit 2
fi
BUILD_DIR="$ROOT/build-fuzzcov"
CORPORA="$ROOT/build-fuzz/fuzz-corpus"

"$ROOT/scripts/install-deps.sh"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTAVRIN_FUZZ=ON -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >&2
fi
cmake --build "$BUILD_DIR" --target fuzzers >&2

SEEDS="$BUILD_DIR/fuzz-seeds"
PROFILES="$BUILD_DIR/profiles"
rm -rf "$SEEDS" "$PROFILES"
mkdir -p "$PROFILES"
# The seed writer is instrumented too; its profile is not wanted.
LLVM_PROFILE_FILE=/dev/null "$BUILD_DIR/fuzz/make_fuzz_seeds" "$SEEDS"

# One line a harness: name, seed corpus, dictionary.
mapfile -t FUZZERS < <(grep -v '^#' "$ROOT/fuzz/fuzzers.txt")
OBJECTS=()
for entry in "${FUZZERS[@]}"; do
  read -r name seeds _ <<<"$entry"
  inputs=("$SEEDS/$seeds")
  [ -d "$CORPORA/$name" ] && inputs+=("$CORPORA/$name")
  echo "replaying ${inputs[*]} through $name" >&2
  LLVM_PROFILE_FILE="$PROFILES/$name.profraw" "$BUILD_DIR/fuzz/$name" -runs=0 "${inputs[@]}" >/dev/null 2>&1
  OBJECTS+=(-object "$BUILD_DIR/fuzz/$name")
done

llvm-profdata merge -o "$PROFILES/all.profdata" "$PROFILES"/*.profraw
# The first -object names the binary itself.
llvm-cov report "${OBJECTS[@]:1}" -instr-profile="$PROFILES/all.profdata" "$ROOT/file-library/src"
if [ "$SHOW" -eq 1 ]; then
  llvm-cov show "${OBJECTS[@]:1}" -instr-profile="$PROFILES/all.profdata" "$ROOT/file-library/src" |
    grep -E '^/|^ +[0-9]+\| +0\|'
fi
