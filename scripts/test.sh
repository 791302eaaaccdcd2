#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   --sanitize  the same suite built with AddressSanitizer and
#               UndefinedBehaviorSanitizer in its own folder (build-asan/, or
#               $TAVRIN_SANITIZE_BUILD_DIR); the first report fails the run.
#   --tsan      the tests of the code that runs threads (the frame pipeline,
#               the exports and the light-curve measurement through it, the
#               SER and FITS readers on several threads, the tool's export and
#               photometry) built with ThreadSanitizer in build-tsan/ (or
#               $TAVRIN_TSAN_BUILD_DIR);
#               any data race report fails the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

SANITIZE=0
TSAN=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) SANITIZE=1 ;;
    --tsan) TSAN=1 ;;
    *)
      echo "usage: scripts/test.sh [--sanitize | --tsan]" >&2
      exit 2
      ;;
  esac
done

if [ "$TSAN" -eq 1 ]; then
  BUILD_DIR="${TAVRIN_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
  "$ROOT/scripts/install-deps.sh"
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_TSAN=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >&2
  fi
  # Only what the threaded tests need: the desktop program is single-threaded.
  cmake --build "$BUILD_DIR" --target tavrinfile_tests tavrin_cli_tests >&2
  # The tool run by the CLI tests inherits these settings: a report ends it
  # with status 66, which fails the test that ran it.
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
  "$BUILD_DIR/file-library/tavrinfile_tests" --gtest_filter='FramePipeline*:AdvExportStrategy*:*Export*:SerReader*:FitsReader*:RecordingOpener*'
  "$BUILD_DIR/cli/tavrin_cli_tests" --gtest_filter='ExportCommand*:PhotometryCommand*'
  exit 0
fi

if [ "$SANITIZE" -eq 1 ]; then
  export TAVRIN_BUILD_DIR="${TAVRIN_SANITIZE_BUILD_DIR:-$ROOT/build-asan}"
  # build.sh passes its arguments to cmake only when it configures a new
  # folder; a folder configured without the sanitizers is switched here.
  if [ -f "$TAVRIN_BUILD_DIR/CMakeCache.txt" ] &&
     ! grep -q '^TAVRIN_SANITIZE:BOOL=ON$' "$TAVRIN_BUILD_DIR/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$TAVRIN_BUILD_DIR" -DTAVRIN_SANITIZE=ON >&2
  fi
  # The benchmarks are no tests: a sanitized copy of them would only cost
  # build time.
  "$ROOT/scripts/build.sh" -DTAVRIN_SANITIZE=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  # Tests also run the tavrin tool: it inherits these settings.
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  BUILD_DIR="$TAVRIN_BUILD_DIR"
else
  BUILD_DIR="${TAVRIN_BUILD_DIR:-$ROOT/build}"
  # A folder this script configures treats warnings as errors, so that no
  # warning lands (a folder configured before keeps its settings).
  "$ROOT/scripts/build.sh" -DTAVRIN_WERROR=ON
fi

cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)"
