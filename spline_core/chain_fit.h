// chain_fit.h: chains of cubic Bezier segments through given points.
//
// fit_beziers_through_points: a smooth interpolating chain through n points
// (n - 1 segments, continuous first and second derivatives at the inner
// points, found by a tridiagonal solve; end tangents mirror the end direction
// about the end chord). build_value_curve: a curve of a value y over an input
// x through keys (x, y, 0) with increasing x; handles are flat at extrema and
// ease the slope near a key close in value to a neighbour, and x(t) of every
// segment is linear in t so bezier_param_at_x inverts it quickly.
//
// The caller provides `out` with room for count - 1 segments. Output segments
// get cleared caches (no tables to free); end points are copied whole from the
// inputs, constructed points get w = 1. Zero lengths use the 1e-7 tolerance.
//
// Status codes: 0 success; 1 a work array could not be allocated (fitting,
// nothing written); 32 degenerate input: fewer than 2 points (nothing written),
// a zero-length chord among the two at either end of a fitted chain (nothing
// written), or an interior value key with strictly monotonic values whose
// neighbours have exactly equal x (the segments before it are written).
//
// Work arrays live for one call; safe from any thread.
#pragma once

#include "spline_core/bezier.h"
#include "spline_core/geometry.h"

int fit_beziers_through_points(bezier* out, const point* points, int16_t count);
int build_value_curve(bezier* out, const point* keys, int16_t count);

// (1 - cos(pi x)) / 2
double ease_cosine(double x);
