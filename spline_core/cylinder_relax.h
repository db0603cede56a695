// cylinder_relax.h: relaxation of a cylinder's surface offsets into a smoother
// tube where its spline bends sharply.
//
// lois_pennycandy copies a cylinder and relaxes the copy in three steps:
//  1. every radial line is smoothed along the spline: each inner sample's
//     offset becomes the inverse-rest-distance mean of its two neighbours on
//     either side, and its angle to the built direction is softly limited
//     (angles up to a0 pass; larger ones approach a0 + 1 / k);
//  2. optionally every offset gets its built length back (keep_offset_length);
//  3. the rings are smoothed around the tube (ten passes of a cyclic mean of
//     three), each offset keeping the length it had before.
// The two ends of every line never move. Lines need at least 3 rings for the
// line pass; with fewer it leaves them as they are.
//
// Status codes: 0 success, 1 an allocation failed (the rest table, the copy's
// bindings, a line's pass buffer or the ring smoothing's buffers).
//
// Threads: lois_pennycandy runs one task per radial line and then one per
// sample through parallel_for; each task writes only its own line or sample
// and reads the shared rest table. The input cylinder is only read.
// Ownership: out gets its own bindings and shares the input's spline and
// value splines (release out with eddie_and_lou while the input lives on).
#pragma once

#include "spline_core/cylinder.h"
#include "spline_core/parallel_loop.h"

// Rest distances of ring m, both measured between base positions on line 0:
// near to ring m - 1, far to ring m - 2 (filled for m = 2 .. cross_sections - 1).
struct rest_distance {
    double near;
    double far;
};

// The relaxed copy of in, written into out (see above). out is overwritten,
// not freed first. 0, or 1: out then holds the copied record, with its own
// bindings (partly relaxed) or, when those could not be allocated, none.
// exported: int lois_pennycandy(Velmora_Cylinder* out, const Velmora_Cylinder* in,
//                               int iterations, int keep_length, double angle, double stiffness)

// The rest table of a cylinder with at least 3 rings (entries 0 and 1 unset).
void fill_rest_distances(rest_distance* table, const Velmora_Cylinder* cylinder);

// iterations passes over one line of n samples, alternating between the line
// and a private copy; the ends never change. 0, or 1 (line unchanged) when the
// copy cannot be allocated.
int relax_line_offsets(cylinder_binding* line, int n, int iterations, const rest_distance* table,
                       double a0, double cos_a0, double k);

// One inner sample m of a pass: out's offset from the four neighbours' offsets
// weighted by their inverse rest distances, then limit_bend against out's
// normalized_original_offset. Where a rest distance is 0 (coincident rings)
// the weights take their limit: the coincident neighbours share the whole
// weight equally.
void relax_sample(cylinder_binding* out, const cylinder_binding* s_m2, const cylinder_binding* s_m1,
                  const cylinder_binding* s_p1, const cylinder_binding* s_p2,
                  const rest_distance* table, int m, double a0, double cos_a0, double k);

// Turns v toward the unit vector ref when their angle a exceeds a0, so that it
// becomes a0 + soft_limit(a - a0, k). v of length 0 is left alone.
void limit_bend(vec3* v, const vec3* ref, double a0, double cos_a0, double k);

// (1 - e^(-x k)) / k; x itself for k = 0 (the limit).
double soft_limit(double x, double k);

// Gives a sample's surface point its built distance from base_position, in the
// plane of the tangent and the sample's displacement from its built place.
void keep_offset_length(cylinder_binding* s);

// passes of the cyclic mean of three around every ring, then every offset
// scaled back to its length before smoothing; a cylinder of fewer than four
// radial lines is left as it is. 0, or 1 (cylinder unchanged) when a buffer
// cannot be allocated.
int smooth_rings(Velmora_Cylinder* cylinder, int passes);

// out's offset = (a + b + c) / 3 of the three samples' offsets.
void mean_of_three_offsets(cylinder_binding* out, const cylinder_binding* a,
                           const cylinder_binding* b, const cylinder_binding* c);

// Every line of cylinder relaxed in parallel; 0, or 1 when a line's buffer
// could not be allocated (that line unchanged).
int relax_all_lines(Velmora_Cylinder* cylinder, int iterations, const rest_distance* table,
                    double a0, double cos_a0, double k);
// keep_offset_length on every sample, in parallel.
void keep_all_offset_lengths(Velmora_Cylinder* cylinder);

// parallel_for callbacks: data is a relax_task (one line) or the cylinder (one sample).
struct relax_task {
    Velmora_Cylinder* cylinder;
    const rest_distance* table;
    int iterations;
    double a0;
    double cos_a0;
    double k;
    parallel_failure failure;  // recorded under the region mutex, lowest line wins
};
void relax_line_offsets_task(int line, void* data, void* mutex, void (*lock)(void*),
                             void (*unlock)(void*));
void keep_offset_length_task(int index, void* data, void* mutex, void (*lock)(void*),
                             void (*unlock)(void*));
