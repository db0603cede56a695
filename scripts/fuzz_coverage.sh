#!/usr/bin/env bash
# Line coverage of our own sources reached by the fuzz corpora: tells whether
# a target whose coverage counter stopped moving has covered the code it
# drives or is held back by its input decoder.
#   scripts/fuzz_coverage.sh [target...]   (default: every fuzz target)
# Builds a clang tree with source-based coverage (build/fuzz-coverage, no
# sanitizers), replays each target's corpus (build/fuzz-corpus/<target>, as
# left by scripts/fuzz_library.sh or scripts/fuzz_settings.sh) together with
# its seed corpus, and prints per source file the lines and branches run;
# files the target never enters are left out. Reports go to
# build/fuzz-coverage/report/<target>.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/fuzz-coverage

bash "$here/scripts/setup.sh"
llvm_bin=/usr/lib/llvm-14/bin
if [ ! -x "$llvm_bin/llvm-cov" ] || [ ! -x "$llvm_bin/llvm-profdata" ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get install -y -qq llvm-14 >/dev/null
fi

flags="-fprofile-instr-generate -fcoverage-mapping"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQUARLIN_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
    -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
fi
cmake "$build" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz-targets/*; do targets+=("$(basename "$f")"); done
fi
cmake --build "$build" --target "${targets[@]}" -j "${QUARLIN_JOBS:-$(nproc)}"

sources=()
for d in spline_core host_layer host_side ik_solver installer; do sources+=("$here/$d"); done
mkdir -p "$build/report"
for t in "${targets[@]}"; do
  desc=$build/fuzz-targets/$t
  [ -f "$desc" ] || { echo "unknown fuzz target: $t" >&2; exit 1; }
  binary=$(sed -n 's/^binary=//p' "$desc")
  seeds=$(sed -n 's/^seeds=//p' "$desc")
  work=$build/profiles/$t
  rm -rf "$work"
  mkdir -p "$work" "$here/build/fuzz-corpus/$t"
  # Every input runs once; the corpus folders are only read.
  (cd "$work" && LLVM_PROFILE_FILE="$work/run.profraw" "$binary" -runs=0 \
     "$here/build/fuzz-corpus/$t" "$seeds" >"$work/replay.log" 2>&1)
  "$llvm_bin/llvm-profdata" merge -o "$work/run.profdata" "$work/run.profraw"
  inputs=$(grep -aoE 'INFO: seed corpus: files: [0-9]+' "$work/replay.log" | grep -oE '[0-9]+$' || echo "?")
  {
    echo "== $t ($inputs inputs)"
    "$llvm_bin/llvm-cov" report "$binary" -instr-profile="$work/run.profdata" "${sources[@]}" |
      awk -v root="$here/" 'NR > 2 && $1 != "TOTAL" && $1 !~ /^-+$/ && $10 != "0.00%" {
          sub(root, "", $1); printf "   %-44s lines %5d of %5d (%s)   branches %s\n", $1, $8 - $9, $8, $10, $13 }'
  } | tee "$build/report/$t.txt"
done
