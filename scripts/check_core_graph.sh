#!/usr/bin/env bash
# Checks that the spline core's modules call each other without a cycle.
# A module is one source file of spline_core/ (its object file); module A
# calls module B when A leaves undefined a symbol that B defines. Symbols
# defined weakly (inline functions and templates from headers) belong to no
# module. Fails, naming every cycle and the symbols that make it, when the
# graph has one.
# Usage: check_core_graph.sh <object file>...   (the quarlin_core objects)
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: check_core_graph.sh <object file>..." >&2; exit 2; }
for o in "$@"; do
  m=$(basename "$o"); m=${m%%.*}
  # defined strongly (text, data, read-only, bss) or undefined
  nm -P "$o" | awk -v m="$m" '$2 ~ /^[TDRBCG]$/ {print "D", m, $1} $2 == "U" {print "U", m, $1}'
done | awk '
function visit(v,    i, w) {
  state[v] = 1; stack[++depth] = v
  for (i = 1; i <= nout[v]; ++i) {
    w = out[v, i]
    if (state[w] == 1) report(w)
    else if (state[w] == 0) visit(w)
  }
  state[v] = 2; --depth
}
function report(w,    i, j, line, a, b) {
  for (i = depth; i >= 1 && stack[i] != w; --i) ;
  line = ""
  for (j = i; j <= depth; ++j) line = line stack[j] ".cpp -> "
  print "cycle: " line w ".cpp"
  for (j = i; j <= depth; ++j) {
    a = stack[j]; b = (j < depth) ? stack[j + 1] : w
    print "  " a ".cpp calls " b ".cpp: " syms[a, b]
  }
  ++cycles
}
$1 == "D" { if (($3 in owner) && owner[$3] != $2) shared[$3] = 1; owner[$3] = $2; mods[$2] = 1; next }
$1 == "U" { mods[$2] = 1; uses[++nuses] = $2 SUBSEP $3; next }
END {
  for (k = 1; k <= nuses; ++k) {
    split(uses[k], f, SUBSEP); a = f[1]; s = f[2]
    if (!(s in owner) || (s in shared)) continue
    b = owner[s]
    if (a == b) continue
    if (!((a, b) in syms)) { out[a, ++nout[a]] = b; syms[a, b] = s }
    else if (index(" " syms[a, b] " ", " " s " ") == 0) syms[a, b] = syms[a, b] " " s
  }
  n = 0
  for (v in mods) order[++n] = v
  # visit the modules in name order, so the report does not depend on awk
  for (i = 2; i <= n; ++i) for (j = i; j > 1 && order[j - 1] > order[j]; --j) {
    t = order[j]; order[j] = order[j - 1]; order[j - 1] = t
  }
  for (i = 1; i <= n; ++i) if (state[order[i]] == 0) visit(order[i])
  if (cycles) exit 1
  edges = 0; for (e in syms) ++edges
  print "core graph: " n " modules, " edges " calls between modules, no cycle"
}' | c++filt
exit "${PIPESTATUS[1]}"
