// deformation.h: moving bound points (spline_core/binding.h) with their
// current cylinders, and the deformer's blend of weighted influences.
//
// deform_bound_point gives the current world position of one point bound to
// one cylinder: an end binding (non-zero frame.tangent) carries its spline
// offset through the spline frame at its bone parameter, turned by the change
// of the cylinder's twist; an interior binding follows its surface cell,
// shifted around the tube by the change of twist, keeping its bind-time
// distance beyond the surface. The offset is scaled by the cylinder's bulge
// and the result taken to world space by the spline's world_matrix.
//
// wendell_borton blends, for every point in parallel, the influences of a
// deformer by per-point weights that are not normalised: a cylinder influence
// (kind 0) through its binding, or through the point's cached position moved
// by world_delta when the cylinder's spline is unchanged; a matrix influence
// (kind 1) through second_matrix after first_matrix; any other kind adds
// nothing. Influences of weight 1e-6 or less are skipped; a skipped
// cylinder influence whose spline changed invalidates the point's cache
// entry, which could no longer be served.
//
// Layouts: bindings of point p at p * bindings_per_point + k (k counting the
// cylinder influences only, in influence order); weights of point p at
// p * num_influences + i; position cache entry (k, p) at k * num_points + p
// (spline_core/position_cache.h: an entry of +infinity x, y, z is invalid).
//
// Tolerances: 1e-7 (approx_equal) for zero vectors and the bone parameter at
// 0; 1e-6 for the bulge lookup and the weights.
//
// Status codes: 0 success; 22 the bulge value spline holds no segment for the
// arc length (or Newton did not converge). wendell_borton returns the status a
// failing point stored last (record_parallel_failure_last: which point that
// is depends on the order the tasks run in); the other points are blended in
// full. Twist statuses inside the offsets are ignored (a failed twist gives
// its partial value).
//
// Threads: wendell_borton runs one task per point through parallel_for; a
// task writes only its own out point and cache entries and reads the shared
// influences, bindings, cylinders and weights; the failure status is stored
// under the region's mutex. Evaluation only reads cylinders and splines.
// Ownership: every array belongs to the caller (the deformer's cache);
// influences borrow their cylinders for the call. Nothing here allocates.
//
// Exported (spline_core/exports.h): mary_bailey, bernice_hibbert, otto_mann,
// wendell_borton.
#pragma once

#include <stdint.h>

#include "spline_core/binding.h"
#include "spline_core/cylinder.h"
#include "spline_core/geometry.h"
#include "spline_core/parallel_loop.h"

struct influence {
    uint16_t kind;               // 0 cylinder, 1 matrix; other values contribute nothing
    Velmora_Cylinder* cylinder;  // current cylinder (borrowed for the call)
    uint32_t rebuilt;            // the cylinder was built afresh in this evaluation
    uint32_t spline_unchanged;   // its spline equals the one the cached positions were made with
    transform world_delta;       // carries a position made with a reused cylinder into the current world
    uint32_t is_empty;           // the field holds no cylinder (not read here)
    transform first_matrix;      // matrix influence, applied first
    transform second_matrix;     // matrix influence, applied after first_matrix
};

// Data of one wendell_borton region, read by deform_point_task.
struct blend_task_data {
    point* out;
    const point* in;
    const point_binding* bindings;
    const influence* influences;
    int32_t num_points;
    int32_t num_influences;
    int32_t bindings_per_point;
    const double* weights;
    point* position_cache;
    parallel_failure failure;  // the last failing point's status (0 when none failed)
};

// Current world position of one bound point into out's x, y, z. The flags
// choose the spline's point and length caches (1) or exact evaluation (0).
// 0, or 22 with out unwritten.
int deform_bound_point(point* out, const point_binding* binding, const Velmora_Cylinder* cylinder,
                       int use_point_cache, int use_length_cache);

// exported: int otto_mann(point* out, const point_binding* binding, const Velmora_Cylinder* cylinder)
// exported: int mary_bailey(const point_binding* binding): 1 for an interior binding
// exported: int bernice_hibbert(frame* out, const Velmora_Cylinder* cylinder, double t, double bone_param,
//                               double bind_twist)

// Offset of an end binding at spline t: its spline offset carried from its
// stored frame to the (twisted) frame at t. Returns 0.
int binding_offset_through_frames(vec3* out, const point_binding* binding, const Velmora_Cylinder* cylinder,
                                  double t);
// Offset of an interior binding at spline t from its twisted surface cell:
// along the surface's current direction (the spline offset turned as the
// surface turned; when it has not turned, or turned right round, along plus
// or minus the spline offset), of length |surface now| + |spline_offset| -
// |surface_offset| in both cases, so the result is continuous in the twist.
// Returns 0.
int binding_offset_from_surface(vec3* out, const point_binding* binding, const Velmora_Cylinder* cylinder,
                                double t, int use_point_cache, int use_length_cache);

// exported: int wendell_borton(point* out, const point* in, const point_binding* bindings,
//                              const influence* influences, int32_t num_points, int32_t num_influences,
//                              int32_t bindings_per_point, const double* weights, point* position_cache)

// parallel_for callback of wendell_borton: blends point `index`.
void deform_point_task(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*));

// The cell shift of a twist change: line step *lines and fraction *u (the
// binding's cell_u added, wrapped into the next line past 1.0) for the twist
// difference in radians.
void cell_shift_by_twist(int32_t* lines, double* u, double twist_change, double cell_u, int32_t radial_sections);

// Joint lookups over a spline's frame_data (one entry per control, bone k
// starting at entry k). The joint of the bone of b: its number among the
// entries with is_joint set, counting the last joint at or before the bone's
// entry; -1 when no entry up to it is a joint. b below 0 is bone 0, b past the
// entries the last entry's bone.
int bone_joint_number(const _pws* spline, double b);
// Entries from index up to the next entry after it with is_joint set (1 when
// the next entry is a joint); the entries left after index when none is.
int entries_to_next_joint(const _pws* spline, int index);
// The first frame_data index whose param is at or after the spline t of bone
// parameter b (squeakyvoiced_teen); num_frame_data when every entry lies before.
int frame_data_index_at_bone_param(const _pws* spline, double b);
