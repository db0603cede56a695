// spline_node.h: the spline node's evaluation, principal_seymour_skinner
// (declared in host_layer/exports.h), and its steps.
//
// The node's attributes come as a table of 33 `const MObject*` entries
// (SplineNodeAttribute gives each index). The chain of controls (input 3) is
// split into groups at interior joints and a smooth chain of cubic segments is
// fitted through each group's control positions. A request for a grouped
// segment output or an end extension (the light outputs) writes only those;
// any other request joins the groups with a bridging segment at each interior
// joint and writes the flat segments, the world matrix, the total and per-bone
// lengths and the built spline as QuarlinSplineData. Nothing is cached between
// evaluations except the list of light outputs, filled once from the first
// call's table.
//
// Status codes: 0 success; 1 allocation failed; 11 the first control is not a
// joint; 12 the last is not; 16 the joined spline lacks n + G - 2 segments;
// 17 a joint lies within 1e-7 of a neighbouring control (joining); 32 a
// control's matrix, twist or bulge or the world matrix is not finite, the
// world matrix (either path) or the last control's matrix (light path, end
// extension) cannot be inverted, or an output would not be finite (overflow);
// 23 fewer than 2 controls; 24 the control indices are not exactly 0 to
// n - 1; 41 a group holds more controls than a 16-bit count; 40 more than 256
// joined segments (the volume tree's limit); and the codes of fitting (32),
// joining and the spline build (spline_assembly.h).
//
// What a failure leaves written: a light-path failure, and a full-path
// failure before the spline build (reading, fitting, joining, 16, the finite
// checks of the flat segments and of the lengths), write nothing. A failed
// spline build leaves the outputs 2, 20, 21 and 22 written. Output 31 is
// written only with a new spline: after any failure it keeps its last good
// spline and is not marked clean, so the host asks for it again.
//
// Runs on the evaluating thread; the spline's point cache fills in parallel.
#pragma once

#include "host_layer/spline_assembly.h"

#include <maya/MDataBlock.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>

#include <vector>

enum SplineNodeAttribute {
    kSplineSegmentGroups = 0,      // output compound array, one element per group
    kSplineGroupSegments = 1,      // output compound array, child of 0
    kSplineFlatSegments = 2,       // output compound array
    kSplineControls = 3,           // input compound array
    kSplineControlDistance = 4,    // distance, child of 3
    kSplineControlTwist = 5,       // angle, child of 3
    kSplineControlBulge = 6,       // double, child of 3
    kSplineControlMatrix = 7,      // matrix, child of 3
    kSplineControlAxis = 8,        // short, child of 3
    kSplineControlIsJoint = 9,     // bool, child of 3
    kSplineControlInheritTwist = 10,  // bool, child of 3
    kSplineGroupP1 = 11,           // vectors p1..p4, children of 1 (11..14)
    kSplineFlatP1 = 15,            // vectors p1..p4, children of 2 (15..18)
    kSplineWorldMatrixIn = 19,     // input matrix
    kSplineWorldMatrixOut = 20,    // output matrix
    kSplineTotalLength = 21,       // output double
    kSplineBoneLengths = 22,       // output array of doubles
    kSplineStartExtensionP1 = 23,  // output vectors p1..p4 (23..26)
    kSplineEndExtensionP1 = 27,    // output vectors p1..p4 (27..30)
    kSplineData = 31,              // output QuarlinSplineData
    kSplineControlFrameAdjustment = 32,  // bool, child of 3
    kSplineAttributeCount = 33
};

typedef std::vector<std::vector<bezier>> SegmentGroups;

// Reads input 3 into control groups (an interior joint ends one group and
// starts the next). *count = the element count in every case. 0, 23, 24, 11,
// 12 or 32 (a control holds a non-finite number).
int readControlChain(ControlGroups& groups, int* count, MDataBlock& block, const MObject& controls,
                     const MObject& distance, const MObject& twist, const MObject& bulge,
                     const MObject& matrix, const MObject& axis, const MObject& isJoint,
                     const MObject& inheritTwist, const MObject& frameAdjustment);

// Fits one chain of m - 1 segments through each group of m control
// positions. 0, 1, 41 or the fitting's status.
int fitGroupSegments(SegmentGroups& segments, const ControlGroups& groups);

// Limits the interior joints' cut lengths (both copies of a shared joint) by
// the distance to their neighbours less total length * 0.00025; a neighbour
// closer than that gives a negative cut (a short bridge running back over the
// joint). Two adjacent joints whose cuts are both 0 keep them. 0 or 17.
int clampJointCutLengths(SegmentGroups& segments, ControlGroups& groups);

// Straight segments before the first control (along the axis through the
// inverse world matrix) and after the last (through the inverse of the last
// control's matrix), three axis steps long. Always 0.
int computeEndExtensionSegments(bezier* start, bezier* end, const MMatrix& worldMatrix, int axis,
                                const MMatrix& firstMatrix, const MMatrix& lastMatrix);
