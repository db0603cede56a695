#!/usr/bin/env bash
# Runs the library's fuzzers (spline node evaluation, IK compute, deform field) for longer
# than the test suite does.
#   scripts/fuzz_library.sh [seconds per target] [extra libFuzzer options...]
# Builds the clang test tree when needed; new inputs go to
# build/fuzz-corpus/<target>, crashes to build/fuzz-artifacts/<target>,
# worker logs to build/fuzz-logs/<target>.
# QUARLIN_FUZZ_TARGETS="fuzz_spline_node" picks targets; QUARLIN_FUZZ_JOBS=N
# runs N workers per target. QUARLIN_FUZZ_DUMP=1 makes a target print the
# decoded input (use it when replaying one crash file).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=${QUARLIN_TEST_BUILD:-$here/build/test}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DQUARLIN_SANITIZE=address,undefined -DQUARLIN_FUZZ=ON >/dev/null
fi
targets=(${QUARLIN_FUZZ_TARGETS:-fuzz_spline_node fuzz_ik_compute fuzz_deform_field fuzz_deformer})
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
declare -A where=([fuzz_spline_node]=host_layer [fuzz_ik_compute]=ik_solver [fuzz_deform_field]=host_layer [fuzz_deformer]=host_layer)
jobs=()
if [ -n "${QUARLIN_FUZZ_JOBS:-}" ]; then jobs=(-jobs="$QUARLIN_FUZZ_JOBS" -workers="$QUARLIN_FUZZ_JOBS"); fi
failed=0
for target in "${targets[@]}"; do
  folder=${where[$target]}
  corpus=$here/build/fuzz-corpus/$target
  artifacts=$here/build/fuzz-artifacts/$target
  logs=$here/build/fuzz-logs/$target  # fuzz-N.log of the parallel workers
  mkdir -p "$corpus" "$artifacts" "$logs"
  seeds=$here/tests/$folder/fuzz/corpus
  if [ -d "$here/tests/$folder/fuzz/${target#fuzz_}_corpus" ]; then seeds=$here/tests/$folder/fuzz/${target#fuzz_}_corpus; fi
  echo "== $target for ${seconds}s"
  (cd "$logs" && "$build/tests/$folder/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=2048 -max_len=4096 "${jobs[@]}" -artifact_prefix="$artifacts/" "$@" \
     "$corpus" "$seeds") || failed=1
done
exit $failed
