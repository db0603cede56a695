#!/usr/bin/env bash
# Runs the settings-file fuzzer for longer than the test suite does.
#   scripts/fuzz_settings.sh [seconds] [extra libFuzzer options...]
# Builds the clang test tree when needed; new inputs go to build/fuzz-corpus,
# crashes to build/fuzz-artifacts.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=${QUARLIN_TEST_BUILD:-$here/build/test}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DQUARLIN_SANITIZE=address,undefined -DQUARLIN_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target fuzz_settings -j "$(nproc)"
corpus=$here/build/fuzz-corpus
artifacts=$here/build/fuzz-artifacts
mkdir -p "$corpus" "$artifacts"
jobs=()
# QUARLIN_FUZZ_JOBS=N runs N workers in parallel (logs: build/fuzz-N.log).
if [ -n "${QUARLIN_FUZZ_JOBS:-}" ]; then jobs=(-jobs="$QUARLIN_FUZZ_JOBS" -workers="$QUARLIN_FUZZ_JOBS"); fi
cd "$here/build"
exec "$build/tests/installer/fuzz/fuzz_settings" -max_total_time="$seconds" -timeout=5 \
  -rss_limit_mb=2048 -max_len=16384 "${jobs[@]}" \
  -artifact_prefix="$artifacts/" "$@" "$corpus" "$here/tests/installer/fuzz/corpus"
