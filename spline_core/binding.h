// binding.h: binding points of a deformed geometry to cylinders
// (spline_core/cylinder.h), once in the rest pose, and the surface walk that
// finds the surface cell a point lies over.
//
// A binding records where along the cylinder's spline the point lies (a bone
// parameter), its offset from the spline point there, the cylinder's twist
// there, and, for points away from the spline's ends, the surface cell
// (radial_cell, cross_cell) that the ray from the spline toward the point
// crosses and where in it (cell_u around the tube, cell_v along it, both in
// [0, 1]).
//
// End bindings: when the binding's spline t is within 0.001 of 0 or 1, when
// the surface walk leaves the tube at an end ring, or when the point lies on
// the spline itself (its direction from the spline is the zero vector within
// 1e-7 per component, so it has no side of the tube to bind to), the binding
// holds the whole spline frame at its bone parameter in `frame` and the
// evaluation carries spline_offset through frames. Interior bindings have a
// zero frame.tangent (and normal and binormal), which is what marks them.
// A cylinder with fewer than 2 rings or no samples binds every point as an
// end binding.
//
// Every binding is written whole: fields a step leaves unset are 0 (for
// interior bindings frame.spline_param; cell_v when the walk gives up before
// reaching a cell, status 8, which leaves the cell where the walk stopped and
// cell_u from the starting angle).
//
// Layout: the binding of point p to cylinder k of K is at index p K + k. The
// position cache (spline_core/position_cache.h) holds one row of num_points
// points per cylinder, entry k num_points + p.
//
// Tolerances: 0.001 in t for the end test, 1e-7 for point equality
// (vec3_equal) in the rebinding and for the zero direction.
//
// Status codes: dave_shutton, maggie_simpson and selma_bouvier return 0 (the
// twist's and the walk's statuses are not passed on); the walk returns 0 or 8
// (the 100th step without settling).
//
// Threads: maggie_simpson binds serially; selma_bouvier binds in parallel
// through parallel_for, each task writing only its own point's bindings and
// cache entries, reading the cylinders, points and flags; no lock is taken.
// Binding only reads the cylinders and their splines.
// Ownership: binding arrays and the position cache belong to the caller (the
// deformer's cache); nothing here allocates.
//
// Exported (spline_core/exports.h): dave_shutton, maggie_simpson, selma_bouvier.
#pragma once

#include <stdint.h>

#include "spline_core/cylinder.h"
#include "spline_core/geometry.h"

struct point_binding {
    vec3 spline_offset;         // the point (spline space) minus the spline point at bone_param
    double bone_param;          // closest_bone_param + the caller's shift
    double closest_bone_param;  // bone parameter of the spline point closest to the point
    double bind_twist;          // cylinder twist at bone_param
    int32_t radial_cell;        // line index of the surface cell
    int32_t cross_cell;         // ring index of the surface cell
    double cell_u;              // position in the cell around the tube, [0, 1]
    double cell_v;              // position in the cell along the tube, [0, 1]
    vec3 surface_offset;        // surface point minus the spline point, chord corrected to arc
    struct frame frame;         // end bindings: the spline frame; interior: zero vectors
};

// exported: int dave_shutton(point_binding* out, const point* p, const Velmora_Cylinder* cylinder, double shift)
// exported: int maggie_simpson(point_binding* out, const point* points, int32_t num_points,
//                              const Velmora_Cylinder* cylinders, int32_t num_cylinders, const transform* matrix)
// exported: int selma_bouvier(...): see spline_core/exports.h

// Data of one selma_bouvier region, read by bind_point_task.
struct rebind_task_data {
    point_binding* bindings;
    const point_binding* old_bindings;
    const point* points;
    int32_t num_points;
    const Velmora_Cylinder* cylinders;
    int32_t num_cylinders;
    const transform* matrix;
    const uint16_t* dirty_flags;
    const point* old_points;
    point* position_cache;
    const int32_t* flag_index;
};

// parallel_for callback of selma_bouvier: rebinds point `index`.
void bind_point_task(int index, void* data, void* mutex, void (*lock)(void*), void (*unlock)(void*));

// The surface walk from the start cell (radial_cell set, cell_u set) along the
// ray origin + s direction, spline t given for the start ring. Writes the
// cell fields (or an end binding with end_frame). 0 or 8.
int walk_to_surface_cell(point_binding* binding, const Velmora_Cylinder* cylinder, const vec3* origin,
                         const vec3* direction, const frame* end_frame, double t);

// The walk's first ring index on line `line` at spline t (with the end tests).
void start_cross_cell(int32_t* out, const Velmora_Cylinder* cylinder, int32_t line, double t);
// The same without the end tests: the first i in 0 .. n - 3 with
// C(i) <= t < C(i + 1), 0 when C(1) > t, else n - 2.
void start_cross_cell_inner(int32_t* out, const Velmora_Cylinder* cylinder, int32_t line, double t);

// Starting cell around the tube from the direction d in frame f:
// the angle atan2(d . binormal, d . normal) in [0, 2 pi) as a line index and
// fraction (a non-finite angle gives line 0, fraction 0).
void angle_to_cell(int32_t* radial_cell, double* cell_u, const vec3* d, const frame* f, int32_t radial_sections);

// Makes b an end binding: frame = f, cell fields and surface_offset zero.
void write_end_binding(point_binding* b, const frame* f);

// One miss step of the walk from the binding's cell: classifies where the ray
// meets the cell's plane (keeping *code when the ray is parallel to it) and
// steps the binding's cell indices by the code. Returns 9 when the point
// classifies as 9 (no neighbour named), else 0.
int walk_miss_step(point_binding* b, int* code, const Velmora_Cylinder* cylinder, const vec3* origin,
                   const vec3* direction);

// Binds p (world space) to every cylinder with shift 0 into out[0 .. K).
void bind_point_to_cylinders(point_binding* out, const point* p, const Velmora_Cylinder* cylinders,
                             int32_t num_cylinders);
