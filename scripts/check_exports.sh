#!/usr/bin/env bash
# Checks that a built libquarlin2019 exports exactly the functions declared with
# QUARLIN_EXPORT in the public headers, and nothing else of ours.
# Usage: check_exports.sh <library> <source root>
set -euo pipefail
lib=$1
root=$2
declared=$( (grep -h -E '^QUARLIN_EXPORT' "$root"/spline_core/exports.h "$root"/host_layer/exports.h || true) \
  | sed -E 's/\(.*//; s/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)$/\1/' | sort -u)
# Standard-library instantiations carry default visibility from their own
# headers, and the sanitizers emit type descriptors of function types; neither
# is ours.
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' \
  | grep -v -E '^(_init|_fini|__bss_start|_edata|_end)$' \
  | { grep -v -E '^_Z(N|NK|T[ISV]|GVZN|ZN)?St|^_ZN(K)?9__gnu_cxx|^_ZT[IS][FPK]' || true; } | sort -u)
missing=$(comm -23 <(echo "$declared") <(echo "$exported") | sed '/^$/d')
extra=$(comm -13 <(echo "$declared") <(echo "$exported") | sed '/^$/d')
status=0
if [ -n "$missing" ]; then echo "declared but not exported:"; echo "$missing"; status=1; fi
if [ -n "$extra" ]; then echo "exported but not declared:"; echo "$extra"; status=1; fi
[ $status -eq 0 ] && echo "exports match: $(echo "$declared" | sed '/^$/d' | wc -l) functions"
exit $status
