#!/usr/bin/env bash
# Proves the QUARLIN_HOST_SDK switch without the host's devkit: lays the
# stand-in host out as a devkit (headers under include/maya/, its shared
# library under lib/ with the host's library names), configures a separate
# build tree against it with the stand-in's own helpers hidden from the
# headers (HOST_API_STRICT: what the host declares, nothing more), builds
# quarlin2019 and checks that
#   - it links the devkit's libraries and nothing of the stand-in's build,
#   - it exports exactly what the default build's library exports,
#   - the stand-in's test helpers (host_api/testing/) cannot be included
#     from the library's include path, nor the host's, the host layer's or
#     Qt's headers from the spline core's, in this build and in the default one.
# Usage: check_sdk_build.sh <default build tree, already built>
# QUARLIN_JOBS=N caps the build parallelism.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
ref=$(cd "$1" && pwd)
work=$ref/sdk_check
devkit=$work/devkit
build=$work/build

cache() { sed -n "s/^$1:[A-Z]*=//p" "$ref/CMakeCache.txt"; }
ref_lib=$(find "$ref" -maxdepth 1 -name 'libquarlin2019.*' | head -n 1)
stand_in=$(find "$ref/host_api" -maxdepth 1 -name 'libhost_api.*' | head -n 1)
[ -n "$ref_lib" ] && [ -n "$stand_in" ] || { echo "sdk check: build $ref first"; exit 1; }
ext=${stand_in##*.}

rm -rf "$devkit"
mkdir -p "$devkit/include" "$devkit/lib"
cp -R "$here/host_api/include/maya" "$devkit/include/maya"
cp "$stand_in" "$devkit/lib/libOpenMaya.$ext"
for name in Foundation OpenMayaAnim OpenMayaUI OpenMayaRender; do
  ln -s "libOpenMaya.$ext" "$devkit/lib/lib$name.$ext"
done

CC=$(cache CMAKE_C_COMPILER) CXX=$(cache CMAKE_CXX_COMPILER) cmake -S "$here" -B "$build" -G "Unix Makefiles" \
  -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DQUARLIN_SANITIZE="$(cache QUARLIN_SANITIZE)" \
  -DQUARLIN_HOST_SDK="$devkit" -DCMAKE_CXX_FLAGS=-DHOST_API_STRICT >"$work/configure.log"
grep -q "building quarlin2019 against the devkit" "$work/configure.log" \
  || { echo "sdk check: the configure message is missing"; exit 1; }
cmake --build "$build" -j "${QUARLIN_JOBS:-$(nproc)}" --target quarlin2019 >"$work/build.log" \
  || { tail -n 40 "$work/build.log"; echo "sdk check: the library does not build against the devkit"; exit 1; }

status=0
fail() { echo "sdk check: $*"; status=1; }

# The stand-in host and everything that runs on it stay out of the tree.
for dir in host_api host_side tests bench examples; do
  [ -e "$build/$dir/Makefile" ] && fail "$dir is part of the devkit build"
done
link=$build/CMakeFiles/quarlin2019.dir/link.txt
for name in OpenMaya Foundation OpenMayaAnim OpenMayaUI OpenMayaRender; do
  grep -q "$devkit/lib/lib$name.$ext" "$link" || fail "quarlin2019 does not link the devkit's $name"
done
grep -q "host_api" "$link" && fail "quarlin2019 links the stand-in's build"

# The same exported set as the default build's library.
sdk_lib=$(find "$build" -maxdepth 1 -name 'libquarlin2019.*' | head -n 1)
exports() { nm -D --defined-only "$1" | awk '{print $3}' | sort -u; }
if ! diff <(exports "$ref_lib") <(exports "$sdk_lib") >"$work/exports.diff"; then
  cat "$work/exports.diff"
  fail "the exported set differs from the default build's"
fi
bash "$here/scripts/check_exports.sh" "$sdk_lib" "$here" >/dev/null || fail "exports of the devkit build"

# A library source that includes a test helper does not compile; one that
# includes the library's and the host's headers does.
probe() {  # probe <tree> <header> [objects] -> 0 when a source of objects can include it
  local flags=$1/CMakeFiles/${3:-quarlin_objects}.dir/flags.make
  local src=$work/probe.cpp
  printf '#include %s\n' "$2" >"$src"
  # shellcheck disable=SC2046
  "$(cache CMAKE_CXX_COMPILER)" -fsyntax-only \
    $(sed -n 's/^CXX_DEFINES = //p; s/^CXX_INCLUDES = //p; s/^CXX_FLAGS = //p' "$flags") "$src" 2>/dev/null
}
for tree in "$ref" "$build"; do
  probe "$tree" '"host_layer/spline_node.h"' || fail "a library header does not compile in $tree"
  probe "$tree" '<maya/MPxNode.h>' || fail "a host header does not compile in $tree"
  for helper in '"testing/host_objects.h"' '<testing/host_testing.h>' '"host_api/testing/host_scene.h"'; do
    probe "$tree" "$helper" && fail "a library source can include $helper in $tree"
  done
  # The spline core sees its own headers and nothing of the host, the host
  # layer or Qt (which the message boxes' sources do see).
  probe "$tree" '"spline_core/pws.h"' quarlin_core || fail "a core header does not compile in $tree"
  probe "$tree" '<QtWidgets/QWidget>' quarlin_qt_objects || fail "Qt's headers do not compile in $tree"
  for foreign in '<maya/MPxNode.h>' '"host_layer/spline_node.h"' '<QtWidgets/QWidget>'; do
    probe "$tree" "$foreign" quarlin_core && fail "a core source can include $foreign in $tree"
  done
done

[ $status -eq 0 ] && echo "sdk check: devkit-shaped build links the devkit, exports match the default build's" \
  "($(exports "$sdk_lib" | wc -l) symbols), test helpers out of reach"
exit $status
