#!/usr/bin/env bash
# Builds the test tree (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# libFuzzer targets) and runs every test under a virtual X display; the
# concurrency tests also run under ThreadSanitizer (QUARLIN_SKIP_TSAN=1 skips that).
# Before the tests, the library is built once more against the stand-in laid
# out as a host devkit (scripts/check_sdk_build.sh), and the library alone in a
# GCC Debug tree, the way a developer configures by default, has its exports
# checked there too.
# QUARLIN_JOBS=N caps the build and test parallelism (default: every core).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

build=${QUARLIN_TEST_BUILD:-$here/build/test}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DQUARLIN_SANITIZE=address,undefined -DQUARLIN_FUZZ=ON -DQUARLIN_BENCH=ON >/dev/null
cmake --build "$build" -j "${QUARLIN_JOBS:-$(nproc)}"

# The library built once more against the stand-in laid out as a devkit.
bash "$here/scripts/check_sdk_build.sh" "$build"

# The library alone with GCC in Debug (nothing inlined): the same exports.
gcc_build=$build/gcc_debug
mkdir -p "$gcc_build"
CC=gcc CXX=g++ cmake -S "$here" -B "$gcc_build" -DCMAKE_BUILD_TYPE=Debug \
  -DQUARLIN_TESTS=OFF -DQUARLIN_BENCH=OFF >"$gcc_build/configure.log"
cmake --build "$gcc_build" -j "${QUARLIN_JOBS:-$(nproc)}" --target quarlin2019 >"$gcc_build/build.log" \
  || { tail -n 40 "$gcc_build/build.log"; echo "the library does not build with GCC in Debug"; exit 1; }
bash "$here/scripts/check_exports.sh" "$gcc_build/libquarlin2019.so" "$here" \
  || { echo "exports of the GCC Debug build"; exit 1; }

# The concurrency tests under ThreadSanitizer first, so the summary that ends
# this script is the whole suite's.
if [ -z "${QUARLIN_SKIP_TSAN:-}" ]; then
  bash "$here/scripts/tsan.sh"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "${QUARLIN_JOBS:-$(nproc)}" "$@"
