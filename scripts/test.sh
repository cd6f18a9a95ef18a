#!/usr/bin/env bash
# Set up, build and run every test: the suite itself, the same suite under AddressSanitizer +
# UndefinedBehaviorSanitizer (build-asan), and each fuzz target over its corpus (build-fuzz).
# A failing build stops at once; failing tests are collected and the script fails at the end,
# after the plain suite has printed its summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
bash scripts/setup.sh

bash scripts/build.sh build
bash scripts/build.sh build-asan -DTW_SANITIZE=ON -DTW_BENCH=OFF
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTW_FUZZ=ON -DTW_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers

failed=()

echo "== fuzz targets over their corpora"
(cd build-fuzz && ctest --output-on-failure -R '_fuzz_corpus$') || failed+=("fuzz corpora (build-fuzz)")

echo "== whole suite under AddressSanitizer + UndefinedBehaviorSanitizer"
(
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
  cd build-asan && ctest --output-on-failure -j"$jobs"
) || failed+=("sanitizer suite (build-asan)")

echo "== whole suite"
(cd build && ctest --output-on-failure -j"$jobs") || failed+=("suite (build)")

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
