// weights.h: renormalising the painted influence weights of one point while
// locked influences, and the influence being painted, keep their weights.
//
// Kept set: the locked influence indices plus the painted index when it is
// not negative (a set: duplicates count once; an index outside 0 .. count - 1
// is a member that matches no weight). L = sum of the kept weights, U = sum of
// the others (n of them), r = 1 - L is what is left for the unkept ones.
//  - r < 0: status 35, nothing written;
//  - U != 0 (a NaN sum counts as not 0): unkept weights scaled by r / U, kept
//    ones copied; 0;
//  - U == 0 and r == 0: only the kept entries are written; 0;
//  - U == 0 and r > 0: with allowDistribute 0, status 36 and nothing written;
//    otherwise every unkept influence gets r / n; 0.
// With count <= 0 nothing is written and the result is 0. A NaN weight is not
// reported. out may be the same array as weights; both hold count entries.
// Status codes: 0, 35, 36; 39 when out or weights is null while count > 0,
// or locked is null while lockedCount > 0; 1 when the kept set cannot be
// allocated.
//
// Threads: pure, any thread. Ownership: the arrays stay the caller's.
// Exported (host_layer/exports.h): maude_flanders.
#pragma once

#include <set>

// The computation with the locked indices as a set of ints.
int normalizeWeightsWithLocks(double* out, const double* weights, const std::set<int>& locked, int count,
                              int painted, int allowDistribute);
