// spline_assembly.h: the spline node's record assembly: control parameters,
// bone lengths and the _pws built from the joined segments, handed to a new
// QuarlinSplineData.
//
// Controls come in groups split at interior joints; the joint between groups
// g and g + 1 is both the last control of g and the first of g + 1. The flat
// segment list of N = n + G - 2 segments (n controls, G groups) lies in the
// space of the control matrices; the record's segments are mapped into spline
// space by the inverse world matrix. Control parameters: b / N on segment
// boundaries, (b + 0.5) / N for an interior joint (the middle of its bridge).
//
// Status codes: 0 success, 1 allocation failed (also: the host could not
// create the data object), 12 the last frame_data entry is not a joint,
// 31 the control parameters decrease, 32 a segment with p1 == p2 or
// p3 == p4 (within 1e-7), 39 no segments or no bones, and the codes of the
// cache builders and the volume tree (40: more than 256 segments).
//
// Ownership: buildSplineFromSegments fills a record the caller allocated and,
// on failure, frees its arrays (the caller frees the record). On success
// outputSplineData passes the record to the data object's shared pointer.
// Runs on the evaluating thread; the point cache fills in parallel.
#pragma once

#include "spline_core/pws.h"

#include <maya/MDataBlock.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>

#include <vector>

struct SplineControl {
    double distance;  // cut length at an interior joint, internal distance unit
    double twist;     // radians
    double bulge;
    MMatrix matrix;   // translation row = the control's position
    bool isJoint;
    int axis;         // 0..5: +X, +Y, +Z, -X, -Y, -Z (other: -Z)
    bool inheritTwist;
    bool frameAdjustment;
};

struct SplineBone {
    SplineControl control;
    double param;  // spline parameter of the control
};

typedef std::vector<std::vector<SplineControl>> ControlGroups;

// Whether control j of group g (m controls, G groups) is a joint other than
// the chain's first and last control.
bool isInteriorJoint(const SplineControl& control, int j, int g, int m, int G);

// One bone record per control in chain order (a shared joint once). Always 0.
int buildBoneRecords(std::vector<SplineBone>& out, const ControlGroups& groups, int N);

// The arc length of every bone (joint to joint) and the total, exact, over the
// flat segments. 0, 1 with nothing written, or 32 (a length overflows) with
// out empty.
int computeJointLengths(std::vector<double>& out, double& total, const bezier* segments, int N,
                        const std::vector<SplineBone>& bones);

// The world matrix's inverse as a transform: for an affine matrix the 3x3
// block's host inverse and the translation mapped back by it, so a far
// translation leaves the inverse block as exact as the block's own; any
// other matrix the host inverse whole.
transform inverseWorldTransform(const MMatrix& world);

// Builds the record: segments in spline space, frame_data, bone start
// parameters, caches and volume tree. Stops at the first failure; 32 first of
// all when the world matrix cannot be inverted (matrixInvertible).
int buildSplineFromSegments(_pws* record, const bezier* segments, int N, const SplineBone* bones,
                            int boneCount, const MMatrix& worldMatrix);

// Copies the N segments into the record's (allocated) array, x, y and z
// mapped by its inverse_world_matrix (w copied as it is). 0 or 32 (also: a
// mapped point so far out that squared distances overflow, about 1e154).
int copySegmentsChecked(_pws* record, const bezier* segments, int N);

// Fills the record's (allocated) frame_data from the bones. 0, 31, 12 or 32
// (a control's frame or scale is not finite).
int convertBones(_pws* record, const SplineBone* bones, int boneCount, const transform& inverseWorld);

// bone_start_params = the params of the joint entries except the last entry;
// num_bones = joints - 1. 0 or 1.
int collectBoneStartParams(double** out, int32_t* numBones, const frame_data* frameData, int count);

// Point cache (64 * 2^ceil(log2 N) + 1 entries), length cache (30 N),
// parameter tables, frame cache and joint frame adjustments; 32 when a cache
// holds a number that is not finite (overflow, or the NaN frames of a singular
// first control matrix). Short but finite frame vectors are kept.
int buildSplineCaches(_pws* record);

// Hands the record to a new QuarlinSplineData stored in the attribute's output
// handle, marked clean. On failure (1) the record and its arrays are freed and
// the output is left as it was.
int outputSplineData(_pws* record, MDataBlock& block, const MObject& attribute);
