/*
 * Feeds hand-made controls, segments and bones to the spline building functions and checks the
 * records, parameters, lengths and status codes that come back. Small helpers make the input:
 * controls are placed in the xy plane, chains are split into groups that share a joint, and
 * straight unit segments give lengths known in advance. Tests that build a full record use a
 * fixture that loads the plugin, lends one zeroed record and frees it afterwards. The cut length
 * tests first fit segments to the groups and then clamp, which rewrites the distances inside the
 * groups.
 */
#include "host_layer/spline_assembly.h"
#include "host_layer/spline_node.h"

#include "host_layer/spline_data.h"
#include "host_side/plugin.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include "testing/host_objects.h"

#include <maya/MFnTypedAttribute.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

namespace {

// The matrix starts as the identity and follows the host's row-vector layout, so the translation
// sits in row 3. Flags and numbers not set here are zero, and a test sets just those it is about.
SplineControl at(double x, double y, bool isJoint, double distance = 0.0)
{
    SplineControl c{};
    c.matrix = MMatrix();
    c.matrix[3][0] = x;
    c.matrix[3][1] = y;
    c.isJoint = isJoint;
    c.distance = distance;
    return c;
}

// Groups split at interior joints, as the chain reading makes them.
ControlGroups split(const std::vector<SplineControl>& chain)
{
    // Starts with one group, so an empty chain gives one empty group rather than none.
    ControlGroups groups(1);
    for (size_t i = 0; i < chain.size(); ++i) {
        groups.back().push_back(chain[i]);
        // An interior joint ends one group and is copied as the first control of the next: joint,
        // control, joint, control, joint becomes two groups of three. The chain's own ends do not
        // split, which would leave a group of one control.
        if (chain[i].isJoint && i != 0 && i + 1 != chain.size())
            groups.push_back({chain[i]});
    }
    return groups;
}

std::vector<double> params(const std::vector<SplineBone>& bones)
{
    std::vector<double> out;
    for (const SplineBone& b : bones)
        out.push_back(b.param);
    return out;
}

// Two groups of three controls have 2 segments each, with one bridge segment between them, 5 in
// all. The middle controls lie at 1/5 and (3 + 1)/5, and the shared joint halfway along the bridge
// at 2.5/5. That joint is in both groups but yields one bone, so six controls give five
// parameters.
TEST(SplineAssembly, BoneParametersSitOnBoundariesAndMidBridge)
{
    std::vector<SplineBone> bones;
    buildBoneRecords(bones, split({at(0, 0, true), at(1, 0, false), at(2, 0, true), at(3, 0, false), at(4, 0, true)}),
                     5);
    EXPECT_EQ(params(bones), (std::vector<double>{0.0, 0.2, 0.5, 0.8, 1.0}));

    // Three groups of three: segments 2 + 1 + 2 + 1 + 2.
    buildBoneRecords(bones,
                     split({at(0, 0, true), at(1, 0, false), at(2, 0, true), at(3, 0, false), at(4, 0, true),
                            at(5, 0, false), at(6, 0, true)}),
                     8);
    // Seven entries from the same vector also show that a second call replaces the earlier bones
    // instead of adding to them.
    EXPECT_EQ(params(bones), (std::vector<double>{0.0, 1 / 8.0, 2.5 / 8, 4 / 8.0, 5.5 / 8, 7 / 8.0, 1.0}));
}

// The numbers are the control's index in its group, the group's index, the group's size and the
// number of groups. Both copies of a shared joint count as interior: the last of group 0 and the
// first of group 1.
TEST(SplineAssembly, InteriorJoint)
{
    const SplineControl joint = at(0, 0, true), plain = at(0, 0, false);
    EXPECT_FALSE(isInteriorJoint(joint, 0, 0, 3, 2));  // the chain's first
    EXPECT_TRUE(isInteriorJoint(joint, 2, 0, 3, 2));
    EXPECT_TRUE(isInteriorJoint(joint, 0, 1, 3, 2));
    EXPECT_FALSE(isInteriorJoint(joint, 2, 1, 3, 2));  // the chain's last
    EXPECT_FALSE(isInteriorJoint(plain, 1, 0, 3, 2));
}

class SplineRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the assertion below, because TearDown runs even when SetUp fails and
        // free_spline must then find null pointers.
        memset(&record, 0, sizeof record);
        ASSERT_TRUE(host_side::load());
    }
    void TearDown() override
    {
        // Also runs after a refused build, so a build that fails has to leave the record in a
        // state that can be freed.
        free_spline(&record);
        host_side::unload();
    }

    // Makes n segments end to end along x, each 1 long. The control points lie at thirds, so the
    // speed is constant and x equals i + t: segment 1 has its points at 1, 4/3, 5/3 and 2.
    std::vector<bezier> line(int n)
    {
        std::vector<bezier> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            point p[4];
            for (int k = 0; k < 4; ++k)
                point_set(&p[k], i + k / 3.0, 0.0, 0.0);
            bezier_from_values(&out[static_cast<size_t>(i)], p[0], p[1], p[2], p[3]);
        }
        return out;
    }

    SplineBone bone(double param, bool isJoint)
    {
        return SplineBone{at(param, 0, isJoint), param};
    }

    _pws record;
};

// The pointers are valid in both calls, so it is the zero count that is refused.
TEST_F(SplineRecord, NoSegmentsOrNoBonesIsMissingInput)
{
    const std::vector<bezier> segments = line(1);
    const SplineBone bones[2] = {bone(0, true), bone(1, true)};
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 0, bones, 2, MMatrix()), STATUS_MISSING_INPUT);
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 1, bones, 0, MMatrix()), STATUS_MISSING_INPUT);
}

TEST_F(SplineRecord, DecreasingParametersAndLastNotJoint)
{
    const std::vector<bezier> segments = line(2);
    const SplineBone decreasing[3] = {bone(0, true), bone(0.7, false), bone(0.6, true)};
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 2, decreasing, 3, MMatrix()), STATUS_PARAMS_DECREASE);
    EXPECT_EQ(record.beziers, nullptr);
    EXPECT_EQ(record.frame_data, nullptr);

    // Two bones at the same parameter are accepted; just a real decrease, such as 0.7 to 0.6
    // above, is refused. This build succeeds and fills the record, so it comes after the refused
    // ones.
    const SplineBone equal[3] = {bone(0, true), bone(0.5, false), bone(0.5, true)};
    const SplineBone lastPlain[3] = {bone(0, true), bone(0.5, true), bone(1, false)};
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 2, lastPlain, 3, MMatrix()),
              STATUS_LAST_CONTROL_NOT_JOINT);
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 2, equal, 3, MMatrix()), 0);
}

TEST_F(SplineRecord, DegenerateSegmentIsRefused)
{
    std::vector<bezier> segments = line(2);
    // The second segment's first handle is 5e-8 long, not exactly zero, so the check must work
    // with a tolerance and look beyond the first segment.
    segments[1].p2 = segments[1].p1;
    segments[1].p2.y += 5e-8;
    const SplineBone bones[2] = {bone(0, true), bone(1, true)};
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 2, bones, 2, MMatrix()), STATUS_DEGENERATE_INPUT);
    EXPECT_EQ(record.beziers, nullptr);
}

// A world matrix without an inverse (one axis scaled to zero): refused
// before anything is built, instead of a spline with whatever inverse the
// host gives.
TEST_F(SplineRecord, SingularWorldMatrixIsRefused)
{
    const std::vector<bezier> segments = line(2);
    const SplineBone bones[2] = {bone(0, true), bone(1, true)};
    MMatrix world;
    // The y row becomes all zeros, which makes the determinant 0.
    world[1][1] = 0.0;
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 2, bones, 2, world), STATUS_DEGENERATE_INPUT);
    EXPECT_EQ(record.beziers, nullptr);
    EXPECT_EQ(record.frame_data, nullptr);
}

TEST_F(SplineRecord, FrameDataFlags)
{
    const std::vector<bezier> segments = line(2);
    // The middle bone carries the settings while both joints keep their defaults, so the checks on
    // entry 0 show what being a joint adds by itself.
    SplineBone bones[3] = {bone(0, true), bone(0.5, false), bone(1, true)};
    bones[1].control.frameAdjustment = true;
    bones[1].control.twist = 0.25;
    bones[1].control.bulge = 1.5;
    bones[1].control.axis = 4;
    bones[1].control.inheritTwist = true;
    bones[1].control.matrix[0][0] = 3.0;  // scale 3 along X
    ASSERT_EQ(buildSplineFromSegments(&record, segments.data(), 2, bones, 3, MMatrix()), 0);
    const frame_data& fd = record.frame_data[1];
    EXPECT_EQ(fd.is_joint, 0);
    EXPECT_EQ(fd.has_frame_adjustment, 1);
    EXPECT_EQ(fd.inherit_twist, 1);
    EXPECT_EQ(fd.twist, 0.25);
    EXPECT_EQ(fd.bulge, 1.5);
    // Axis number 4 stands for the negative y direction.
    EXPECT_EQ(fd.axis.y, -1.0);
    EXPECT_NEAR(fd.joint_scale.m[0][0], 3.0, 1e-12);
    EXPECT_NEAR(fd.joint_scale.m[1][1], 1.0, 1e-12);
    EXPECT_EQ(record.frame_data[0].has_frame_adjustment, 1);  // joints always
    EXPECT_EQ(record.frame_data[2].is_joint, 1);
    // Bones run from joint to joint: the plain control at 0.5 does not split the one bone between
    // the two ends.
    EXPECT_EQ(record.num_bones, 1);
    // 64 steps for each segment plus the closing point: 2 * 64 + 1.
    EXPECT_EQ(record.point_cache_size, 129);
    EXPECT_EQ(record.length_cache_size, 60);
    EXPECT_NE(record.volume_tree.tree, nullptr);
}

// The record holds the segments in the spline's own space, so the world translation is taken off:
// x runs from 0 - 10 to 1 - 10, and z becomes 0 + 2. The lengths are computed from the segments as
// passed in and stay 1.
TEST_F(SplineRecord, WorldTranslationMovesSegmentsNotLengths)
{
    const std::vector<bezier> segments = line(1);
    const SplineBone bones[2] = {bone(0, true), bone(1, true)};
    MMatrix world;
    world[3][0] = 10.0;
    world[3][2] = -2.0;
    ASSERT_EQ(buildSplineFromSegments(&record, segments.data(), 1, bones, 2, world), 0);
    EXPECT_DOUBLE_EQ(record.beziers[0].p1.x, -10.0);
    EXPECT_DOUBLE_EQ(record.beziers[0].p4.x, -9.0);
    EXPECT_DOUBLE_EQ(record.beziers[0].p4.z, 2.0);
    EXPECT_EQ(record.beziers[0].p4.w, 1.0);
    EXPECT_EQ(record.world_matrix.translation.x, 10.0);

    std::vector<double> lengths;
    double total = 0;
    std::vector<SplineBone> list(bones, bones + 2);
    ASSERT_EQ(computeJointLengths(lengths, total, segments.data(), 1, list), 0);
    ASSERT_EQ(lengths.size(), 1u);
    EXPECT_NEAR(total, 1.0, 1e-9);
    // Two joints enclose a single stretch, so its length is the total itself and can be compared
    // exactly.
    EXPECT_EQ(lengths[0], total);
}

// A rigid world matrix turned about z by a and moved by t has the inverse
// rotation R^T (the block's transpose) and translation -R^T t, however far
// out t lies; the host's 4x4 inverse once rounded the block against a
// translation of 1e300 (an entry of -3.5e282 where 0 belongs).
TEST(InverseWorld, RigidMatrixFarOutKeepsTheTransposedBlock)
{
    struct Case {
        double angle, x, y, z;
    };
    // The first case is far out along the turning axis with no rotation, the second is ordinary,
    // and the third is far out in the plane of the rotation, where each translation entry mixes x
    // and y.
    const Case cases[] = {{0.0, 0.0, -44.0, 1e300}, {0.5, 3.0, 2.0, -1.0}, {-2.0, 1e300, -1e300, 7.0}};
    for (const Case& k : cases) {
        MMatrix world;
        const double c = cos(k.angle), s = sin(k.angle);
        world[0][0] = c, world[0][1] = s, world[1][0] = -s, world[1][1] = c;
        world[3][0] = k.x, world[3][1] = k.y, world[3][2] = k.z;
        const transform inverse = inverseWorldTransform(world);
        // Column-vector R = the row-vector block transposed; R^-1 = R^T.
        const double expect[3][3] = {{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(inverse.rotation_matrix.m[r][col], expect[r][col], 1e-15)
                    << "angle " << k.angle << " z " << k.z << " entry " << r << col;
        // This is -R^T t written out. In the first case, with angle 0, the translation (0, -44,
        // 1e300) gives (0, 44, -1e300).
        const double tx = -(c * k.x + s * k.y), ty = -(-s * k.x + c * k.y), tz = -k.z;
        // The allowed error grows with x and y because both enter the sum; at 1e300 a fixed
        // tolerance would be far below the spacing of doubles. z is merely negated, so it is
        // compared exactly.
        EXPECT_NEAR(inverse.translation.x, tx, 1e-15 * (fabs(k.x) + fabs(k.y) + 1.0));
        EXPECT_NEAR(inverse.translation.y, ty, 1e-15 * (fabs(k.x) + fabs(k.y) + 1.0));
        EXPECT_EQ(inverse.translation.z, tz);
    }
}

// A spline placed far out keeps unit frames in its own space.
TEST_F(SplineRecord, WorldPlacedFarOutKeepsUnitFrames)
{
    std::vector<bezier> segments = line(1);
    MMatrix world;
    world[3][1] = -44.0;
    world[3][2] = 1e300;
    for (bezier& b : segments)
        for (point* p : {&b.p1, &b.p2, &b.p3, &b.p4})
            p->y += -44.0, p->z += 1e300;
    // Controls are moved by the same world matrix as the segments. The points had z 0, so adding
    // 1e300 is exact and taking it off again gives back 0.
    SplineBone bones[2] = {bone(0, true), bone(1, true)};
    for (SplineBone& b : bones)
        b.control.matrix = b.control.matrix * world;
    ASSERT_EQ(buildSplineFromSegments(&record, segments.data(), 1, bones, 2, world), 0);
    for (int i = 0; i < 2; ++i) {
        const frame& f = record.frame_data[i].frame;
        for (const vec3* v : {&f.tangent, &f.normal, &f.binormal})
            EXPECT_NEAR(vec3_length(v), 1.0, 1e-12) << "bone " << i;
    }
    EXPECT_NEAR(record.frame_cache[0].normal.y, 1.0, 1e-12);
}

// The weight w must neither change nor scale the move. With p2.w at 0.5, a full 4x4 product would
// shift y by 0.5 * -4 = -2, while -4 is expected.
TEST_F(SplineRecord, SegmentPointsCopiedWholeAndMovedInXYZ)
{
    std::vector<bezier> segments = line(1);
    segments[0].p2.w = 0.5;
    segments[0].p3.w = 2.0;
    const SplineBone bones[2] = {bone(0, true), bone(1, true)};
    MMatrix world;
    world[3][1] = 4.0;
    ASSERT_EQ(buildSplineFromSegments(&record, segments.data(), 1, bones, 2, world), 0);
    EXPECT_EQ(record.beziers[0].p1.w, 1.0);
    EXPECT_EQ(record.beziers[0].p2.w, 0.5);
    EXPECT_EQ(record.beziers[0].p3.w, 2.0);
    EXPECT_DOUBLE_EQ(record.beziers[0].p2.x, 1.0 / 3.0);
    EXPECT_EQ(record.beziers[0].p2.y, -4.0);
}

// 256 segments is the largest count accepted, giving 256 * 64 + 1 = 16385 cached points. The
// refused call comes first and leaves the record empty, so the same record can be built
// afterwards.
TEST_F(SplineRecord, MoreSegmentsThanTheTreeIndexesAreRefused)
{
    const std::vector<bezier> segments = line(257);
    const SplineBone bones[2] = {bone(0, true), bone(1, true)};
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 257, bones, 2, MMatrix()), STATUS_POINT_CACHE_SIZE);
    EXPECT_EQ(record.point_cache, nullptr);
    EXPECT_EQ(buildSplineFromSegments(&record, segments.data(), 256, bones, 2, MMatrix()), 0);
    EXPECT_EQ(record.point_cache_size, 16385);
}

// Runs outside the fixture, so the plugin is not loaded here and its data type is unknown to the
// host.
TEST(SplineOutput, UnregisteredDataTypeReleasesTheRecord)
{
    MFnTypedAttribute typed;
    MObject attribute = typed.create("spline", "spl", QuarlinSplineData::id);
    hosttest::NodeInstance node({attribute});
    // Allocated on the heap because outputSplineData takes the record over, on failure too; the
    // test therefore does not free it.
    _pws* record = static_cast<_pws*>(calloc(1, sizeof(_pws)));
    record->num_beziers = 1;
    record->beziers = static_cast<bezier*>(calloc(1, sizeof(bezier)));
    EXPECT_EQ(outputSplineData(record, node.block(), attribute), STATUS_ALLOCATION_FAILED);
    EXPECT_FALSE(node.wasWritten(node.plug(attribute)));
}

// A bone starts at every joint but the last: with joints at 0, 0.6 and 1 there are two starts, and
// the plain control at 0.3 gives none. The array belongs to the caller, who releases it with
// free().
TEST(SplineAssembly, BoneStartParams)
{
    frame_data fd[4] = {};
    const double p[4] = {0.0, 0.3, 0.6, 1.0};
    const int joint[4] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        fd[i].param = p[i];
        fd[i].is_joint = joint[i];
    }
    double* starts = nullptr;
    int32_t count = 0;
    ASSERT_EQ(collectBoneStartParams(&starts, &count, fd, 4), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(starts[0], 0.0);
    EXPECT_EQ(starts[1], 0.6);
    free(starts);
}

// ---- cut lengths -----------------------------------------------------------

double chordTotal(const ControlGroups& groups)
{
    // Gives the curve's length when the controls lie in order on a straight line. Neighbouring
    // groups share a joint, so no stretch is missed or counted twice.
    double total = 0.0;
    for (const std::vector<SplineControl>& g : groups)
        for (size_t i = 1; i < g.size(); ++i)
            total += hypot(g[i].matrix[3][0] - g[i - 1].matrix[3][0], g[i].matrix[3][1] - g[i - 1].matrix[3][1]);
    return total;
}

TEST(CutLengths, AdjacentJointsShareTheDistance)
{
    // Joint, control, joint, joint on a line; cut lengths 3 and 1 across a
    // distance of 2 become 1.5 and 0.5 (less eps, shared in proportion).
    ControlGroups groups = split({at(0, 0, true), at(4, 0, false), at(8, 0, true, 3.0), at(10, 0, true, 1.0)});
    SegmentGroups segments;
    // Fitting has to come first: the clamp takes the fitted segments along with the groups and
    // derives eps from their length.
    ASSERT_EQ(fitGroupSegments(segments, groups), 0);
    const double eps = chordTotal(groups) * 0.00025;
    ASSERT_EQ(clampJointCutLengths(segments, groups), 0);
    // The total is 10, so eps is 0.0025 and r is 1.9975 / 4 = 0.499375, which makes the cuts
    // 1.498125 and 0.499375.
    const double r = (2.0 - eps) / 4.0;
    EXPECT_NEAR(groups[0].back().distance, 3.0 * r, 1e-9);
    EXPECT_EQ(groups[1].front().distance, groups[0].back().distance);
    EXPECT_NEAR(groups[1].back().distance, 1.0 * r, 1e-9);
}

// The joint at x 8 has neighbours 3 and 2 away, so its cut of 100 falls to 2 - eps. The last joint
// has one neighbour, 4 away, and its 7 falls to 4 - eps. With a total of 14, eps is 0.0035. A cut
// of 0 stays 0.
TEST(CutLengths, LimitedByTheNearerNeighbour)
{
    ControlGroups groups =
        split({at(0, 0, true), at(5, 0, false), at(8, 0, true, 100.0), at(10, 0, false), at(14, 0, true, 7.0)});
    SegmentGroups segments;
    ASSERT_EQ(fitGroupSegments(segments, groups), 0);
    const double eps = chordTotal(groups) * 0.00025;
    ASSERT_EQ(clampJointCutLengths(segments, groups), 0);
    EXPECT_NEAR(groups[0].back().distance, 2.0 - eps, 1e-9);
    EXPECT_EQ(groups[1].front().distance, groups[0].back().distance);
    EXPECT_NEAR(groups[1].back().distance, 4.0 - eps, 1e-9);
    EXPECT_EQ(groups[0].front().distance, 0.0);
}

// The clamp's total: three-point Gauss-Legendre over |B'(t)| per segment.
double gaussTotal(const SegmentGroups& segments)
{
    // The usual nodes 0 and ±sqrt(0.6) on [-1, 1] are halved and centred on 0.5, hence sqrt(0.15).
    // The weights 5, 8 and 5 over 18 sum to 1, the width of the parameter range.
    const double r = sqrt(0.15);
    double total = 0.0;
    for (const std::vector<bezier>& group : segments)
        for (const bezier& b : group) {
            auto speed = [&b](double t) {
                const double s = 1.0 - t;
                const double c1 = 3 * s * s, c2 = 6 * s * t, c3 = 3 * t * t;
                return hypot(c1 * (b.p2.x - b.p1.x) + c2 * (b.p3.x - b.p2.x) + c3 * (b.p4.x - b.p3.x),
                             c1 * (b.p2.y - b.p1.y) + c2 * (b.p3.y - b.p2.y) + c3 * (b.p4.y - b.p3.y));
            };
            total += (5.0 * speed(0.5 - r) + 8.0 * speed(0.5) + 5.0 * speed(0.5 + r)) / 18.0;
        }
    return total;
}

TEST(CutLengths, NeighbourNearerThanEpsGivesANegativeCut)
{
    // The control before the joint is 0.0001 away, less than eps: the cut
    // becomes 0.0001 - eps, on both copies of the joint.
    ControlGroups groups =
        split({at(0, 0, true), at(4, 1, false), at(7.9999, 0, false), at(8, 0, true, 0.5), at(10, 1, false),
               at(14, 0, true)});
    SegmentGroups segments;
    ASSERT_EQ(fitGroupSegments(segments, groups), 0);
    // These controls are not on a line, so the chord sum would miss the curve's length. eps must
    // come from the same quadrature as the clamp's to agree within 1e-12.
    const double eps = gaussTotal(segments) * 0.00025;
    ASSERT_EQ(clampJointCutLengths(segments, groups), 0);
    EXPECT_NEAR(groups[0].back().distance, 0.0001 - eps, 1e-12);
    EXPECT_LT(groups[0].back().distance, 0.0);
    EXPECT_EQ(groups[1].front().distance, groups[0].back().distance);
}

// Sharing divides by the sum of the two cuts, here 0, and could give a NaN, which would fail the
// comparison with 0. The gap is 0.0001, while eps is about 0.002.
TEST(CutLengths, TwoCoincidentJointsWithNoCutStayFinite)
{
    // Both cut lengths 0 across a gap smaller than eps: nothing to share.
    ControlGroups groups = split({at(0, 0, true), at(4, 0, false), at(8, 0, true), at(8.0001, 0, true)});
    SegmentGroups segments;
    ASSERT_EQ(fitGroupSegments(segments, groups), 0);
    ASSERT_EQ(clampJointCutLengths(segments, groups), 0);
    EXPECT_EQ(groups[1].front().distance, 0.0);
    EXPECT_EQ(groups[1].back().distance, 0.0);
}

TEST(GroupFit, CountBeyondSixteenBitsIsRefused)
{
    // 40000 controls exceed 32767, the largest signed 16-bit number. Just the two ends are joints,
    // so split() keeps them all in one group, and the zigzag in y keeps the chain from being a
    // plain line.
    std::vector<SplineControl> chain;
    for (int i = 0; i < 40000; ++i)
        chain.push_back(at(i, (i % 2) * 0.5, i == 0 || i == 39999));
    ControlGroups groups = split(chain);
    SegmentGroups segments;
    EXPECT_EQ(fitGroupSegments(segments, groups), STATUS_COUNT_TOO_LARGE);
}

}  // namespace
