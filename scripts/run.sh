#!/usr/bin/env bash
# Builds both deliverables in release form and runs the sample rig.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"

build=$here/build/release
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARLIN_TESTS=OFF >/dev/null
cmake --build "$build" -j "${QUARLIN_JOBS:-$(nproc)}"
"$build/examples/rig_road"
