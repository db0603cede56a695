// cylinder_unfold.h: unfolding of a cylinder's radial lines where its spline
// turns sharply.
//
// scott_christian samples the spline's curvature CURVATURE_SAMPLES_PER_SPAN
// (ten) times per span between
// consecutive rings (blending it across a joint where a bone starts), weighs
// every inner sample of a line by how far its offsets point into the bend
// (positive toward the inside), and over a number of passes pulls samples whose
// smoothed turn change exceeds lo degrees toward the inverse-distance mean of
// their two neighbours: not at all at lo, fully (up to the weight, capped at
// 1) from hi on. The first and last samples of a line never move. Within a
// pass every sample reads its neighbours as they were at the start of the
// pass; after the first pass only the turn angles of the samples moved in the
// pass before are measured again. Lines need at least 3 rings; with fewer nothing
// changes.
//
// Tolerances: 1e-7 for a zero derivative, curvature or distance.
//
// Status codes: 0 success, 1 an allocation failed (the curvature buffer,
// before anything changes; or a line's buffers, that line then keeps its
// offsets).
//
// Threads: two parallel_for regions, one task per span (writes only its ten
// curvature samples) and one per line (reads the shared curvature buffer,
// writes only its own line's offsets). The spline is only read.
// Ownership: everything allocated here is freed here; the cylinder is
// changed in place.
#pragma once

#include "spline_core/bezier.h"
#include "spline_core/cylinder.h"
#include "spline_core/parallel_loop.h"
#include "spline_core/surface_geometry.h"

// Curvature samples per span between consecutive rings: span j's samples sit
// at index CURVATURE_SAMPLES_PER_SPAN j + k, k = 0 .. 9, of the curvature
// buffer, which holds CURVATURE_SAMPLES_PER_SPAN (cross_sections - 1) + 1.
enum { CURVATURE_SAMPLES_PER_SPAN = 10 };

struct curvature_sample {
    double curvature;  // unsigned
    vec3 direction;    // unit second derivative, or zero
};

// Unfolds every line of cylinder in place (see above); lo and hi in degrees.
// exported: int scott_christian(Velmora_Cylinder* cylinder, int passes, int weight_smoothing,
//                               int angle_smoothing, double lo, double hi)

// Curvature |d x d2| / |d|^3 at local u, with the unit second derivative.
void bezier_curvature_sample(curvature_sample* out, const bezier* b, double u);

// The curvature buffer's two parts: span j's samples, and the end sample
// (index CURVATURE_SAMPLES_PER_SPAN (cross_sections - 1)).
struct span_sampling {
    const Velmora_Cylinder* cylinder;
    curvature_sample* samples;
};
void sample_span_task(int span, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*));
// Every span in parallel plus the end sample, as scott_christian does.
void sample_all_spans(curvature_sample* samples, const Velmora_Cylinder* cylinder);

// Mean over eleven places around sample i (1 <= i <= n - 2) of the curvature
// signed by how far the offset points along the curvature direction.
void line_curvature_average(double* out, const cylinder_binding* line,
                            const curvature_sample* samples, int i);

// passes of a three-point mean over first .. last (the ends keep in's values);
// out and in may be the same array; nothing outside the range is written.
// 0, or 1 when the scratch buffer cannot be allocated.
int smooth_values(double* out, const double* in, int passes, int first, int last);

// Turn change in degrees at every inner sample of a line of m segments;
// angle keeps each sample's turn angle across passes, and after
// the first pass only the samples listed in moved (ended by -1) are measured
// again. Returns 0.
int line_turn_angles(double* change, double* angle, const segment* segments, int m, int first_pass,
                     const int32_t* moved);

// One line; 0, or 1 (line unchanged) when its buffers cannot be allocated.
int unfold_line(Velmora_Cylinder* cylinder, int line, int passes, int weight_smoothing,
                int angle_smoothing, const curvature_sample* samples, double lo, double hi);

struct unfold_task {
    Velmora_Cylinder* cylinder;
    const curvature_sample* samples;
    int passes;
    int weight_smoothing;
    int angle_smoothing;
    double lo;
    double hi;
    parallel_failure failure;  // recorded under the region mutex, lowest line wins
};
void unfold_line_task(int line, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*));

// Small helpers nothing in the unfolding itself needs.
double signed_curvature(const curvature_sample* s, const vec3* offset);  // curvature * (unit offset . direction)
// 1 when a bone starts in the segment of t and t's local parameter is above
// 0.75 or below 0.25.
int near_bone_start(const _pws* spline, double t);
double remap_clamped(double x, double a, double b, double c, double d);  // clamp((x-a)/(b-a) (d-c) + c, c, d)
void copy_line_offsets(vec3* out, const cylinder_binding* line, int n);
void fill_line_weights(double* out, const cylinder_binding* line, const curvature_sample* samples,
                       int n);  // entries 1 .. n - 2
