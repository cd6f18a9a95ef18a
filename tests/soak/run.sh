#!/usr/bin/env bash
# Builds and runs the soak: 10 minutes of playing with a scripted user, memory every 10 s.
# Usage: tests/soak/run.sh [BUILD_DIR=build] [SECONDS=600] [SEED=1]; exits non-zero on failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -f "$build/build.ninja" ] || bash scripts/build.sh "$build"
cmake --build "$build" --target tw_soak
exec "$build/tests/soak/tw_soak" "${2:-600}" "${3:-1}"
