#!/usr/bin/env bash
# Set up, build and run every test.
#
#   bash scripts/test.sh        what CI runs: one clang tree (build-check) with AddressSanitizer +
#                               UndefinedBehaviorSanitizer that holds every target (the program,
#                               the tests, the benchmarks, the soak run, the fuzzers); the whole
#                               suite and each fuzz target's corpus run there.
#   bash scripts/test.sh quick  the edit-test loop: the plain tree (build/) built incrementally,
#                               and every test not labelled `slow`.
#
# A failing build stops at once; failing tests are collected and the script fails at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
mode=${1:-all}
bash scripts/setup.sh

# Most tests wait on real-time audio or timers rather than compute, so more run at once than
# there are cores; those that measure time hold the `timing` lock and never overlap each other.
parallel=$((jobs + 1))

if [ "$mode" = quick ]; then
  bash scripts/build.sh build
  cd build && exec ctest --output-on-failure -j"$parallel" -LE slow
fi
[ "$mode" = all ] || { echo "usage: $0 [quick]" >&2; exit 2; }

CC=clang CXX=clang++ bash scripts/build.sh build-check -DTW_SANITIZE=ON -DTW_FUZZ=ON -DTW_BENCH=ON
cmake --build build-check -j"$jobs" --target tw_soak

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
echo "== whole suite and fuzz corpora under AddressSanitizer + UndefinedBehaviorSanitizer"
cd build-check
if ! ctest --output-on-failure -j"$parallel"; then
  echo "FAILED: suite (build-check)"
  exit 1
fi
