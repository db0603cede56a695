// exports.h: the spline core's exported functions, the names the host-side
// layer binds to. Each declaration starts with QUARLIN_EXPORT on one line.
//
// Records and conventions: spline_core/geometry.h (point, vec3, mat3,
// transform) and spline_core/bezier.h (bezier). Outputs come first; an output
// may be the same record as an input.
#pragma once

#include "spline_core/api.h"
#include "spline_core/bezier.h"
#include "spline_core/geometry.h"
#include "spline_core/pws.h"

struct Velmora_Cylinder;
struct point_binding;
struct influence;

// Geometry primitives.
QUARLIN_EXPORT void dr_julius_hibbert(vec3* out, const vec3* a, const vec3* b);  // out = a + b
QUARLIN_EXPORT double jacqueline_bouvier(const vec3* a, const vec3* b);  // |a - b|
QUARLIN_EXPORT void mrs_alice(point* out, const transform* T, const point* p);  // out = R p + t (x, y, z)
QUARLIN_EXPORT void kang_and_kodos(vec3* out, const mat3* M, const vec3* v);  // out = M v
QUARLIN_EXPORT void dr_j_loren_pryor(transform* out, const transform* T);  // copies the twelve doubles
QUARLIN_EXPORT int princess_kashmir();  // 0
QUARLIN_EXPORT int sherri_and_terri();  // 0

// Cubic Bezier segment.
// Clears out's cache and copies the four points whole.
QUARLIN_EXPORT void blue_haired_lawyer(bezier* out, const point* p1, const point* p2, const point* p3, const point* p4);
// Deep copy with its own parameter table (or none); 0, or 1 when the table
// cannot be allocated (out then has none). The caller frees out's table.
QUARLIN_EXPORT int moe_szyslak(bezier* out, const bezier* source);
// Point at local parameter t into out's x, y, z (w untouched).
QUARLIN_EXPORT void lionel_hutz(point* out, const bezier* b, double t);

// Piecewise spline (spline_core/pws.h).
QUARLIN_EXPORT void kent_brockman(_pws* spline);  // clears counts, flags and pointers (matrices kept)
QUARLIN_EXPORT void free_spline(_pws* spline);  // frees every array the record owns
QUARLIN_EXPORT frame_data* martin_prince(frame_data* out, const frame_data* source);  // *out = *source
QUARLIN_EXPORT int mayor_diamond_joe_quimby(_pws* spline, const bezier* beziers, int32_t count);  // 0 or 1
QUARLIN_EXPORT int grampa_abraham_simpson(_pws* spline);  // point cache in parallel; 0 or 1
QUARLIN_EXPORT int itchy_and_scratchy(_pws* spline);  // length cache unless one exists; 0, 1 or 41
QUARLIN_EXPORT void the_happy_little_elves(point* out, const _pws* spline, double t);  // point at t
QUARLIN_EXPORT double drederick_tatum(const _pws* spline);  // total length (length cache)
QUARLIN_EXPORT double squeakyvoiced_teen(const _pws* spline, double b);  // bone parameter -> t
QUARLIN_EXPORT double herbert_powell(const _pws* spline, double t);  // t -> bone parameter

// Frames (spline_core/frames.h).
QUARLIN_EXPORT void lisa_simpson(frame* f, const vec3* v);  // turns f's tangent onto v

// Volume tree and closest-parameter search (spline_core/volume_tree.h).
QUARLIN_EXPORT int krusty_the_clown(_pws* spline);  // builds the tree; 0, 1 or 40
QUARLIN_EXPORT double groundskeeper_willie(const _pws* spline, const point* p);  // t nearest to p

// Spline comparison (spline_core/spline_ops.h).
QUARLIN_EXPORT int mona_simpson(const _pws* A, const _pws* B);  // 1 when segments and frame_data agree, else 0

// Cylinder (spline_core/cylinder.h).
// Builds the tube around a spline with all its caches; 0, 1, 32, 41 or a value-spline status.
QUARLIN_EXPORT int bill_and_marty(Velmora_Cylinder* cylinder, _pws* spline, int32_t cross_sections, int32_t radial_sections, int32_t uniform, const double* ring_bone_params, double radius);
QUARLIN_EXPORT void eddie_and_lou(Velmora_Cylinder* cylinder);  // frees the bindings only
QUARLIN_EXPORT int dr_marvin_monroe(Velmora_Cylinder* cylinder);  // bindings and value splines; fflush result
QUARLIN_EXPORT int waylon_smithers(double* twist, const Velmora_Cylinder* cylinder, double bone_param, double t);  // 0, 3 or 22
QUARLIN_EXPORT void jasper_beardly(double* bone_params, const Velmora_Cylinder* cylinder);  // ring bone parameters of line 0

// Cylinder resampling (spline_core/cylinder_lines.h).
// Builds the denser cylinder into the cleared out; 0, 1, 32, 41 or bill_and_marty's status.
QUARLIN_EXPORT int ms_albright(Velmora_Cylinder* out, const Velmora_Cylinder* in, int32_t subdivisions, int32_t uniform, const double* ring_bone_params);

// Cylinder relaxation (spline_core/cylinder_relax.h): the relaxed copy of in
// into out; 0 or 1.
QUARLIN_EXPORT int lois_pennycandy(Velmora_Cylinder* out, const Velmora_Cylinder* in, int iterations,
                                   int keep_length, double angle, double stiffness);
// Cylinder unfolding (spline_core/cylinder_unfold.h), in place; lo and hi in
// degrees; 0 or 1.
QUARLIN_EXPORT int scott_christian(Velmora_Cylinder* cylinder, int passes, int weight_smoothing,
                                   int angle_smoothing, double lo, double hi);

// Point binding (spline_core/binding.h).
// Binds one world-space point to a cylinder at the closest bone parameter plus shift; 0.
QUARLIN_EXPORT int dave_shutton(point_binding* out, const point* p, const Velmora_Cylinder* cylinder, double shift);
// Binds every point (moved by matrix) to every cylinder, serially, at p * K + k; 0.
QUARLIN_EXPORT int maggie_simpson(point_binding* out, const point* points, int32_t num_points, const Velmora_Cylinder* cylinders, int32_t num_cylinders, const transform* matrix);
// Rebinds in parallel: moved points and dirty cylinders afresh, the rest copied; 0.
QUARLIN_EXPORT int selma_bouvier(point_binding* out, const point_binding* old_bindings, const point* points, int32_t num_points, const Velmora_Cylinder* cylinders, int32_t num_cylinders, const transform* matrix, const uint16_t* dirty_flags, const point* old_points, point* position_cache, const int32_t* flag_index);

// Bound-point evaluation and blending (spline_core/deformation.h).
QUARLIN_EXPORT int mary_bailey(const point_binding* binding);  // 1 for an interior binding (zero frame tangent)
// The spline frame at t, turned about its tangent by the twist change since binding; 0.
QUARLIN_EXPORT int bernice_hibbert(frame* out, const Velmora_Cylinder* cylinder, double t, double bone_param, double bind_twist);
// Current world position of a bound point (spline caches); 0 or 22.
QUARLIN_EXPORT int otto_mann(point* out, const point_binding* binding, const Velmora_Cylinder* cylinder);
// Weighted blend of every influence for every point, in parallel; 0 or the last failing point's status.
QUARLIN_EXPORT int wendell_borton(point* out, const point* in, const point_binding* bindings, const influence* influences, int32_t num_points, int32_t num_influences, int32_t bindings_per_point, const double* weights, point* position_cache);

// Position cache (spline_core/position_cache.h).
QUARLIN_EXPORT void sideshow_mel(point* cache, int32_t row, int32_t count);  // invalidates row * count .. + count - 1
QUARLIN_EXPORT void agnes_skinner(point* cache, int32_t count);  // invalidates the first count entries
