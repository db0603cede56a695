#!/usr/bin/env bash
# Runs the library's fuzz targets (spline node, segment arrays, deform field,
# deformer, IK compute and whatever else registers in the group "library")
# for longer than the test suite does, which runs each one briefly and
# deterministically.
#   scripts/fuzz_library.sh [seconds per target, default 600] [extra libFuzzer options...]
#   QUARLIN_FUZZ_JOBS=4 QUARLIN_FUZZ_PARALLEL=1 scripts/fuzz_library.sh 3600
# Builds the clang test tree when needed. See scripts/fuzz_common.sh for the
# folders it writes and the other settings (QUARLIN_FUZZ_TARGETS picks
# targets, QUARLIN_FUZZ_DUMP=1 prints a replayed input).
set -euo pipefail
source "$(dirname "$0")/fuzz_common.sh"
seconds=${1:-600}
shift || true
fuzz_main library "$seconds" "$@"
