// spline_ops.h: splitting, joining and comparing whole splines; value splines;
// the joint lookup and the text dump of a spline.
//
// Splines are `_pws` records (spline_core/pws.h); t is the global parameter in
// [0, 1], mapped to segments as there.
//
// Split pieces and joined splines: only `num_beziers` and `beziers` are
// written; the caller fills or clears the other fields. Pieces own their
// segments and each segment's parameter table (a copied segment gets its own
// copy of the table and keeps its cached length; the two segments made by the
// cut have cleared caches). A joined spline takes over the tables of the
// segments it copies. `out` is written, not freed first.
//
// Value splines: a `_pws` of n - 1 segments through n keys (x, y, 0) with
// increasing x, built by build_value_curve (spline_core/chain_fit.h); only
// `num_beziers` and `beziers` are meaningful and there are no caches. Its value
// at X is the y of the point at spline_param_at_x(X).
//
// Equality (mona_simpson, exported): segment points by the core's 1e-7
// tolerance and the frame_data samples field by field; bones, caches,
// matrices and the volume tree are not compared.
//
// Status codes (spline_core/status.h): 0 success, 1 an allocation failed (out
// then has no segments), 18 no such joint, 22 no value-spline segment holds X
// or Newton did not converge, 32 fewer than 2 value keys or neighbouring keys
// with equal x, 39 a spline to split or join has no segments.
//
// Threads: mona_simpson, frame_data_equal, spline_param_at_x and
// joint_frame_data only read and are safe from many threads on a shared
// spline; split, join and build write only their outputs.
#pragma once

#include "spline_core/pws.h"

#include <stdio.h>

// Splits source at t (limited to [0, 1]) into first (segments before t and
// the left part of the cut segment) and second (the right part and the
// segments after). At t = 1 the second part is one point-like segment at the
// end. 0, 1 (neither part has segments) or 39 (source has none).
int split_spline(_pws* first, _pws* second, const _pws* source, double t);

// Joins A and B cutting arc length L off A's end and B's start (bisection on
// exact lengths to 1e-8 of A's length), bridged by a segment with handles
// k L long along the tangents at the cuts. A and B are left unchanged.
// 0, 1 or 39.
int join_splines(_pws* out, const _pws* A, const _pws* B, double L, double k);

// Joins A up to tA with B from tB by a bridging segment whose handles, of
// lengths hA and hB, follow A's end tangent and B's start tangent. A and B
// are left unchanged. 0, 1 or 39.
int join_splines_at(_pws* out, const _pws* A, const _pws* B, double tA, double tB, double hA, double hB);

// exported: int mona_simpson(const _pws* A, const _pws* B): 1 when equal, else 0

// 1 when the samples agree: twist, bulge, param, frame vectors (not its
// spline_param), axis and joint_scale within 1e-7, the three flags exactly.
int frame_data_equal(const frame_data* a, const frame_data* b);

// Clears every count and array pointer of out (its previous arrays are not
// freed; the matrices are untouched) and builds the value curve through the
// n keys into n - 1 new segments. 0, 1 or 32; on failure out has no segments.
int build_value_spline(_pws* out, const point* keys, int16_t n);

// The t of a value spline at which x = X: the first segment whose end points'
// x range holds X, inverted by Newton's method to tolerance. 0, or 22 with
// *out unwritten.
int spline_param_at_x(double* out, const _pws* spline, double X, double tolerance);

// The frame_data sample of joint k: k = 0 is sample 0 (joint or not); k > 0
// is the sample at which the count of joints from index 1 on reaches k.
// 0, or 18 with *out unwritten.
int joint_frame_data(const frame_data** out, const _pws* spline, int k);

// Writes the spline's text dump to stream, each line starting with prefix and
// flushed after it.
void print_spline(FILE* stream, const _pws* spline, const char* prefix);
