#!/usr/bin/env bash
# Builds a ThreadSanitizer tree and runs the tests labelled "concurrency"
# (parallel loops, cache builds, many readers of one spline). Pass -a to run
# every test under ThreadSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

build=$here/build/tsan
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DQUARLIN_SANITIZE=thread -DQUARLIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "${QUARLIN_JOBS:-$(nproc)}"

export TSAN_OPTIONS="suppressions=$here/scripts/tsan.supp halt_on_error=1 ${TSAN_OPTIONS:-}"
cd "$build"
if [ "${1:-}" = "-a" ]; then
  xvfb-run -a ctest --output-on-failure -j "${QUARLIN_JOBS:-$(nproc)}"
else
  ctest --output-on-failure -j "${QUARLIN_JOBS:-$(nproc)}" -L concurrency
fi
