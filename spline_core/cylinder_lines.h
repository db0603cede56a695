// cylinder_lines.h: resampling a cylinder's radial lines and addressing its
// surface through cells.
//
// Resampling (ms_albright) fits a chain of cubic segments through the surface
// points of every radial line (spline_core/chain_fit.h) and builds a denser
// cylinder with subdivisions - 1 extra rings between every pair of old rings:
// every subdivisions-th new ring is a copy of an old ring, the rings between
// take their surface point from the fitted curve at the local parameters
// 1/s, ..., (s - 1)/s of each old span (their other fields are as
// bill_and_marty builds them).
//
// A surface cell (radial_cell r, cross_cell i), 0 <= r < radial_sections,
// 0 <= i <= cross_sections - 2, has the samples (r, i), (r', i), (r', i + 1),
// (r, i + 1) with r' = (r + 1) mod radial_sections: cells wrap around the
// tube, not along it. Corners come in ring order (c0..c3 as listed, walked
// around the edge) or patch order (P00 = (r, i), P01 = (r, i + 1),
// P10 = (r', i), P11 = (r', i + 1); the first patch parameter runs around the
// tube). Edge c0-c1 lies on ring i, c1-c2 on line r', c2-c3 on ring i + 1 and
// c3-c0 on line r. Neighbour codes of classify_cell_point, with step_cell's
// move (cross, radial): 0 outside c0-c1 only (-1, 0); 1 c0-c1 and c1-c2
// (-1, +1); 2 c1-c2 only (0, +1); 3 c1-c2 and c2-c3 (+1, +1); 4 c2-c3 only
// (+1, 0); 5 c2-c3 and c3-c0 (+1, -1); 6 c3-c0 only (0, -1); 7 c3-c0 and
// c0-c1 (-1, -1); 8 inside (0, 0); 9 any other combination (0, 0).
//
// The line helpers (segments between a line's surface points, their
// self-intersections in a projection, fold ranges) serve the unfolding.
//
// The surface offset of a place in a cell and the chord-to-arc correction
// (the ring's arc stands up to |A - K| beyond the cell's straight chord) serve
// the binding and the deformation (spline_core/binding.h, deformation.h).
//
// Status codes: 0 success, 1 allocation failed, 7 more than 100
// self-intersections, 32 fewer than 1 subdivision or a line whose curve
// cannot be fitted (two equal surface points at an end), 41 a ring count
// that does not fit (more than 32767 rings to fit through, or a new count
// beyond int32), and the status of bill_and_marty. A degenerate cell (two
// equal corners) classifies from non-numbers (code 9 or any other).
//
// Ownership: ms_albright builds into a cleared output record whose bindings
// and value splines are its own (released with dr_marvin_monroe by the
// caller, also after a failure). fold_ranges' pairs belong to the caller
// (free).
//
// Threads: ms_albright fits and fills one line per parallel_for task; a task
// reads only the input cylinder and writes only its own line's segments and
// samples, and records a failure under the region's mutex. The cell and line
// functions only read the cylinder and run from any number of threads.
//
// Exported (spline_core/exports.h): ms_albright.
#pragma once

#include "spline_core/cylinder.h"
#include "spline_core/surface_geometry.h"

#include <stdint.h>

// One self-intersection of a polyline: the two segments and their crossing.
struct segment_crossing {
    int32_t first;
    int32_t second;
    segment_hit hit;
};

enum { MAX_SEGMENT_CROSSINGS = 100 };

// Ranges of segments where a line turns back against its spline.
struct fold_ranges {
    int16_t (*pairs)[2];  // owned, (start, end) segment indices, room for n / 2
    int16_t count;
};

// ---- resampling -------------------------------------------------------------------

// Builds into the cleared out the cylinder of (in.cross_sections - 1) *
// subdivisions + 1 rings (ring_bone_params must hold that many when uniform
// is 0). 0, 1, 32, 41 or bill_and_marty's status.
// exported: int ms_albright(Velmora_Cylinder* out, const Velmora_Cylinder* in, int32_t subdivisions,
//                           int32_t uniform, const double* ring_bone_params)

// parallel_for callback: fits and fills line `line` (data: the resampling's task record).
void subdivide_line_task(int line, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*));

// Fits the chain of count - 1 segments through the surface points of count
// consecutive samples. 0, 1 (point buffer) or the fit's status.
int fit_line_beziers(bezier* out, const cylinder_binding* first, int count);

// ---- cells -----------------------------------------------------------------------------

// Surface points of cell (r, i) in ring order and in patch order.
void cell_corners(point corners[4], const Velmora_Cylinder* cylinder, int cross_index, int radial_index);
void cell_patch_corners(point corners[4], const Velmora_Cylinder* cylinder, int cross_index, int radial_index);

// Bilinear blend of the cell's four offsets: u around (r to r'), v along (i to i + 1).
void cell_offset_at(vec3* out, const Velmora_Cylinder* cylinder, int radial_index, int cross_index, double cell_u,
                    double cell_v);

// Neighbour code of p against the cell's corners (ring order), measured in
// the cell's plane. Returns 0.
int classify_cell_point(int* code, const Velmora_Cylinder* cylinder, const point corners[4], const point* p);

// The cell the code points to: the cross index moves unclamped (the caller
// tests it), the radial index wraps around the tube. Returns 0.
int step_cell(int* out_cross, int* out_radial, const Velmora_Cylinder* cylinder, int cross_index, int radial_index,
              int code);

// ---- lines ------------------------------------------------------------------------------

// Copies the cross_sections samples of line r, bytewise.
void copy_cylinder_line(cylinder_binding* out, const Velmora_Cylinder* cylinder, int line);

// Segment k (k = 0 .. count - 2) from the surface point of sample k to that
// of sample k + 1. Returns 0.
int line_surface_segments(segment* out, const cylinder_binding* first, int count);

// Every end point p becomes (p . axis_a, p . axis_b, 0), w kept.
void project_segments_2d(segment* out, const segment* in, int n, const vec3* axis_a, const vec3* axis_b);

// Crossings (kind 1 of segment_intersect_2d) of every pair (i, j), j >= i + 2,
// of n segments, in increasing i then j, into out (room for
// MAX_SEGMENT_CROSSINGS). 0, or 7 when one more would not fit.
int polyline_self_intersections(segment_crossing* out, int* count, const segment* segments, int n);

// The same for a line's surface segments projected onto (axis_a, axis_b).
// 0, 1 or 7.
int line_self_intersections(segment_crossing* out, int* count, const cylinder_binding* first, int count_samples,
                            const vec3* axis_a, const vec3* axis_b);

// Room for n / 2 pairs, count 0. 0 or 1.
int alloc_fold_ranges(fold_ranges* ranges, int n);

// Fold ranges of a line: a range opens at the first segment whose surface
// step runs against its base step (dot <= 0) and closes, counted, at the next
// segment that runs with it again. 0 or 1.
int find_fold_ranges(fold_ranges* out, const cylinder_binding* first, int count);

// ---- surface offsets ------------------------------------------------------------------

// out = the surface point of cell (radial_cell, cross_cell) at (cell_u,
// cell_v) minus the spline point c: base positions blended along line
// radial_cell by cell_v, plus the cell's offsets blended bilinearly
// (cell_offset_at). Before the chord-to-arc correction.
void cell_surface_offset(vec3* out, const Velmora_Cylinder* cylinder, int32_t radial_cell, int32_t cross_cell,
                         double cell_u, double cell_v, const vec3* c);

// |A - K|: the distance between the ring's arc A and its chord K at fraction
// u of a cell (radius R, cell angle w = 2 pi / radial_sections):
// A = R (cos u w, sin u w), K = (1 - u) (R, 0) + u R (cos w, sin w). 0 at
// u = 0 and u = 1, R (1 - cos(w / 2)) at u = 1/2. No tolerance: evaluated as
// written.
double chord_to_arc_length(double radius, int32_t radial_sections, double u);

// offset += normalize(offset) chord_to_arc_length(...) (the length of a zero
// offset is not tested: it becomes non-numbers).
void chord_to_arc(vec3* offset, double radius, int32_t radial_sections, double u);
