/*
 * Drives the spline node through SplineNodeInstance: a test sets controls and perhaps a world
 * matrix, asks for an output by number, then checks the returned status, the outputs written and
 * their values. Asking for 31 takes the full path, which fits each group, joins the groups with
 * bridges and builds the spline record; asking for 0, 23 or 27 takes the light path, which stops
 * before joining. Expected lengths come from the integrators below, not from the node, so both
 * sides of a comparison are computed separately. The written flags add up across evaluations, so
 * resetFlags has to come just before the evaluation under test.
 */
#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "host_layer/exports.h"
#include "host_layer/spline_assembly.h"
#include "host_layer/spline_data.h"
#include "host_layer/spline_node.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include "testing/host_objects.h"

#include <maya/MFnPluginData.h>
#include <maya/MTransformationMatrix.h>

#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

using host_side::control;
using host_side::ControlValues;
using host_side::SplineNodeInstance;

namespace {

// Shared fixture: the plug-in is loaded before each test body and unloaded after it, so no node or
// spline passes from one test to the next.
class SplineNodeTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against a plug-in
    // that did not load.
    void SetUp() override { ASSERT_TRUE(host_side::load()); }
    // Runs after the test body has returned, so node instances local to the body are destroyed
    // before the plug-in is unloaded.
    void TearDown() override { host_side::unload(); }
};

// Five controls, joints at 0, 2 and 4: groups (0, 1, 2) and (2, 3, 4).
std::vector<ControlValues> fiveControls()
{
    // The fifth argument is the cut length of a joint: 0.6 at control 2 puts the bridge ends 0.6
    // of arc length before and after (4, 0, 0). Several expected numbers below rest on these
    // positions.
    return {control(0, 0, 0, true), control(2, 1, 0, false), control(4, 0, 0, true, 0.6), control(6, -1, 0, false),
            control(8, 0, 0, true)};
}

// ---- independent arc length: composite Simpson over |B'(t)| ---------------

double speed(const bezier& b, double t)
{
    // Derivative of a cubic Bezier: the differences of neighbouring points weighted by 3s², 6st
    // and 3t², which add up to 3. Points at x = 0, 1, 2, 3 give speed 3 for every t, the length of
    // that straight segment. The weights w are ignored.
    const double s = 1.0 - t;
    const double c1 = 3 * s * s, c2 = 6 * s * t, c3 = 3 * t * t;
    const double dx = c1 * (b.p2.x - b.p1.x) + c2 * (b.p3.x - b.p2.x) + c3 * (b.p4.x - b.p3.x);
    const double dy = c1 * (b.p2.y - b.p1.y) + c2 * (b.p3.y - b.p2.y) + c3 * (b.p4.y - b.p3.y);
    const double dz = c1 * (b.p2.z - b.p1.z) + c2 * (b.p3.z - b.p2.z) + c3 * (b.p4.z - b.p3.z);
    return sqrt(dx * dx + dy * dy + dz * dz);
}

// Integrates the speed between two local parameters of one segment; equal limits give 0.
double arcLength(const bezier& b, double from, double to)
{
    // Simpson's rule needs an even number of intervals, so a changed count must stay even.
    const int n = 4000;
    const double h = (to - from) / n;
    // The ends count once, odd points four times and even inner points twice. For n = 4000 that is
    // 2 + 8000 + 3998 = 12000 = 3n, so after the factor h / 3 a constant speed of 5 over 0 to 1
    // gives exactly the length 5, up to rounding.
    double sum = speed(b, from) + speed(b, to);
    for (int i = 1; i < n; ++i)
        sum += (i % 2 ? 4.0 : 2.0) * speed(b, from + i * h);
    return sum * h / 3.0;
}

// Arc length of segments in order up to global parameter t (evenly spread).
double arcLengthTo(const std::vector<bezier>& segments, double t)
{
    // Held as a double so that i / n below is not an integer division, which would give 0 for
    // every start.
    const double n = static_cast<double>(segments.size());
    double total = 0.0;
    for (size_t i = 0; i < segments.size(); ++i) {
        // With five segments and t = 0.5, segments 0 and 1 end at 0.2 and 0.4 and count whole,
        // segment 2 starts at 0.4 and counts up to (0.5 - 0.4) * 5 = 0.5 of itself, and segments 3
        // and 4 add nothing.
        const double start = i / n, end = (i + 1) / n;
        if (t >= end)
            total += arcLength(segments[i], 0.0, 1.0);
        else if (t > start)
            total += arcLength(segments[i], 0.0, (t - start) * n);
    }
    return total;
}

// Rotation for row vectors, the convention of MMatrix: a quarter turn takes (1, 0, 0) times the
// matrix to (0, 1, 0). The default constructor gives the identity, so the other entries need no
// setting.
MMatrix rotationZ(double angle)
{
    MMatrix m;
    m[0][0] = cos(angle);
    m[0][1] = sin(angle);
    m[1][0] = -sin(angle);
    m[1][1] = cos(angle);
    return m;
}

// ---- validation ------------------------------------------------------------

struct ValidationCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::vector<ControlValues> controls;
    std::vector<unsigned int> indices;  // empty: 0 .. n - 1
    int status;
};

// The fixture base derives from plain testing::Test, so the parameter has to come in through
// WithParamInterface instead of TestWithParam.
class SplineNodeValidation : public SplineNodeTest, public ::testing::WithParamInterface<ValidationCase> {};

// A refused input must leave no trace: the expected status comes back, none of the listed outputs
// is written, and a node that never had a good evaluation has no spline.
TEST_P(SplineNodeValidation, StatusAndNothingWritten)
{
    const ValidationCase& c = GetParam();
    SplineNodeInstance node;
    // Only the index cases name their logical indices, for instance 0, 1, 3 for a gap; the others
    // take consecutive ones from 0.
    if (c.indices.empty())
        node.setControls(c.controls);
    else
        node.setControls(c.controls, c.indices);
    node.resetFlags();
    EXPECT_EQ(node.evaluate(31), c.status);
    for (int output : {0, 2, 20, 21, 22, 23, 27, 31})
        EXPECT_FALSE(node.wasWritten(output)) << "output " << output;
    EXPECT_EQ(node.spline(), nullptr);
}

// The rows also pin the order of the checks: in FirstNotJoint neither end is a joint, and the
// status for the first control is expected, so that end is reported ahead of the last one.
INSTANTIATE_TEST_SUITE_P(
    SplineNode, SplineNodeValidation,
    ::testing::Values(
        ValidationCase{"NoControls", {}, {}, STATUS_TOO_FEW_CONTROLS},
        ValidationCase{"OneControl", {control(0, 0, 0, true)}, {}, STATUS_TOO_FEW_CONTROLS},
        ValidationCase{"GapInIndices",
                       {control(0, 0, 0, true), control(1, 0, 0, false), control(2, 0, 0, true)},
                       {0, 1, 3},
                       STATUS_CONTROL_INDICES},
        ValidationCase{"IndicesFromOne", {control(0, 0, 0, true), control(1, 0, 0, true)}, {1, 2},
                       STATUS_CONTROL_INDICES},
        ValidationCase{"FirstNotJoint", {control(0, 0, 0, false), control(1, 0, 0, false)}, {},
                       STATUS_FIRST_CONTROL_NOT_JOINT},
        ValidationCase{"FirstNotJointLastJoint", {control(0, 0, 0, false), control(1, 0, 0, true)}, {},
                       STATUS_FIRST_CONTROL_NOT_JOINT},
        ValidationCase{"LastNotJoint", {control(0, 0, 0, true), control(1, 1, 0, false), control(2, 0, 0, false)},
                       {},
                       STATUS_LAST_CONTROL_NOT_JOINT},
        ValidationCase{"ZeroEndChord", {control(0, 0, 0, true), control(0, 0, 0, false), control(2, 0, 0, true)},
                       {},
                       STATUS_DEGENERATE_INPUT},
        // Joint, control, joint, joint with the last joint on its neighbour.
        ValidationCase{"JointOnNeighbour",
                       {control(0, 0, 0, true), control(1, 1, 0, false), control(2, 0, 0, true, 0.2),
                        control(2, 0, 0, true)},
                       {},
                       STATUS_JOINT_TOUCHES_NEIGHBOUR},
        // A cut length that is not a number cuts the first group at its start.
        ValidationCase{"JoinedCountWrong",
                       {control(0, 0, 0, true), control(1, 1, 0, false), control(2, 0, 0, false),
                        control(3, 0, 0, true, NAN), control(4, 1, 0, false), control(5, 0, 0, true)},
                       {},
                       STATUS_JOINED_SEGMENT_COUNT}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// A failed full-path evaluation leaves output 31 with its last good spline
// and dirty, whatever the cause; only a failed spline build leaves the
// outputs 2, 20, 21 and 22 written (the checks before it write nothing).
struct FailureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the node they are given.
    void (*spoil)(SplineNodeInstance& node);
    int status;
    bool lengthsWritten;  // 2, 20, 21 and 22 written (a failed spline build)
};

// Starts from a fresh copy of control 2, so its position (4, 0, 0) and joint flag stay and only
// the cut length differs from the good chain.
void setJoint(SplineNodeInstance& node, double distance)
{
    ControlValues joint = fiveControls()[2];
    joint.distance = distance;
    node.setControl(2, joint);
}

// Each row takes the good five-control chain and spoils one thing in it, so the status can have
// only that cause.
const FailureCase failureCases[] = {
    // A zero cut length at the interior joint makes a bridge of one point.
    {"SplineBuild", [](SplineNodeInstance& n) { setJoint(n, 0.0); }, STATUS_DEGENERATE_INPUT, true},
    {"JoinedCount", [](SplineNodeInstance& n) { setJoint(n, NAN); }, STATUS_JOINED_SEGMENT_COUNT, false},
    // Control 3 becomes a joint on joint 2: a group of two coincident joints.
    {"JointOnNeighbour", [](SplineNodeInstance& n) { n.setControl(3, control(4, 0, 0, true)); },
     STATUS_JOINT_TOUCHES_NEIGHBOUR, false},
    // Two controls on one place: a zero end chord for the fit.
    {"Fit", [](SplineNodeInstance& n) { n.setControl(1, control(0, 0, 0, false)); }, STATUS_DEGENERATE_INPUT,
     false},
    {"LastNotJoint", [](SplineNodeInstance& n) { n.setControl(4, control(8, 0, 0, false)); },
     STATUS_LAST_CONTROL_NOT_JOINT, false},
    {"SingularWorld",
     [](SplineNodeInstance& n) {
         MMatrix flat;
         // The identity with its Z scale at zero has determinant 0, so there is no inverse to take
         // the segments into spline space.
         flat[2][2] = 0.0;
         n.setWorldMatrix(flat);
     },
     STATUS_DEGENERATE_INPUT, false},
};

class SplineNodeFailure : public SplineNodeTest, public ::testing::WithParamInterface<FailureCase> {};

// Goes through good, spoiled and mended states on one node, since keeping an earlier spline can
// only be seen on a node that already has one.
TEST_P(SplineNodeFailure, KeepsTheLastGoodSplineDirty)
{
    const FailureCase& c = GetParam();
    SplineNodeInstance node;
    node.setControls(fiveControls());
    ASSERT_EQ(node.evaluate(31), 0);
    // A borrowed pointer, kept only to compare identity: after the failure the output must hold
    // this very object, not an equal rebuilt one.
    const _pws* good = node.spline();
    ASSERT_NE(good, nullptr);

    // Without this the writes of the good evaluation above would still be flagged and the checks
    // for unwritten outputs would fail.
    node.resetFlags();
    c.spoil(node);
    EXPECT_EQ(node.evaluate(31), c.status);
    EXPECT_EQ(node.spline(), good);
    EXPECT_FALSE(node.wasWritten(31));
    EXPECT_FALSE(node.isClean(31));
    for (int output : {2, 20, 21, 22})
        EXPECT_EQ(node.wasWritten(output), c.lengthsWritten) << "output " << output;
    for (int output : {0, 23, 27})
        EXPECT_FALSE(node.wasWritten(output)) << "output " << output;

    // Mended again, the next pull builds a new spline.
    node.setControls(fiveControls());
    // Resetting the controls does not undo the SingularWorld row, so the identity has to be put
    // back as well.
    node.setWorldMatrix(MMatrix());
    ASSERT_EQ(node.evaluate(31), 0);
    EXPECT_NE(node.spline(), nullptr);
    EXPECT_TRUE(node.isClean(31));
}

INSTANTIATE_TEST_SUITE_P(SplineNode, SplineNodeFailure, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Requested for another output, a failed build still marks that output
// clean (its value is written) but never the spline.
TEST_F(SplineNodeTest, FailedBuildMarksOnlyWrittenRequestClean)
{
    SplineNodeInstance node;
    node.setControls(fiveControls());
    // The same zero cut as in the SplineBuild row: everything before the build succeeds, so output
    // 21 has its value when the build fails.
    setJoint(node, 0.0);
    node.resetFlags();
    EXPECT_EQ(node.evaluate(21), STATUS_DEGENERATE_INPUT);
    EXPECT_TRUE(node.isClean(21));
    EXPECT_FALSE(node.isClean(31));
    EXPECT_FALSE(node.wasWritten(31));
}

// Three-point Gauss-Legendre rule over |B'(t)|: the segment length the
// cut-length clamp measures.
double gaussLength(const bezier& b)
{
    // The outer nodes lie at 0.5 ± sqrt(3/5) / 2, and sqrt(3/5) / 2 = sqrt(0.15), about 0.387. The
    // weights 5, 8 and 5 over 18 add up to 1, so a constant speed of 5 gives (25 + 40 + 25) / 18 =
    // 5. The more exact Simpson sum would shift the predicted cut below.
    const double r = sqrt(0.15);
    return (5.0 * speed(b, 0.5 - r) + 8.0 * speed(b, 0.5) + 5.0 * speed(b, 0.5 + r)) / 18.0;
}

// A control 0.001 before an interior joint with a cut of 0.6: the clamp
// leaves a cut of d = 0.001 - eps (eps = the segments' total length times
// 0.00025), negative, and the join builds a short bridge running back over
// the joint, with handles 0.6666 |d| long.
TEST_F(SplineNodeTest, ControlNearAJointGivesAShortBackwardBridge)
{
    std::vector<ControlValues> controls = {control(0, 0, 0, true), control(2, 1, 0, false),
                                           control(3.999, 0, 0, false), control(4, 0, 0, true, 0.6),
                                           control(6, -1, 0, false), control(8, 0, 0, true)};
    SplineNodeInstance node;
    node.setControls(controls);
    // The light path gives the groups before any cutting, which is the state the expected clamp
    // has to be computed from.
    ASSERT_EQ(node.evaluate(0), 0);
    double total = 0.0;
    for (const std::vector<bezier>& group : node.groupSegments())
        for (const bezier& b : group)
            total += gaussLength(b);
    // A total of 10 would give 0.001 - 0.0025 = -0.0015. The chain spans 8 along X, so eps is
    // about 0.002 or more and the cut comes out negative, which the next check makes sure of.
    const double d = 0.001 - total * 0.00025;
    ASSERT_LT(d, 0.0);

    ASSERT_EQ(node.evaluate(31), 0);
    ASSERT_NE(node.spline(), nullptr);
    const std::vector<bezier> flat = node.flatSegments();
    // Controls plus groups minus 2: six controls in two groups give five fitted segments, and one
    // bridge joins the groups.
    ASSERT_EQ(flat.size(), 6u + 2u - 2u);
    // Group 0 has four controls and so fills segments 0 to 2, which puts the bridge at index 3.
    const bezier& bridge = flat[3];
    // All controls have z = 0, so X and Y are enough for the length of a handle.
    const double h1 = sqrt(pow(bridge.p2.x - bridge.p1.x, 2) + pow(bridge.p2.y - bridge.p1.y, 2));
    const double h2 = sqrt(pow(bridge.p4.x - bridge.p3.x, 2) + pow(bridge.p4.y - bridge.p3.y, 2));
    EXPECT_NEAR(h1, 0.6666 * -d, 1e-7);
    EXPECT_NEAR(h2, 0.6666 * -d, 1e-7);
    // Backward: the first handle points against the chain (towards -X).
    EXPECT_LT(bridge.p2.x, bridge.p1.x);
}

TEST_F(SplineNodeTest, IncompleteAttributeTableIsMissingInput)
{
    SplineNodeInstance node;
    node.setControls(fiveControls());
    const MObject* table[kSplineAttributeCount];
    for (int i = 0; i < kSplineAttributeCount; ++i)
        table[i] = host_side::splineNodeAttributeTable()[i];
    // One null entry must be refused just like a null table, before any output is written, even
    // though the controls themselves are good.
    table[kSplineControlBulge] = nullptr;
    EXPECT_EQ(principal_seymour_skinner(node.plug(31), node.node().block(), table), STATUS_MISSING_INPUT);
    EXPECT_EQ(principal_seymour_skinner(node.plug(31), node.node().block(), nullptr), STATUS_MISSING_INPUT);
    EXPECT_FALSE(node.wasWritten(2));
}

TEST_F(SplineNodeTest, NodeComputeReportsFailure)
{
    // Goes through the host's own compute call, which reports only success or failure; the
    // detailed code is read from the node's lastStatus. A new node has no controls, hence the
    // status expected below.
    MStatus status;
    hosttest::NodeInstance node = hosttest::NodeInstance::create(host_side::SplineNode::typeName, "spline1", &status);
    ASSERT_TRUE(status);
    EXPECT_FALSE(node.compute(node.plug(host_side::splineNodeAttribute(31))));
    EXPECT_EQ(static_cast<host_side::SplineNode*>(node.userNode())->lastStatus(), STATUS_TOO_FEW_CONTROLS);
}

// ---- segment counts, parameters and lengths --------------------------------

TEST_F(SplineNodeTest, TwoJointsGiveOneSegmentAndOneBone)
{
    SplineNodeInstance node;
    // Two joints with nothing between form one group with no bridge: a straight segment from (0,
    // 0, 0) to (3, 4, 0), length 5 by the 3-4-5 triangle.
    node.setControls({control(0, 0, 0, true), control(3, 4, 0, true)});
    ASSERT_EQ(node.evaluate(31), 0);
    const std::vector<bezier> flat = node.flatSegments();
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_NEAR(node.totalLength(), 5.0, 1e-9);
    ASSERT_EQ(node.boneLengths().size(), 1u);
    EXPECT_NEAR(node.boneLengths()[0], 5.0, 1e-9);

    const _pws* s = node.spline();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->num_beziers, 1);
    ASSERT_EQ(s->num_frame_data, 2);
    EXPECT_EQ(s->frame_data[0].param, 0.0);
    EXPECT_EQ(s->frame_data[1].param, 1.0);
    ASSERT_EQ(s->num_bones, 1);
    EXPECT_EQ(s->bone_start_params[0], 0.0);
    EXPECT_EQ(s->point_cache_size, 65);
    EXPECT_EQ(s->length_cache_size, 30);
    EXPECT_EQ(s->beziers[0].p1.w, 1.0);
    EXPECT_EQ(s->beziers[0].p4.w, 1.0);
}

TEST_F(SplineNodeTest, TwoGroupsJoinWithABridge)
{
    SplineNodeInstance node;
    std::vector<ControlValues> controls = fiveControls();
    // Control 1 gets values unlike the defaults so that the checks on frame_data[1] show each one
    // arriving in the record, while control 3 keeps the defaults for contrast.
    controls[1].frameAdjustment = true;
    controls[1].inheritTwist = true;
    controls[1].twist = 0.3;
    controls[1].bulge = 2.5;
    controls[1].axis = 2;
    node.setControls(controls);
    // Evaluated first for the uncut groups; their lengths are the reference against which the cut
    // segments of the full path are measured.
    ASSERT_EQ(node.evaluate(0), 0);
    const std::vector<std::vector<bezier>> groups = node.groupSegments();
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(node.evaluate(31), 0);
    const std::vector<bezier> flat = node.flatSegments();
    ASSERT_EQ(flat.size(), 5u);

    // The bridge (segment 2) starts 0.6 of arc length before the joint at
    // the end of group 0 and ends 0.6 after it along group 1.
    const bezier& bridge = flat[2];
    // The whole of group 0 up to its joint. Cutting must shorten segments 0 and 1 together by 0.6,
    // and the next check asks the same of group 1 from its start.
    const double group0 = arcLengthTo(groups[0], 1.0);
    EXPECT_NEAR(arcLengthTo({flat[0], flat[1]}, 1.0), group0 - 0.6, 1e-6);
    EXPECT_NEAR(arcLengthTo({flat[3], flat[4]}, 1.0), arcLengthTo(groups[1], 1.0) - 0.6, 1e-6);
    // Handles of 0.6666 times the cut length.
    const double h1 = sqrt(pow(bridge.p2.x - bridge.p1.x, 2) + pow(bridge.p2.y - bridge.p1.y, 2));
    const double h2 = sqrt(pow(bridge.p4.x - bridge.p3.x, 2) + pow(bridge.p4.y - bridge.p3.y, 2));
    EXPECT_NEAR(h1, 0.6666 * 0.6, 1e-12);
    EXPECT_NEAR(h2, 0.6666 * 0.6, 1e-12);
    // Compared exactly: neighbouring segments must share the same end point, without even a
    // rounding gap.
    EXPECT_EQ(flat[1].p4.x, bridge.p1.x);
    EXPECT_EQ(flat[3].p1.x, bridge.p4.x);

    const _pws* s = node.spline();
    ASSERT_NE(s, nullptr);
    // Five segments each cover 0.2. Control 1 ends segment 0, at 1/5 = 0.2; joint 2 lies in the
    // middle of bridge segment 2, at 2.5/5 = 0.5; control 3 ends segment 3, at 4/5 = 0.8.
    const double expected[5] = {0.0, 0.2, 0.5, 0.8, 1.0};
    ASSERT_EQ(s->num_frame_data, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(s->frame_data[i].param, expected[i]) << i;
    EXPECT_EQ(s->frame_data[2].is_joint, 1);
    const frame_data& plain = s->frame_data[1];
    EXPECT_EQ(plain.is_joint, 0);
    EXPECT_EQ(plain.has_frame_adjustment, 1);
    EXPECT_EQ(plain.inherit_twist, 1);
    EXPECT_EQ(plain.twist, 0.3);
    EXPECT_EQ(plain.bulge, 2.5);
    // Axis code 2 stands for +Z, so the unrotated control has its tangent along Z as well.
    EXPECT_EQ(plain.axis.z, 1.0);
    EXPECT_NEAR(plain.frame.tangent.z, 1.0, 1e-12);
    EXPECT_EQ(s->frame_data[3].has_frame_adjustment, 0);
    ASSERT_EQ(s->num_bones, 2);
    EXPECT_EQ(s->bone_start_params[0], 0.0);
    EXPECT_DOUBLE_EQ(s->bone_start_params[1], 0.5);
    EXPECT_EQ(s->point_cache_size, 513);
    // Thirty entries per segment: 5 * 30 = 150 here, against 30 for the single segment above.
    EXPECT_EQ(s->length_cache_size, 150);
}

TEST_F(SplineNodeTest, LengthsMatchAnIndependentIntegration)
{
    SplineNodeInstance node;
    std::vector<ControlValues> controls = {control(0, 0, 0, true),     control(2, 3, 1, false),
                                           control(5, 1, -1, true, 0.8), control(7, -2, 0, false),
                                           control(9, 0, 2, true, 0.5),  control(12, 1, 1, true)};
    node.setControls(controls);
    ASSERT_EQ(node.evaluate(31), 0);
    const std::vector<bezier> flat = node.flatSegments();
    // Six controls in three groups give five fitted segments and two bridges, seven in all.
    ASSERT_EQ(flat.size(), 6u + 3u - 2u);
    const double total = arcLengthTo(flat, 1.0);
    EXPECT_NEAR(node.totalLength(), total, 1e-4 * total);

    // Joints at 0, 2, 4, 5; the interior joints sit mid-bridge.
    const _pws* s = node.spline();
    ASSERT_NE(s, nullptr);
    const std::vector<double> bones = node.boneLengths();
    ASSERT_EQ(bones.size(), 3u);
    double previous = 0.0;
    for (int b = 0; b < 3; ++b) {
        // The record holds only where bones start, so the last one ends at 1.0. With seven
        // segments the first bone runs to 2.5/7 and the second to 5.5/7, the middles of bridge
        // segments 2 and 5.
        const double end = b + 1 < s->num_bones ? s->bone_start_params[b + 1] : 1.0;
        const double at = arcLengthTo(flat, end);
        EXPECT_NEAR(bones[b], at - previous, 1e-4 * total) << "bone " << b;
        previous = at;
    }
    // Much tighter than the comparisons above, because here the node's own figures are set against
    // each other: the bones must cover the chain without gap or overlap.
    EXPECT_NEAR(bones[0] + bones[1] + bones[2], node.totalLength(), 1e-9);
}

// ---- light path -----------------------------------------------------------

TEST_F(SplineNodeTest, LightPathWritesOnlyTheLightOutputs)
{
    SplineNodeInstance node;
    node.setControls(fiveControls());
    // A plug deep inside output 0: group 1, its segment 0, child 14, which is p4. Asking for a
    // nested leaf must run the same light evaluation as asking for a top-level output.
    const MPlug groupP4 = node.plug(0)
                              .elementByLogicalIndex(1)
                              .child(host_side::splineNodeAttribute(1))
                              .elementByLogicalIndex(0)
                              .child(host_side::splineNodeAttribute(14));
    for (const MPlug& requested : {groupP4, node.plug(27)}) {
        // Cleared in each round, or the second request would pass on the flags left by the first.
        node.resetFlags();
        EXPECT_EQ(node.evaluate(requested), 0);
        for (int output : {0, 23, 24, 25, 26, 27, 28, 29, 30})
            EXPECT_TRUE(node.wasWritten(output)) << output;
        for (int output : {2, 20, 21, 22, 31})
            EXPECT_FALSE(node.wasWritten(output)) << output;
        EXPECT_TRUE(node.node().isClean(requested));
        EXPECT_TRUE(node.isClean(30));
    }
    const std::vector<std::vector<bezier>> groups = node.groupSegments();
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].size(), 2u);
    ASSERT_EQ(groups[1].size(), 2u);
    EXPECT_EQ(groups[0][0].p1.x, 0.0);
    EXPECT_EQ(groups[0][1].p4.x, 4.0);
    EXPECT_EQ(groups[1][0].p1.x, 4.0);
    EXPECT_EQ(groups[1][1].p4.x, 8.0);
    // Segment 0 of group 1 ends at control 3, (6, -1, 0).
    EXPECT_EQ(groups[1][0].p4.y, -1.0);
}

TEST_F(SplineNodeTest, LightPathSucceedsWhereJoiningFails)
{
    SplineNodeInstance node;
    // Groups (0, 1, 2) and (2, 3), the second with both joints at (2, 0, 0). Fitting accepts this
    // group of no length; only joining refuses it.
    node.setControls({control(0, 0, 0, true), control(1, 1, 0, false), control(2, 0, 0, true, 0.2),
                      control(2, 0, 0, true)});
    EXPECT_EQ(node.evaluate(31), STATUS_JOINT_TOUCHES_NEIGHBOUR);
    EXPECT_EQ(node.evaluate(23), 0);
    EXPECT_EQ(node.groupSegments().size(), 2u);
}

TEST_F(SplineNodeTest, EndExtensionsFollowTheFirstControlsAxis)
{
    // The first control's axis (+Y) serves both ends; the start goes through
    // the inverse world matrix, the end through the last control's inverse.
    std::vector<ControlValues> controls = {control(1, 0, 0, true), control(4, 2, 0, true)};
    controls[0].axis = 1;
    // Set to another axis than the first control's on purpose: if the end used this code instead,
    // the X values checked for it would come out differently.
    controls[1].axis = 0;
    controls[1].matrix = rotationZ(M_PI / 2);
    controls[1].matrix[3][0] = 4.0;
    controls[1].matrix[3][1] = 2.0;
    SplineNodeInstance node;
    node.setControls(controls);
    node.setWorldMatrix(rotationZ(M_PI / 2));
    ASSERT_EQ(node.evaluate(23), 0);

    // inverse(Rz90) * (0, 1, 0), the vector as a column, is (-1, 0, 0).
    const bezier start = node.startExtension();
    // The start extension is laid out towards the chain: p4 is the first control at x = 1 and p1
    // lies three units back against the direction, 1 - 3 * (-1) = 4.
    EXPECT_NEAR(start.p1.x, 4.0, 1e-12);
    EXPECT_NEAR(start.p2.x, 3.0, 1e-12);
    EXPECT_NEAR(start.p3.x, 2.0, 1e-12);
    EXPECT_EQ(start.p4.x, 1.0);
    EXPECT_NEAR(start.p1.y, 0.0, 1e-12);
    // The last control's own matrix is the same rotation: (-1, 0, 0) again,
    // although that control's axis code is +X.
    const bezier end = node.endExtension();
    // The end extension begins at the last control and runs along the direction: p1 at x = 4, p4
    // at 4 + 3 * (-1) = 1.
    EXPECT_EQ(end.p1.x, 4.0);
    EXPECT_NEAR(end.p2.x, 3.0, 1e-12);
    EXPECT_NEAR(end.p4.x, 1.0, 1e-12);
    EXPECT_NEAR(end.p4.y, 2.0, 1e-12);
}

// ---- world matrix ----------------------------------------------------------

TEST_F(SplineNodeTest, RotatedAndScaledWorldMatrix)
{
    MTransformationMatrix tm;
    const double scale[3] = {2.0, 2.0, 2.0};
    tm.setScale(scale, MSpace::kTransform);
    tm.setRotationQuaternion(0.0, 0.0, sin(M_PI / 6), cos(M_PI / 6));  // 60 degrees about Z
    tm.setTranslation(MVector(5.0, -1.0, 3.0), MSpace::kTransform);
    const MMatrix world = tm.asMatrix();

    SplineNodeInstance plain, moved;
    plain.setControls(fiveControls());
    moved.setControls(fiveControls());
    moved.setWorldMatrix(world);
    ASSERT_EQ(plain.evaluate(31), 0);
    ASSERT_EQ(moved.evaluate(31), 0);

    EXPECT_TRUE(moved.outWorldMatrix().isEquivalent(world, 1e-15));
    // Exact equality, since the length outputs must not depend on the world matrix at all.
    EXPECT_EQ(moved.totalLength(), plain.totalLength());
    EXPECT_EQ(moved.boneLengths(), plain.boneLengths());

    // The record's segments are the flat ones taken into spline space:
    // mapping them by the world matrix gives the flat segments back.
    const _pws* s = moved.spline();
    ASSERT_NE(s, nullptr);
    const std::vector<bezier> flat = moved.flatSegments();
    ASSERT_EQ(s->num_beziers, static_cast<int>(flat.size()));
    for (size_t i = 0; i < flat.size(); ++i) {
        // A point times the matrix takes the translation along, which positions need.
        const MPoint back = MPoint(s->beziers[i].p3.x, s->beziers[i].p3.y, s->beziers[i].p3.z) * world;
        EXPECT_NEAR(back.x, flat[i].p3.x, 1e-12);
        EXPECT_NEAR(back.y, flat[i].p3.y, 1e-12);
        EXPECT_NEAR(back.z, flat[i].p3.z, 1e-12);
    }
    // Spline space is scaled down by 2: its own length is half.
    EXPECT_NEAR(drederick_tatum(s), plain.totalLength() / 2.0, 1e-3);
    // The control frames are turned into spline space as well: taken back
    // by the world matrix, the first control's tangent is +X again.
    const vec3& t = s->frame_data[0].frame.tangent;
    // A vector leaves the translation out. In spline space the tangent is only 0.5 long, as the
    // inverse of the scale by 2 shrinks it, so a length of 1 after mapping back also shows that it
    // was not normalised.
    const MVector back = MVector(t.x, t.y, t.z) * world;
    EXPECT_NEAR(back.x, 1.0, 1e-12);
    EXPECT_NEAR(back.y, 0.0, 1e-12);
    EXPECT_NEAR(back.z, 0.0, 1e-12);
}

// ---- shared spline data ----------------------------------------------------

TEST_F(SplineNodeTest, SplineDataSharedByCopiesAndFreedOnce)
{
    // Observes the spline without owning it, so expiry shows the moment the last real owner lets
    // go.
    std::weak_ptr<_pws> watch;
    // Declared outside the block so that it outlives the node and ends up as the only owner.
    MObject copy;
    {
        SplineNodeInstance node;
        node.setControls(fiveControls());
        ASSERT_EQ(node.evaluate(31), 0);
        MObject original = node.splineData();
        MStatus status;
        copy = hosttest::copyData(original, &status);
        ASSERT_TRUE(status);
        MFnPluginData a(original), b(copy);
        QuarlinSplineData* da = asSplineData(a.data());
        QuarlinSplineData* db = asSplineData(b.data());
        ASSERT_NE(da, nullptr);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(da->spline.get(), db->spline.get());
        watch = da->spline;
        // A new evaluation replaces the node's output; the copy keeps its own.
        ASSERT_EQ(node.evaluate(31), 0);
        // The copy still holds the first spline, so the new one cannot have been given the same
        // address and different pointers do mean different objects.
        EXPECT_NE(node.spline(), watch.lock().get());
    }
    // The node and the original data handle are gone by now; only the copy can be keeping the
    // spline alive.
    ASSERT_FALSE(watch.expired());
    {
        // Kept in its own block so that the function set lets go of the data before the copy is
        // dropped below.
        MFnPluginData fn(copy);
        _pws* s = get_piecewise_spline_from_spline_data(nullptr, fn.data());
        ASSERT_NE(s, nullptr);
        // The chain runs from x = 0 to x = 8 and leaves the straight line on the way, so it must
        // be longer than 8.
        EXPECT_GT(drederick_tatum(s), 8.0);
    }
    copy = MObject();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
