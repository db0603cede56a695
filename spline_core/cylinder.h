// cylinder.h: the cylinder record `Velmora_Cylinder`, a tube of surface samples
// around a piecewise spline, with its construction, twist and text dump.
//
// A cylinder has cross_sections rings along its spline, each of
// radial_sections samples spread evenly around the spline's frame at radius.
// The sample of line l (position around the ring, 0 <= l < radial_sections) on
// ring i (position along the spline, 0 <= i < cross_sections) is
// bindings[l * cross_sections + i]: a line is a contiguous run of rings from
// the start of the spline to its end. Line l lies at the angle
// 2 pi l / radial_sections from the frame's normal toward its binormal.
// Beside the samples the cylinder holds three value splines over the spline's
// arc length (spline_core/spline_ops.h): bulge, joint twist, attribute twist.
//
// Bone parameters are those of spline_core/pws.h (bone index plus the share of
// that bone's arc length). Construction reads the spline's length and point
// caches (and its frame cache and volume tree), so the spline must be built
// with all its caches first; only the bone fractions use exact lengths.
//
// Tolerances: approx_equal (1e-7) for t at 0 and 1 in the joint twist; the
// value-spline lookups use 1e-6.
//
// Status codes: 0 success, 1 allocation failed, 3 no bracketing joints or
// frame samples (twist), 22 a value spline holds no segment for the requested
// arc length, 32 fewer than 1 ring or line, no ring parameters where they
// are read, uniform rings on a spline without bones, or too few frame_data
// entries for a value spline (also from the value-spline construction), 41 a
// count that does not fit (more than 32767 frame_data entries, more samples
// than an int32 holds). A failing construction stops at once and leaves what it built
// (bindings, earlier value splines) in the record for the caller to release.
//
// Ownership: the cylinder borrows its spline (never freed through it) and owns
// its bindings and value splines. Copying a record bytewise shares them; of
// records that share value splines, all but one are released with
// eddie_and_lou (bindings only) and one with dr_marvin_monroe. The record
// itself always belongs to the caller.
//
// Threads: construction fills the rings (one task per ring) and the closest
// parameters (one task per sample) through parallel_for; each task writes
// only its own samples and reads the spline, so the result does not depend
// on the thread count. The twist lookups and reads of samples only read the
// cylinder and its spline, so any number of threads may query one built
// cylinder.
//
// Exported (spline_core/exports.h): bill_and_marty, eddie_and_lou,
// dr_marvin_monroe, waylon_smithers, jasper_beardly.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "spline_core/geometry.h"
#include "spline_core/pws.h"

// One surface sample of a cylinder.
struct cylinder_binding {
    _pws* spline;                     // the cylinder's spline (borrowed)
    point base_position;              // spline point at base_param (w = 1)
    vec3 offset;                      // current offset of the surface sample from base_position
    vec3 original_offset;             // radius (cos a normal + sin a binormal), as built
    vec3 normalized_original_offset;  // original_offset / radius
    struct frame frame;               // spline frame at base_param
    double closest_param;             // t nearest to base_position + offset, at construction
    double base_param;                // spline t of the ring
    double ring_bone_param;           // bone parameter at which the ring was placed
};

struct Velmora_Cylinder {
    _pws* spline;  // borrowed
    int32_t cross_sections;
    int32_t radial_sections;
    double radius;
    int32_t twist_interpolation_type;  // 1: joint adjustments + frame twist; else the value splines
    cylinder_binding* bindings;        // owned, radial_sections * cross_sections
    _pws bulge_spline;                 // value spline: bulge over arc length
    _pws joint_twist_spline;           // value spline: joint twist adjustment over arc length
    _pws attr_twist_spline;            // value spline: control twist over arc length
};

// Clears spline, bindings, both counts and the value splines (kent_brockman);
// radius and twist_interpolation_type are left as they were.
void init_cylinder(Velmora_Cylinder* cylinder);
// Allocates radial_sections * cross_sections samples (contents undefined); 0 or 1.
int alloc_cylinder_bindings(Velmora_Cylinder* cylinder);

// Frees bindings (then null); value splines untouched.
// exported: void eddie_and_lou(Velmora_Cylinder* cylinder)

// Frees bindings and the three value splines (free_spline), nulls spline,
// then flushes standard output and returns fflush's result (0 on success).
// exported: int dr_marvin_monroe(Velmora_Cylinder* cylinder)

// Builds the whole cylinder around a spline with all its caches:
// cross_sections rings of radial_sections samples at radius, at the bone
// parameters ring_bone_params[0 .. cross_sections - 1] (read only when uniform
// is 0) or, when uniform is non-zero, at equal shares of the arc length; then
// the three value splines and every sample's closest_param. 0, 1, 32, 41 or
// the value-spline status.
// exported: int bill_and_marty(Velmora_Cylinder* cylinder, _pws* spline, int32_t cross_sections,
//                              int32_t radial_sections, int32_t uniform, const double* ring_bone_params,
//                              double radius)

// Ring i at arc-length share i / (cross_sections - 1) (a single ring at 0).
// 0, 1 (the fraction buffer) or 32 (a spline without bones).
int compute_uniform_rings(Velmora_Cylinder* cylinder, _pws* spline, int32_t cross_sections, double radius);

// Fills ring i (every line) at bone parameter bone_param.
void compute_cylinder_ring(Velmora_Cylinder* cylinder, int32_t ring, double radius, double bone_param);

// fractions[k] = exact arc length to bone k's start / exact total length
// (num_bones entries).
void bone_length_fractions(double* fractions, const _pws* spline);

// Bone parameter at arc-length share f, by the fractions.
double fraction_to_bone_param(const _pws* spline, const double* fractions, double f);

// The joint twist value spline: one key per joint frame adjustment, at the
// cached arc length of frame_data[0] and of each later entry with
// has_frame_adjustment. 0, 1, 32 or 41.
int build_joint_twist_spline(_pws* value_spline, const _pws* spline);

// The cylinder's twist at bone parameter bone_param and spline t (both name
// the same place). Type 1: joint_twist_at + frame_twist_at; other types: the
// joint and attribute twist value splines at the cached arc length of t.
// 0, 3 or 22 (the output then holds the sum so far).
// exported: int waylon_smithers(double* twist, const Velmora_Cylinder* cylinder, double bone_param, double t)

// The same with a choice of caches for the value-spline branch: the arc
// length from the length cache (use_length_cache) or exact, the value-spline
// points from the point cache (use_point_cache) or exact. Type 1 ignores both.
int cylinder_twist_at(double* twist, const Velmora_Cylinder* cylinder, double bone_param, double t,
                      int use_point_cache, int use_length_cache);

// y of one of the cylinder's value splines at arc length X: the point at
// spline_param_at_x(X) to 1e-6, from the point cache (use_point_cache) or
// exact. 0, or 22 with *out unwritten.
int value_spline_y_at(double* out, const _pws* value_spline, double X, int use_point_cache);

// Joint frame adjustment at t, interpolated in bone parameter b between the
// joints bracketing t: 0 at t ~ 0, the last adjustment at t ~ 1. 0 or 3.
int joint_twist_at(double* twist, const _pws* spline, double bone_param, double t);

// bone_params[i] = ring_bone_param of ring i on line 0 (cross_sections doubles).
// exported: void jasper_beardly(double* bone_params, const Velmora_Cylinder* cylinder)

// The whole record as text, each line starting with prefix and flushed.
void print_cylinder(FILE* stream, const Velmora_Cylinder* cylinder, const char* prefix);

// base_position + offset (w = 1).
void binding_surface_point(point* out, const cylinder_binding* sample);
// radial_sections * cross_sections.
int32_t cylinder_sample_count(const Velmora_Cylinder* cylinder);
// Sample (line, ring).
inline const cylinder_binding* cylinder_sample(const Velmora_Cylinder* c, int32_t line, int32_t ring)
{
    return &c->bindings[static_cast<size_t>(line) * static_cast<size_t>(c->cross_sections) +
                        static_cast<size_t>(ring)];
}
double binding_closest_param(const cylinder_binding* sample);
