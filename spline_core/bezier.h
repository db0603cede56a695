// bezier.h: one cubic Bezier segment with a cached arc length and a table of
// local parameters at equal arc-length steps.
//
// B(t) = s^3 p1 + 3 t s^2 p2 + 3 t^2 s p3 + t^3 p4 with s = 1 - t, t the local
// parameter in [0, 1] (values outside extrapolate the cubic). Only x, y and z
// of the four points take part; whole-point copies carry w along.
//
// The cache: `length` (<= 0: not yet computed), `param_table` (15 local
// parameters at arc-length fractions 0, 1/14, ..., 1, owned by the segment) and
// `param_table_count` (15 or 0). The owning spline builds the table
// (bezier_build_param_table, spline_core/pws.h). bezier_clear_cache zeroes all
// three WITHOUT freeing, so clear only segments that hold no table;
// bezier_free_table frees.
//
// Arc length is three-point Gauss-Legendre quadrature with fixed ten-digit
// weights (a straight segment of length 3 measures 2.9999999994). Point
// comparisons use the core's 1e-7 tolerance.
//
// Status codes: 0 success, 1 allocation failed (moe_szyslak), 13 zero first
// derivative (bezier_curvature), 22 Newton did not converge
// (bezier_param_at_x).
//
// Threads: reads of a segment are safe from many threads once its length and
// table are filled; the first bezier_length call writes `length`.
//
// Exported: blue_haired_lawyer (set from four points), moe_szyslak (deep copy),
// lionel_hutz (point at t); see spline_core/exports.h.
#pragma once

#include "spline_core/geometry.h"

struct bezier {
    point p1;  // start point
    point p2;  // first handle
    point p3;  // second handle
    point p4;  // end point
    double length;          // cached arc length, <= 0 when not computed
    double* param_table;    // owned, null when not built
    int32_t param_table_count;  // 15 when built, else 0
};

void bezier_clear_cache(bezier* b);                      // no free
void beziers_clear_caches(bezier* b, unsigned int n);
void bezier_free_table(bezier* b);                       // frees, nulls, count 0

// Clears out's cache and copies the four points whole; returns out.
bezier* bezier_from_values(bezier* out, point p1, point p2, point p3, point p4);

void bezier_derivative(vec3* out, const bezier* b, double t);
void bezier_second_derivative(vec3* out, const bezier* b, double t);

// |B' x B''| / |B'|^3. Returns 13 and leaves *out unwritten when |B'(t)| is 0.
int bezier_curvature(double* out, const bezier* b, double t);

// de Casteljau split at t into left (p1 .. B(t)) and right (B(t) .. p4), both
// with cleared caches. left or right may be the source.
void bezier_split(const bezier* b, bezier* left, bezier* right, double t);

// Arc length; computed and stored in b->length when that is not positive.
double bezier_length(bezier* b);

// Arc length from 0 to t (nothing is cached in b).
double bezier_length_to(const bezier* b, double t);

// Local t at arc length L from the start by bisection on bezier_length_to;
// L should lie within the segment (the search gives up after 64 halvings).
double bezier_param_at_length_bisect(const bezier* b, double L);

// Local t at arc length s >= 0 from the start, interpolated in the table.
// Needs the table and the length; without a table it returns the arc-length
// fraction itself. Always in [0, 1]: an s outside the segment gives its
// nearer end, a result that is not a number 0.
double bezier_param_at_length(bezier* b, double s);

// Local t where x(t) = X (value curves), by solve_cubic_newton. 0 or 22.
int bezier_param_at_x(double* out, const bezier* b, double X, double tolerance);

int bezier_equal(const bezier* a, const bezier* b);  // four points by vec3_equal
double bezier_polygon_length(const bezier* b);      // |p2-p1| + |p3-p2| + |p4-p3|
double bezier_chord_length(const bezier* b);        // |p4-p1|
