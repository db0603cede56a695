// pws.h: the piecewise cubic Bezier spline record `_pws` and its lookups.
//
// A spline of n segments runs over the global parameter t in [0, 1], spread
// evenly: segment floor(n t), local u = (t - i/n) n; t within 1e-7 of 1 maps to
// the end (u = 1) of the last segment. Callers keep t in [0, 1].
//
// Caches (built by the spline node in this order): point cache (entry i at
// t = i / (size - 1)), length cache (30 n entries, entry k = arc length to
// t = k / (size - 1), the last one the total), segment parameter tables, frame
// cache, volume tree. Every array belongs to the record and is released by
// free_spline; the record itself belongs to its holder.
//
// Lookups only read the record and are safe from many threads. Cached lookups
// need the length cache.
#pragma once

#include "spline_core/bezier.h"
#include "spline_core/geometry.h"

struct frame_data {
    double twist;       // radians
    double bulge;
    struct frame frame;  // the control's frame
    vec3 axis;          // the control's axis direction
    double param;       // t of the sample, non-decreasing along the array
    mat3 joint_scale;   // the control's scale matrix
    int32_t is_joint;
    int32_t has_frame_adjustment;
    int32_t inherit_twist;
};

struct box {
    point min_point;
    point max_point;
    int16_t index;        // the node's own index
    int16_t start_index;  // first point-cache index covered
    int16_t end_index;    // last point-cache index covered
};

struct volume_node {
    struct box box;
};

struct volume_tree {
    volume_node* tree;  // owned, implicit binary-tree order
    int16_t tree_size;
};

struct _pws {
    int32_t num_beziers;
    bezier* beziers;  // owned, each with its owned param_table
    int32_t cache_points;       // non-zero: points come from the point cache
    int32_t point_cache_size;   // 32 * 2^k + 1
    int32_t length_cache_size;  // 30 n
    point* point_cache;         // owned
    double* length_cache;       // owned
    int32_t num_bones;
    double* bone_start_params;  // owned, t at each bone's start
    int32_t num_joint_frame_adjustments;
    double* joint_frame_adjustments;  // owned, radians
    int32_t num_frame_data;
    struct frame_data* frame_data;  // owned, one per control
    int32_t frame_cache_size;       // 50 n + 1
    frame* frame_cache;             // owned
    transform world_matrix;          // spline space to world
    transform inverse_world_matrix;  // world to spline space
    struct volume_tree volume_tree;
};

// One segment of a spline and the local parameter on it.
struct segment_ref {
    bezier* segment;
    int index;
    double u;
};

// Segment mapping of a global t (not clamped).
void spline_segment_at(segment_ref* out, const _pws* spline, double t);

// Arc length from 0 to t by the length cache (the total for t >= 1).
double spline_cached_length_at(const _pws* spline, double t);

// t at arc length L by bisection on the length cache: 1.0 when L is within tol
// of the total, 0.0 when L < tol; otherwise stops once a step changes the
// length by less than tol (0.0 after 100 steps without).
double spline_param_at_cached_length(const _pws* spline, double L, double tol);
