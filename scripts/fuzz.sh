#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ (or $TAVRIN_FUZZ_BUILD_DIR) and
# runs every fuzzer for SECONDS (default 60) on its seed corpus, several at a
# time on a machine with several cores ($TAVRIN_FUZZ_JOBS to choose).
#
#   scripts/fuzz.sh [SECONDS]
#
# The corpora grow in build-fuzz/fuzz-corpus/ from run to run. A fuzzer that
# finds a crash, a leak, a hang, an oversized allocation or a broken property
# fails the run; the input is kept in build-fuzz/fuzz-artifacts/ and can be
# replayed by passing it to the fuzzer binary (build-fuzz/fuzz/NAME FILE).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

SECONDS_PER_FUZZER="${1:-60}"
if ! [[ "$SECONDS_PER_FUZZER" =~ ^[1-9][0-9]*$ ]] || [ $# -gt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
BUILD_DIR="${TAVRIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
JOBS="${TAVRIN_FUZZ_JOBS:-$(nproc)}"

"$ROOT/scripts/install-deps.sh"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTAVRIN_FUZZ=ON >&2
fi
cmake --build "$BUILD_DIR" --target fuzzers >&2

SEEDS="$BUILD_DIR/fuzz-seeds"
rm -rf "$SEEDS"
"$BUILD_DIR/fuzz/make_fuzz_seeds" "$SEEDS"
LOGS="$BUILD_DIR/fuzz-logs"
ARTIFACTS="$BUILD_DIR/fuzz-artifacts"
mkdir -p "$LOGS" "$ARTIFACTS"

# One line a harness: name, seed corpus, dictionary.
mapfile -t FUZZERS < <(grep -v '^#' "$ROOT/fuzz/fuzzers.txt")

# No single allocation of a harness needs more than 64 MiB (images above 4
# Mpixels are not decoded there): a larger one comes from a size or count
# taken from the input unchecked.
run_fuzzer() {
  local name="$1" seeds="$2" dict="$3"
  local corpus="$BUILD_DIR/fuzz-corpus/$name"
  mkdir -p "$corpus"
  "$BUILD_DIR/fuzz/$name" "$corpus" "$SEEDS/$seeds" \
    -dict="$ROOT/fuzz/$dict" -max_total_time="$SECONDS_PER_FUZZER" -max_len=16384 \
    -timeout=20 -malloc_limit_mb=64 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACTS/$name-" >"$LOGS/$name.log" 2>&1
}

# Executions, coverage and corpus size from the fuzzer's last report.
summarize() {
  local name="$1" status="$2"
  local runs cov
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOGS/$name.log" | tail -n 1)"
  # A harness that fails on its seeds has no report yet: grep then finds
  # nothing, which must not end the script before it says what failed.
  cov="$(grep -E '^#[0-9]+.*cov: ' "$LOGS/$name.log" | tail -n 1 | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/' || true)"
  if [ "$status" -eq 0 ]; then
    printf '%-24s ok      %10s runs  %s\n' "$name" "${runs:-?}" "$cov"
  else
    printf '%-24s FAILED  (log: %s)\n' "$name" "$LOGS/$name.log"
    grep -E 'ERROR|SUMMARY|property violated|Test unit written' "$LOGS/$name.log" | head -n 20 | sed 's/^/    /'
  fi
}

declare -A PIDS=()
failed=0
wait_for_one() {
  local pid="" status=0 name
  wait -n -p pid || status=$?
  for name in "${!PIDS[@]}"; do
    if [ "${PIDS[$name]}" = "$pid" ]; then
      unset "PIDS[$name]"
      summarize "$name" "$status"
      [ "$status" -eq 0 ] || failed=1
    fi
  done
}

echo "Fuzzing ${#FUZZERS[@]} harnesses for ${SECONDS_PER_FUZZER} s each, $JOBS at a time" >&2
for entry in "${FUZZERS[@]}"; do
  read -r name seeds dict <<<"$entry"
  while [ "${#PIDS[@]}" -ge "$JOBS" ]; do wait_for_one; done
  run_fuzzer "$name" "$seeds" "$dict" &
  PIDS[$name]=$!
done
while [ "${#PIDS[@]}" -gt 0 ]; do wait_for_one; done
exit "$failed"
