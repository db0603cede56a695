// bspline.h: clamped uniform B-spline curves of degree 0 to 11.
//
// A curve of n control points and degree p runs over u in [0, 1]. Its knot
// vector has m = n + p + 1 entries: p zeros, the n - p + 1 values j / (n - p)
// for j = 0 ... n - p, then p ones, so the curve starts at the first control
// point and ends at the last. It needs n >= p + 1; the basis works in arrays
// of 12 entries, so p <= 11. Only x, y and z of the control points take part.
//
// Status codes (spline_core/status.h): 0 success, 1 an array cannot be
// allocated, 2 u lies outside the knot range [0, 1] (or is not a number, or
// the curve has no knots), 32 the degree is outside 0 ... 11 or there are
// fewer than p + 1 control points.
//
// Ownership: the record owns its two arrays; bspline_free releases them and
// is harmless on a freed or failed record. Evaluation only reads the record
// and is safe from many threads.
#pragma once

#include "spline_core/geometry.h"

struct bspline {
    point* control_points;       // owned copy
    int32_t num_control_points;  // n
    int32_t degree;              // p
    double* knots;               // owned, m entries
    int32_t num_knots;           // m = n + p + 1
};

enum { BSPLINE_MAX_DEGREE = 11 };

// Copies the n points into a new array (the previous one is not freed) and
// sets n. 0, 1 (pointer null, n 0) or 32 when n < 1.
int bspline_set_points(bspline* curve, const point* points, int n);

// Builds the knot vector from the points and degree already set (no knot
// array may be held). 0, 1, or 32 for an unusable degree or too few points;
// on failure knots is null and num_knots 0.
int bspline_make_knots(bspline* curve);

// Clears the knot pointer, copies the points, sets the degree and builds the
// knots. On failure nothing stays allocated (both pointers null). 0, 1 or 32.
int bspline_init(bspline* curve, const point* points, int n, int degree);

void bspline_free(bspline* curve);

// The knot span s holding u: knot[s] <= u < knot[s + 1], and n - 1 for u = 1
// exactly. 0, or 2 when no span holds u (span unwritten).
int bspline_find_span(int* span, const bspline* curve, double u);

// The p + 1 non-zero basis functions at u in span s into N (Cox-de Boor).
// 0, or 32 for an unusable degree (N unwritten).
int bspline_basis(double* N, const bspline* curve, int span, double u);

// The curve's point at u into out. 0, or 2 when u is outside [0, 1] (out
// unwritten).
int bspline_eval(vec3* out, const bspline* curve, double u);
