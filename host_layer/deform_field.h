// deform_field.h: the deform field's evaluation, todd_flanders, the cylinder
// build ned_flanders, the cache resets helen_lovejoy and marge_simpson (all
// declared in host_layer/exports.h), the cache record DeformFieldCache and
// the evaluation's steps.
//
// The node's attributes come as a table of 18 `const MObject*` entries
// (DeformFieldAttribute gives each index). todd_flanders deep-copies the
// input spline and reuses the cylinder cached in the node's DeformFieldCache
// when spacing is not uniform and every ring-shaping input, the spline (by
// mona_simpson) and the ring parameters are unchanged; the output then
// carries worldDelta = the new world placement after the old inverse one.
// Otherwise ned_flanders builds a new cylinder: rings (bill_and_marty),
// relaxation (lois_pennycandy: keep_length 1, angle 0.261799388, stiffness
// 1), unfolding when unfoldIterations > 0 (scott_christian), resampling when
// subdivisions >= 2 (ms_albright). Outputs: the deform field
// (QuarlinDeformFieldData), the ring bone parameters, the twist and a matrix
// at every joint.
//
// Ring count: uniform spacing: trunc(5 L density / radius) limited to
// [8, 5120] (L the spline's length; a quotient that is not a number or does
// not fit an int counts as below 8); otherwise (n - 1) / subdivisions + 1 of
// the n-entry table crossSectionParams, whose every subdivisions-th value is
// a ring's bone parameter (the coarse table) while the whole table gives the
// resampled rings' parameters.
//
// Status codes: 0 success; 1 an allocation failed (also: the host could not
// create an output data object); 26 radius is 0; 27 the parameter table has
// fewer than 8 values, its coarse table would have fewer than 8, or
// subdivisions (the stride) is below 1 with non-uniform spacing; 32 radius is
// negative, not a number, below 1e-150 or 1e150 and beyond (its square would
// come near underflow or overflow), or radialSections is below 3; 38 the last coarse
// parameter lies beyond the spline's bones; 39 no spline data; and the codes
// of the copy, the build and its refinements, and the twist (3, 22). After a
// failure before the outputs nothing is written and the cache is untouched;
// a failure while writing the ring parameters or twists leaves the deform
// field written and the cache untouched.
//
// Ownership: DeformFieldCache belongs to the host-side layer (value-
// initialised, destroyed as an object, so its shared pointers are released);
// only this module writes it. Splines are held with freePiecewiseSpline,
// cylinders with freeCylinder; a cylinder's holders always hold its spline.
// Threads: one evaluation per node at a time, on the evaluating thread; the
// build's steps parallelise themselves through parallel_for.
#pragma once

#include "host_layer/core_ptr.h"
#include "spline_core/cylinder.h"
#include "spline_core/pws.h"

#include <maya/MDataBlock.h>
#include <maya/MObject.h>

#include <stdint.h>

#include <memory>

enum DeformFieldAttribute {
    kFieldUnfoldIterations = 0,      // input int
    kFieldUnfoldWeightSmoothing = 1, // input int
    kFieldUnfoldAngleSmoothing = 2,  // input int
    kFieldRadius = 3,                // input double
    kFieldCrossSectionDensity = 4,   // input double
    kFieldRadialSections = 5,        // input int
    kFieldUnfoldLowAngle = 6,        // input double, degrees
    kFieldUnfoldHighAngle = 7,       // input double, degrees
    kFieldUniformSpacing = 8,        // input bool
    kFieldRelaxIterations = 9,       // input int
    kFieldJointTwists = 10,          // output array of doubles
    kFieldTwistInterpolation = 11,   // input short
    kFieldSubdivisions = 12,         // input int
    kFieldCrossSectionParams = 13,   // input double-array data
    kFieldDeformField = 14,          // output QuarlinDeformFieldData
    kFieldRingParams = 15,           // output double-array data
    kFieldJointMatrices = 16,        // output array of matrices
    kFieldSpline = 17,               // input QuarlinSplineData
    kDeformFieldAttributeCount = 18
};

// The node's cache between evaluations; a new record is value-initialised.
struct DeformFieldCache {
    uint32_t valid;
    int32_t unfoldIterations;
    int32_t unfoldWeightSmoothing;
    int32_t unfoldAngleSmoothing;
    double radius;
    int16_t twistInterpolation;
    uint32_t crossSectionCount;
    int32_t radialSections;
    double unfoldLowAngle;
    double unfoldHighAngle;
    int32_t relaxIterations;
    double crossSectionDensity;
    std::shared_ptr<_pws> spline;
    std::shared_ptr<Velmora_Cylinder> cylinder;
};

// The deep copy of the input's spline, held with freePiecewiseSpline. 0, 39
// (no data or no spline) or 1 (or the copy's status).
int copySplineFromData(std::shared_ptr<_pws>& out, MDataBlock& block, const MObject& splineAttribute);
// The input's own spline pointer, shared. 0 or 39. Nothing calls it.
int getSplineFromData(std::shared_ptr<_pws>& out, MDataBlock& block, const MObject& splineAttribute);

// The ring count and, with non-uniform spacing, the coarse table (every
// stride-th entry of the full one) and the full table with its length; both
// null in uniform spacing.
struct ParameterTables {
    CArray<double> coarse;
    CArray<double> full;
    int fullCount = 0;
    int ringCount = 0;
};
// Reads the tables into out. 0, 27 or 1.
int readParameterTable(ParameterTables& out, const _pws* spline, bool uniform, int stride, MDataBlock& block,
                       const MObject& tableAttribute, double crossSectionDensity, double radius);

// *changed = whether the cylinder's ring bone parameters differ from
// full[0 .. cross_sections - 1] by 1e-8 or more; a table of fewer entries
// than the cylinder has rings counts as changed. 0 or 1.
int parameterTableChanged(bool* changed, const Velmora_Cylinder* cylinder, const double* full, int fullCount);

// Writes a new QuarlinDeformFieldData holding the field into the output,
// marked clean. 0, or 1 when the host cannot create the data object.
int outputDeformField(const std::shared_ptr<Velmora_Cylinder>& cylinder, bool rebuilt, const transform& worldDelta,
                      MDataBlock& block, const MObject& attribute, const std::shared_ptr<_pws>& spline);
// The ring bone parameters as double-array data. 0 or 1.
int outputCrossSectionParams(const Velmora_Cylinder* cylinder, MDataBlock& block, const MObject& attribute);
// The cylinder's twist at every joint of its spline. 0, or the twist's status
// (the array then keeps its previous elements).
int outputJointTwists(const Velmora_Cylinder* cylinder, MDataBlock& block, const MObject& attribute);
// The spline frame at every joint (rows tangent, normal, binormal) of the
// cylinder's spline times placement, the spline's world matrix in this evaluation
// (after a reuse the input's, not the one the cylinder was built with: the
// frames are the same, the spline having only moved). Always 0.
int outputJointMatrices(const Velmora_Cylinder* cylinder, const transform& placement, MDataBlock& block,
                        const MObject& attribute);
