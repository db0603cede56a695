// spline_node.cpp: the spline node's evaluation and its steps.
#include "host_layer/spline_node.h"

#include "host_layer/conversions.h"
#include "host_layer/core_ptr.h"
#include "host_layer/exports.h"
#include "host_layer/host_entry.h"
#include "host_layer/readers.h"
#include "host_layer/spline_data.h"
#include "spline_core/chain_fit.h"
#include "spline_core/exports.h"
#include "spline_core/spline_ops.h"
#include "spline_core/status.h"

#include <maya/MAngle.h>
#include <maya/MArrayDataBuilder.h>
#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MDistance.h>
#include <maya/MFnPluginData.h>
#include <maya/MPlug.h>
#include <maya/MPoint.h>
#include <maya/MVector.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

namespace {

// Length of the light-output list that evaluate builds: six attributes of the grouped segments (0,
// 1, 11 to 14) and eight of the end extensions (23 to 30). It bounds both the copying loop and the
// plug comparison, so a new entry in the list must raise it too.
const int kLightOutputCount = 14;

// The translation row, divided by w where w is not 1.
MPoint controlPosition(const MMatrix& m)
{
    // Multiplying the origin by the matrix picks out its fourth row, w included. With a row of (4,
    // 6, 8, 2) the result is x, y, z = 2, 3, 4; w itself is left at 2, so callers should read only
    // the three coordinates.
    MPoint p = MPoint::origin * m;
    if (p.w != 1.0) {
        p.x /= p.w;
        p.y /= p.w;
        p.z /= p.w;
    }
    return p;
}

bool segmentFinite(const bezier& b)
{
    // Both NaN and infinity fail the test, so one call catches an overflowed fit as well as an
    // undefined division.
    for (const point* p : {&b.p1, &b.p2, &b.p3, &b.p4})
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z))
            return false;
    return true;
}

bool matrixFinite(const MMatrix& m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(m.matrix[i][j]))
                return false;
    return true;
}

// Twist, bulge and the whole matrix are finite. (A cut length that is not a
// number is left to the join, which then reports 16.)
bool controlFinite(const SplineControl& c)
{
    return std::isfinite(c.twist) && std::isfinite(c.bulge) && matrixFinite(c.matrix);
}

vec3 toVec3(const MPoint& p)
{
    return vec3{p.x, p.y, p.z};
}

// The handle is taken by value because it refers to storage in the data block: setting the copy
// still writes the output. Marking it clean here means that callers of this helper need no
// separate step for the vectors.
void setVector(MDataHandle handle, const point& p)
{
    handle.set(MVector(p.x, p.y, p.z));
    handle.setClean();
}

// `children` points at four consecutive entries of the attribute table, p1 first. Callers pass a +
// 11 or a + 15, so the order of those entries in SplineNodeAttribute must not change.
void setSegmentPoints(MDataHandle& element, const bezier& b, const MObject* const* children)
{
    setVector(element.child(*children[0]), b.p1);
    setVector(element.child(*children[1]), b.p2);
    setVector(element.child(*children[2]), b.p3);
    setVector(element.child(*children[3]), b.p4);
}

void fillSegmentArray(MDataBlock& block, MArrayDataHandle& array, const MObject& arrayAttribute,
                      const bezier* segments, size_t count, const MObject* const* children)
{
    // A fresh builder holds just the elements added below, so setting it replaces the whole array.
    // If the previous evaluation gave 9 segments and this one gives 6, elements 6 to 8 disappear
    // instead of lingering with old values.
    MArrayDataBuilder builder(&block, arrayAttribute, static_cast<unsigned int>(count));
    for (size_t k = 0; k < count; ++k) {
        MDataHandle element = builder.addElement(static_cast<unsigned int>(k));
        setSegmentPoints(element, segments[k], children);
    }
    array.set(builder);
    array.setAllClean();
}

// The grouped segments and both end extensions.
int writeLightOutputs(MDataBlock& block, const MPlug& plug, const MObject* const* a, const MMatrix& world,
                      const ControlGroups& controls, const SegmentGroups& segments)
{
    // The end extension goes through the inverse of the last control's
    // matrix (the world matrix is checked on reading).
    if (!matrixInvertible(controls.back().back().matrix))
        return STATUS_DEGENERATE_INPUT;
    // Both extensions are computed into locals and tested before the first output handle is
    // requested, so a refusal here leaves the data block as it was.
    bezier start, end;
    computeEndExtensionSegments(&start, &end, world, controls.front().front().axis, controls.front().front().matrix,
                                controls.back().back().matrix);
    if (!segmentFinite(start) || !segmentFinite(end))
        return STATUS_DEGENERATE_INPUT;

    MArrayDataHandle groupsOut = block.outputArrayValue(*a[kSplineSegmentGroups]);
    MArrayDataBuilder groups(&block, *a[kSplineSegmentGroups], static_cast<unsigned int>(segments.size()));
    for (size_t g = 0; g < segments.size(); ++g) {
        MDataHandle element = groups.addElement(static_cast<unsigned int>(g));
        // The inner array lives inside the outer element, so it is reached through the element's
        // child handle and filled by its own builder before the outer builder is set on the
        // output.
        MArrayDataHandle groupSegments(element.child(*a[kSplineGroupSegments]));
        fillSegmentArray(block, groupSegments, *a[kSplineGroupSegments], segments[g].data(), segments[g].size(),
                         a + kSplineGroupP1);
    }
    groupsOut.set(groups);
    groupsOut.setAllClean();
    // The request may have been for any attribute of the light list, so the plug itself is cleaned
    // here as well as the arrays and vectors that are written in full either way.
    block.setClean(plug);

    // The pointer tables let one loop pair point i with attributes 23 + i and 27 + i, which relies
    // on both runs of four being consecutive in the enum.
    const point* startPoints[4] = {&start.p1, &start.p2, &start.p3, &start.p4};
    const point* endPoints[4] = {&end.p1, &end.p2, &end.p3, &end.p4};
    for (int i = 0; i < 4; ++i) {
        setVector(block.outputValue(*a[kSplineStartExtensionP1 + i]), *startPoints[i]);
        setVector(block.outputValue(*a[kSplineEndExtensionP1 + i]), *endPoints[i]);
    }
    return STATUS_OK;
}

// Joins the groups into one flat list with a bridge at every interior joint.
int joinGroups(std::vector<bezier>& flat, SegmentGroups& segments, ControlGroups& controls)
{
    // With a single group there is no interior joint: no bridge is needed, the cut lengths are
    // neither limited nor used, and the fitted segments are already the flat list.
    if (segments.size() == 1) {
        flat = segments.front();
        return STATUS_OK;
    }
    _pws accumulated;
    memset(&accumulated, 0, sizeof accumulated);
    kent_brockman(&accumulated);
    // The guard is declared after the record it points to, so it is destroyed first, while the
    // record still exists. The same order is kept for `group` and `joined` below.
    const SplineContents ownAccumulated(&accumulated);
    if (mayor_diamond_joe_quimby(&accumulated, segments[0].data(), static_cast<int32_t>(segments[0].size())) != 0)
        return STATUS_ALLOCATION_FAILED;
    // The limits must be in place before the first join, because each join reads its cut length
    // from the controls. A failure skips the loop and falls through to the common return.
    int status = clampJointCutLengths(segments, controls);
    // The chain grows from left to right: `accumulated` holds groups 0 to g - 1 with their
    // bridges, and each round appends group g. Three groups therefore take two rounds.
    for (size_t g = 1; status == STATUS_OK && g < segments.size(); ++g) {
        _pws group, joined;
        memset(&group, 0, sizeof group);
        memset(&joined, 0, sizeof joined);
        kent_brockman(&group);
        kent_brockman(&joined);
        const SplineContents ownGroup(&group);
        const SplineContents ownJoined(&joined);
        if (mayor_diamond_joe_quimby(&group, segments[g].data(), static_cast<int32_t>(segments[g].size())) != 0) {
            status = STATUS_ALLOCATION_FAILED;
            break;
        }
        // Measured once here, the lengths need not be measured again at
        // every step of the join's arc-length search (same values).
        for (int32_t i = 0; i < accumulated.num_beziers; ++i)
            bezier_length(&accumulated.beziers[i]);
        for (int32_t i = 0; i < group.num_beziers; ++i)
            bezier_length(&group.beziers[i]);
        // The cut is read from the shared joint's copy at the front of group g, not from the one
        // at the end of group g - 1. This is why clampJointCutLengths has to keep both copies
        // equal.
        status = join_splines(&joined, &accumulated, &group, controls[g].front().distance, 0.6666);
        if (status == STATUS_OK)
            std::swap(accumulated, joined);  // the join goes on; the spline it replaces goes with ownJoined
    }
    // The segments are copied out while `accumulated` still owns them; its guard runs when the
    // function returns.
    if (status == STATUS_OK)
        flat.assign(accumulated.beziers, accumulated.beziers + accumulated.num_beziers);
    return status;
}

// Every check comes before the first output is written: a failure before
// the spline build writes nothing, a failed build leaves the outputs 2, 20,
// 21 and 22 written. Output 31 is written only with a built spline; after a
// failure it keeps its last good value and is not marked clean.
int writeFullOutputs(MDataBlock& block, const MPlug& plug, const MObject* const* a, const MMatrix& world,
                     int controlCount, ControlGroups& controls, SegmentGroups& segments)
{
    std::vector<bezier> flat;
    int status = joinGroups(flat, segments, controls);
    if (status != STATUS_OK)
        return status;

    const int G = static_cast<int>(controls.size());
    const int N = static_cast<int>(flat.size());
    // Each group of m controls gives m - 1 segments and each of the G - 1 interior joints adds a
    // bridge. For 7 controls in 3 groups the groups hold 9 entries with the shared joints, giving
    // 6 segments, plus 2 bridges: 8 = 7 + 3 - 2. The records built below use N as the segment
    // count.
    if (N != controlCount + G - 2)
        return STATUS_JOINED_SEGMENT_COUNT;
    for (const bezier& b : flat)
        if (!segmentFinite(b))
            return STATUS_DEGENERATE_INPUT;

    std::vector<SplineBone> bones;
    buildBoneRecords(bones, controls, N);
    std::vector<double> boneLengths;
    double total = 0.0;
    // This is the last check that can fail before writing starts, so the lengths are collected in
    // locals and copied to the outputs further down.
    status = computeJointLengths(boneLengths, total, flat.data(), N, bones);
    if (status != STATUS_OK)
        return status;

    MArrayDataHandle flatOut = block.outputArrayValue(*a[kSplineFlatSegments]);
    fillSegmentArray(block, flatOut, *a[kSplineFlatSegments], flat.data(), flat.size(), a + kSplineFlatP1);

    MDataHandle worldOut = block.outputValue(*a[kSplineWorldMatrixOut]);
    worldOut.set(world);
    worldOut.setClean();

    MDataHandle totalOut = block.outputValue(*a[kSplineTotalLength]);
    totalOut.set(total);
    totalOut.setClean();
    MArrayDataHandle lengthsOut = block.outputArrayValue(*a[kSplineBoneLengths]);
    MArrayDataBuilder lengths(&block, *a[kSplineBoneLengths], static_cast<unsigned int>(boneLengths.size()));
    for (size_t i = 0; i < boneLengths.size(); ++i)
        lengths.addElement(static_cast<unsigned int>(i)).set(boneLengths[i]);
    lengthsOut.set(lengths);
    lengthsOut.setAllClean();

    // The smart pointer owns the record during the build, so a failed build does not leak it.
    // Ownership is given up only by release(), in the call that passes the finished spline to the
    // output.
    SplinePtr record(core_alloc_zeroed<_pws>(1));
    status = record ? STATUS_OK : STATUS_ALLOCATION_FAILED;
    if (status == STATUS_OK)
        status = buildSplineFromSegments(record.get(), flat.data(), N, bones.data(), static_cast<int>(bones.size()),
                                         world);
    if (status == STATUS_OK)
        status = outputSplineData(record.release(), block, *a[kSplineData]);

    // The requested plug is marked clean once its own value is written; the
    // spline output without a new spline stays as it was, dirty.
    if (status == STATUS_OK || !plugMatchesAny(plug, a + kSplineData, 1))
        block.setClean(plug);
    return status;
}

int evaluate(const MPlug& plug, MDataBlock& block, const MObject* const* a)
{
    // The list is built once, on the first call, and later calls compare against it whatever table
    // they pass. Every call must therefore supply the same attribute objects at these indices, and
    // they must outlive the list.
    static const MObject* const* lightOutputs = [a]() {
        static const MObject* list[kLightOutputCount];
        const int entries[kLightOutputCount] = {0, 1, 11, 12, 13, 14, 23, 24, 25, 26, 27, 28, 29, 30};
        for (int i = 0; i < kLightOutputCount; ++i)
            list[i] = a[entries[i]];
        return static_cast<const MObject* const*>(list);
    }();

    // Both paths invert the world matrix.
    const MMatrix world = block.inputValue(*a[kSplineWorldMatrixIn]).asMatrix();
    // The finite test comes first and short-circuits, so the invertibility test is reached only
    // with ordinary numbers.
    if (!matrixFinite(world) || !matrixInvertible(world))
        return STATUS_DEGENERATE_INPUT;
    ControlGroups controls;
    int controlCount = 0;
    int status = readControlChain(controls, &controlCount, block, *a[kSplineControls], *a[kSplineControlDistance],
                                  *a[kSplineControlTwist], *a[kSplineControlBulge], *a[kSplineControlMatrix],
                                  *a[kSplineControlAxis], *a[kSplineControlIsJoint],
                                  *a[kSplineControlInheritTwist], *a[kSplineControlFrameAdjustment]);
    if (status != STATUS_OK)
        return status;
    SegmentGroups segments;
    status = fitGroupSegments(segments, controls);
    if (status != STATUS_OK)
        return status;
    // Reading and fitting are common to both paths; the choice depends only on the requested plug.
    // The light path skips joining and the spline build, so a chain that cannot be joined can
    // still deliver its grouped segments.
    if (plugMatchesAny(plug, lightOutputs, kLightOutputCount))
        return writeLightOutputs(block, plug, a, world, controls, segments);
    return writeFullOutputs(block, plug, a, world, controlCount, controls, segments);
}

}  // namespace

int readControlChain(ControlGroups& groups, int* count, MDataBlock& block, const MObject& controls,
                     const MObject& distance, const MObject& twist, const MObject& bulge,
                     const MObject& matrix, const MObject& axis, const MObject& isJoint,
                     const MObject& inheritTwist, const MObject& frameAdjustment)
{
    groups.clear();
    MArrayDataHandle array = block.inputArrayValue(controls);
    const unsigned int n = array.elementCount();
    *count = static_cast<int>(n);
    // Two controls are the least that form a segment. Later code relies on this when it takes a
    // group's last two entries.
    if (n < 2)
        return STATUS_TOO_FEW_CONTROLS;
    // With indices exactly 0 to n - 1, the loop counter can serve as the logical index that
    // jumpToElement expects, and the chain's order is the index order.
    if (!arrayIndicesDense(array))
        return STATUS_CONTROL_INDICES;

    groups.emplace_back();
    for (unsigned int i = 0; i < n; ++i) {
        if (!array.jumpToElement(i)) {
            groups.clear();
            return STATUS_CONTROL_INDICES;
        }
        MDataHandle element = array.inputValue();
        SplineControl c;
        // Distance and angle are turned into plain numbers in Maya's internal units, so the cut
        // length can be compared directly with distances measured between matrix positions.
        c.distance = element.child(distance).asDistance().as(MDistance::internalUnit());
        c.twist = element.child(twist).asAngle().as(MAngle::internalUnit());
        c.bulge = element.child(bulge).asDouble();
        c.matrix = element.child(matrix).asMatrix();
        c.axis = element.child(axis).asShort();
        c.isJoint = element.child(isJoint).asBool();
        c.inheritTwist = element.child(inheritTwist).asBool();
        c.frameAdjustment = element.child(frameAdjustment).asBool();
        if (!controlFinite(c)) {
            groups.clear();
            return STATUS_DEGENERATE_INPUT;
        }
        groups.back().push_back(c);
        // An interior joint is stored twice, as the end of one group and the start of the next.
        // With joints at 0, 2 and 4 of five controls the groups are {0, 1, 2} and {2, 3, 4}. The
        // two end controls never split, so every finished group has at least two entries, and
        // joints occur only at a group's ends.
        if (c.isJoint && i != 0 && i != n - 1) {
            groups.emplace_back();
            groups.back().push_back(c);
        }
    }
    // The end controls are tested after the loop, so on this status and the next one the groups
    // stay filled; callers must go by the status, not by an empty list.
    if (!groups.front().front().isJoint)
        return STATUS_FIRST_CONTROL_NOT_JOINT;
    if (!groups.back().back().isJoint)
        return STATUS_LAST_CONTROL_NOT_JOINT;
    return STATUS_OK;
}

int fitGroupSegments(SegmentGroups& segments, const ControlGroups& groups)
{
    segments.clear();
    for (const std::vector<SplineControl>& group : groups) {
        const size_t m = group.size();
        // The fitting routine takes its count as a 16-bit integer, so a larger group is refused
        // before the cast below could change its value.
        if (m > static_cast<size_t>(INT16_MAX))
            return STATUS_COUNT_TOO_LARGE;
        const CArray<bezier> fitted = allocArray<bezier>(static_cast<long long>(m) - 1);
        const CArray<point> points = allocArray<point>(static_cast<long long>(m));
        if (!fitted || !points)
            return STATUS_ALLOCATION_FAILED;
        for (size_t k = 0; k < m; ++k) {
            const double* row = group[k].matrix.matrix[3];
            point_set(&points.get()[k], row[0], row[1], row[2]);
        }
        int status = fit_beziers_through_points(fitted.get(), points.get(), static_cast<int16_t>(m));
        // Finite positions far out can still overflow the fit.
        for (size_t k = 0; status == STATUS_OK && k + 1 < m; ++k)
            if (!segmentFinite(fitted.get()[k]))
                status = STATUS_DEGENERATE_INPUT;
        if (status != STATUS_OK)
            return status;
        // The segments are copied into the result before the temporary arrays are freed at the end
        // of the round. If a later group fails, the earlier groups' segments remain in the list.
        segments.emplace_back(fitted.get(), fitted.get() + (m - 1));
    }
    return STATUS_OK;
}

int clampJointCutLengths(SegmentGroups& segments, ControlGroups& groups)
{
    double total = 0.0;
    for (std::vector<bezier>& group : segments)
        for (bezier& b : group)
            total += bezier_length(&b);
    // The margin scales with the whole chain, so it behaves alike at any scene size: a total
    // length of 400 gives 0.1.
    const double eps = total * 0.00025;
    const size_t G = groups.size();
    for (size_t g = 0; g < G; ++g) {
        std::vector<SplineControl>& group = groups[g];
        const size_t m = group.size();
        // J is the joint that ends this group and B the control just before it. As joints occur
        // only at group ends, B is a joint only when the group has two controls, and then it is
        // also the previous group's J.
        SplineControl& J = group[m - 1];
        SplineControl& B = group[m - 2];
        // The second copy of J (first control of the next group) and of B
        // (last control of the previous group), when they exist.
        SplineControl* nextJ = g + 1 < G ? &groups[g + 1].front() : nullptr;
        SplineControl* prevB = (m == 2 && g > 0) ? &groups[g - 1].back() : nullptr;
        const vec3 pJ = toVec3(controlPosition(J.matrix));
        const vec3 pB = toVec3(controlPosition(B.matrix));
        double d = jacqueline_bouvier(&pJ, &pB);
        // The touching test uses the raw distance, before the margin comes off.
        if (d < 1e-7)
            return STATUS_JOINT_TOUCHES_NEIGHBOUR;
        // A neighbour closer than eps gives a negative cut: a short bridge
        // that runs back over the joint.
        d -= eps;
        // An ordinary control has no cut of its own, so the joint may use the whole remaining
        // distance.
        if (!B.isJoint) {
            if (d < J.distance) {
                J.distance = d;
                if (nextJ)
                    nextJ->distance = d;
            }
        } else {
            // Two adjacent joints share the span between them, so their cuts are limited by their
            // sum and shrunk in proportion. With d = 8 and cuts of 6 and 4, s is 10 and r is 0.8;
            // the cuts become 4.8 and 3.2, which just fill the span.
            const double s = B.distance + J.distance;
            // Two adjacent joints without cuts: nothing to scale (0/0).
            if (d < s && s != 0.0) {
                const double r = d / s;
                J.distance *= r;
                if (nextJ)
                    nextJ->distance = J.distance;
                B.distance *= r;
                if (prevB)
                    prevB->distance = B.distance;
            }
        }
        // The far side of the joint is checked here only against an ordinary control. If the next
        // control is a joint, the next round handles that pair through the shared scaling above.
        if (nextJ && !groups[g + 1][1].isJoint) {
            const vec3 pC = toVec3(controlPosition(groups[g + 1][1].matrix));
            double d2 = jacqueline_bouvier(&pJ, &pC);
            if (d2 < 1e-7)
                return STATUS_JOINT_TOUCHES_NEIGHBOUR;
            d2 -= eps;
            // The cut is only ever lowered, so the tighter side wins: a cut of 5 with limits of 4
            // before and 3 after the joint ends at 3.
            if (d2 < J.distance) {
                J.distance = d2;
                nextJ->distance = d2;
            }
        }
    }
    return STATUS_OK;
}

int computeEndExtensionSegments(bezier* start, bezier* end, const MMatrix& worldMatrix, int axis,
                                const MMatrix& firstMatrix, const MMatrix& lastMatrix)
{
    const vec3 av = axisVector(axis);
    const MVector a(av.x, av.y, av.z);

    // A vector carries no position, so the matrix's translation has no effect. The result is not
    // normalised: with a unit axis and a uniform world scale of 2 the step is 0.5 long, and the
    // segment 1.5.
    const MVector d = worldMatrix.inverse() * a;
    const MPoint onFirst = MPoint::origin * firstMatrix;
    const MPoint P = controlPosition(firstMatrix);
    point s1, s2, s3, s4;
    // Evenly spaced control points on one line make the cubic straight and evenly parameterised.
    // With P at the origin and d = (1, 0, 0), the x values run -3, -2, -1, 0, so the segment ends
    // at the first control.
    point_set(&s1, P.x - 3.0 * d.x, P.y - 3.0 * d.y, P.z - 3.0 * d.z);
    point_set(&s2, P.x - 2.0 * d.x, P.y - 2.0 * d.y, P.z - 2.0 * d.z);
    point_set(&s3, P.x - d.x, P.y - d.y, P.z - d.z);
    point_set(&s4, onFirst.x, onFirst.y, onFirst.z);
    bezier_from_values(start, s1, s2, s3, s4);

    const MVector e = lastMatrix.inverse() * a;
    const MPoint onLast = MPoint::origin * lastMatrix;
    const MPoint Q = controlPosition(lastMatrix);
    point e1, e2, e3, e4;
    // The mirror image of the start: this segment begins at the last control and leads away from
    // it, so both extensions run in the chain's direction.
    point_set(&e1, onLast.x, onLast.y, onLast.z);
    point_set(&e2, Q.x + e.x, Q.y + e.y, Q.z + e.z);
    point_set(&e3, Q.x + 2.0 * e.x, Q.y + 2.0 * e.y, Q.z + 2.0 * e.z);
    point_set(&e4, Q.x + 3.0 * e.x, Q.y + 3.0 * e.y, Q.z + 3.0 * e.z);
    bezier_from_values(end, e1, e2, e3, e4);
    return STATUS_OK;
}

int principal_seymour_skinner(const MPlug& plug, MDataBlock& block, const MObject* const* attributes)
{
    if (!attributes)
        return STATUS_MISSING_INPUT;
    // All 33 entries are checked up front because the steps dereference them without further
    // tests, whichever output is requested.
    for (int i = 0; i < kSplineAttributeCount; ++i)
        if (!attributes[i])
            return STATUS_MISSING_INPUT;
    // The evaluation allocates vectors and may throw, so it runs inside the guard, whose result
    // becomes the node's status.
    return guardHostEntry([&] { return evaluate(plug, block, attributes); });
}
