// pws.h: the piecewise cubic Bezier spline record `_pws`, its caches and its
// parameter lookups.
//
// A spline of n segments runs over the global parameter t in [0, 1], spread
// evenly: segment i = trunc(n t), local u = (t - i/n) n; t within 1e-7 of 1
// maps to the end (u = 1) of the last segment. Callers keep t in [0, 1]; a t
// just outside stays on the first or last segment (or cache interval) and
// extrapolates it, it never indexes outside an array.
//
// A bone parameter b is a bone index k plus the fraction r of that bone's
// arc length; b = num_bones is the end of the spline.
//
// Caches, built by the spline node in this order: point cache
// (grampa_abraham_simpson; entry i at t = i / (size - 1), point_cache_size set
// by the caller, 32 * 2^k + 1 for the volume tree), length cache
// (itchy_and_scratchy; 30 n entries, entry k = arc length to t = k / (size - 1),
// the last one the total), segment parameter tables (build_param_tables), frame
// cache (spline_core/frames.h), volume tree (spline_core/volume_tree.h). The
// cached lookups need the length cache, spline_param_at_length and the bone
// conversions also the parameter tables. Once the length cache exists, every
// segment's stored length counts as measured, 0 included (its build measures
// each segment once); before, a stored 0 means "not measured yet".
//
// Tolerances: approx_equal (|a - b| < 1e-7) for t near 0 and 1; the bisections
// take their own tolerance.
//
// Status codes: 0 success, 1 allocation failed (copy_spline,
// mayor_diamond_joe_quimby, grampa_abraham_simpson, itchy_and_scratchy,
// build_param_tables, bezier_build_param_table), 41 a segment count whose
// cache size does not fit an int (itchy_and_scratchy).
//
// Ownership: every array of the record, the segments' parameter tables
// included, belongs to the record and is released by free_spline; the record
// itself belongs to its holder. kent_brockman clears without freeing.
//
// Threads: the builders write the record and run on one thread (the point
// cache fills its entries in parallel through parallel_for). Every lookup only
// reads the record, so any number of threads may query one built spline.
//
// Exported (spline_core/exports.h): kent_brockman, free_spline, martin_prince,
// mayor_diamond_joe_quimby, grampa_abraham_simpson, itchy_and_scratchy,
// the_happy_little_elves, drederick_tatum, squeakyvoiced_teen, herbert_powell.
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

// ---- lifecycle ---------------------------------------------------------------

// Every count, flag and array pointer to 0 / null (tree_size included); the
// two matrices are left as they are. Frees nothing.
// exported: void kent_brockman(_pws* spline)

// Frees every array (and every segment's table) and nulls the pointers;
// num_beziers and num_joint_frame_adjustments become 0, the other counts and
// flags keep their values. Harmless to call twice.
// exported: void free_spline(_pws* spline)

// Deep copy: out shares no array (nor parameter table) with source. out is
// overwritten, not freed first. 0, or 1 with out freed.
int copy_spline(_pws* out, const _pws* source);

// Frees count segments' tables, then the array (null: nothing).
void free_segments(bezier* segments, int32_t count);

// exported: frame_data* martin_prince(frame_data* out, const frame_data* source): *out = *source

// Replaces the segments (and frees the spline's previous ones) by a deep copy
// of count segments, each with its own copy of its table; the caller keeps
// what it passed. Nothing else changes. 0, or 1 with no segments left.
// exported: int mayor_diamond_joe_quimby(_pws* spline, const bezier* beziers, int32_t count)

// ---- caches ------------------------------------------------------------------

// (Re)builds the point cache of point_cache_size entries in parallel. 0, or 1
// with point_cache null.
// exported: int grampa_abraham_simpson(_pws* spline)

// parallel_for callback: entry `index` of the point cache of the _pws in data.
void point_cache_task(int index, void* data, void* mutex, void (*lock)(void*),
                      void (*unlock)(void*));

// Builds the length cache (30 n entries) unless one exists; measures and
// stores every segment's length, each once. 0; 1 without memory (the cache
// stays null); 41 when 30 n does not fit an int (size 0, cache null).
// exported: int itchy_and_scratchy(_pws* spline)

// Builds segment b's 15-entry table (bezier.h) unless one exists, using the
// spline's length cache and segment mapping; start = spline arc length at the
// segment's start. Returns 0, or 1 when the table cannot be allocated.
int bezier_build_param_table(bezier* b, const _pws* spline, double start);

// Every segment's parameter table (needs the length cache). 0 or 1.
int build_param_tables(_pws* spline);

// ---- lookups (read only) -------------------------------------------------------

// Segment mapping of t. A spline without segments gives a null segment.
void spline_segment_at(segment_ref* out, const _pws* spline, double t);

void spline_point_exact(point* out, const _pws* spline, double t);  // x, y, z

// Point at t: with cache_points, interpolated in the point cache (t >= 1 or
// near 1: the last entry, copied whole); otherwise, or when no point cache of
// at least 2 entries exists, evaluated exactly.
// exported: void the_happy_little_elves(point* out, const _pws* spline, double t)

// Derivative by the local parameter of the mapped segment.
void spline_derivative_at(vec3* out, const _pws* spline, double t);

double spline_length_at(const _pws* spline, double t);         // exact, from 0 to t
double spline_cached_length_at(const _pws* spline, double t);  // by the length cache
// exported: double drederick_tatum(const _pws* spline): the last length-cache entry
double spline_length_fraction_at(const _pws* spline, double t);         // exact / exact total
double spline_cached_length_fraction_at(const _pws* spline, double t);  // cached / total

double spline_param_from_segment(int index, const _pws* spline, double u);  // (index + u) / n

// t at arc length L by bisection on the length cache: 1.0 when L is within tol
// of the total, 0.0 when L < tol; otherwise stops once a step changes the
// length by less than tol (0.0 after 100 steps without).
double spline_param_at_cached_length(const _pws* spline, double L, double tol);
// The same for count lengths at once: out[i] is exactly
// spline_param_at_cached_length(spline, L[i], tol). The bisections run side by
// side, so their chains of dependent steps overlap.
void spline_params_at_cached_lengths(double* out, const _pws* spline, const double* L, int count,
                                     double tol);
// The same on exact lengths.
double spline_param_at_length_bisect(const _pws* spline, double L, double tol);

// t at arc length L through the segment lengths and parameter tables; 1.0
// beyond the end or without segments.
double spline_param_at_length(const _pws* spline, double L);
double spline_param_at_length_fraction(const _pws* spline, double f);  // L = f * total

// Bone parameter to t with cached length fractions (1.0 for b >= num_bones;
// a b below 0 is read as 0).
// exported: double squeakyvoiced_teen(const _pws* spline, double b)
// The same with exact length fractions (still scaled by the cached total).
double bone_param_to_spline_param(const _pws* spline, double b);
// t to bone parameter: num_bones at t ~ 1, 0 at t ~ 0; k for a bone k of
// no (cached) length. The first bone whose range holds t is found by binary
// search, which relies on bone_start_params being non-decreasing and at most
// 1 (as the spline node builds them).
// exported: double herbert_powell(const _pws* spline, double t)
