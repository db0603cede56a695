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
// that bone's arc length).
//
// Status codes: 0 success, 1 allocation failed, 3 no bracketing joints or
// frame samples (twist), 22 a value spline holds no segment for the requested
// arc length, or the status of the value-spline construction.
//
// Ownership: the cylinder borrows its spline (never freed through it) and owns
// its bindings and value splines. Copying a record bytewise shares them; of
// records that share value splines, all but one are released with
// eddie_and_lou (bindings only) and one with dr_marvin_monroe.
//
// Threads: construction writes the record on one thread; the twist lookups
// and reads of samples only read the cylinder and its spline, so any number
// of threads may query one built cylinder.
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
