/*
 * Checks how an array of four-point segments is read from a node into beziers, and how a control's
 * frame is built from a matrix and an axis. The segment tests write elements into a node, read
 * them through radioactive_man and give the result back to chief_clancy_wiggum. A refused read
 * hands out no memory and sets the count to zero, so only successful reads are followed by a
 * release. The frame tests call homer_simpson directly and need no node.
 */
#include "host_layer/exports.h"
#include "host_layer/segment_io.h"
#include "spline_core/status.h"

#include "testing/host_objects.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MMatrix.h>
#include <maya/MVector.h>

#include <gtest/gtest.h>

#include <math.h>

#include <vector>

namespace {

struct SegmentArray {
    MObject p[4];
    MObject array;
    SegmentArray()
    {
        MFnNumericAttribute numeric;
        const char* names[4] = {"p1", "p2", "p3", "p4"};
        // Each point is a triple of doubles. The order of the names is the order in which the four
        // attributes are passed to the reader.
        for (int i = 0; i < 4; ++i)
            p[i] = numeric.create(names[i], names[i], MFnNumericData::k3Double, 0.0);
        MFnCompoundAttribute compound;
        array = compound.create("segments", "sgs");
        for (const MObject& child : p)
            compound.addChild(child);
        compound.setArray(true);
    }
};

struct Segment {
    MVector p[4];
};

class SegmentInput : public ::testing::Test {
protected:
    SegmentArray attrs;
    hosttest::NodeInstance node{std::vector<MObject>{attrs.array}};

    // Writing the four children creates the element at this logical index. Skipping an index
    // therefore leaves a real gap in the array.
    void set(unsigned int index, const Segment& s)
    {
        const MPlug element = node.plug(attrs.array).elementByLogicalIndex(index);
        for (int i = 0; i < 4; ++i)
            node.handle(element.child(attrs.p[i])).set(s.p[i]);
    }

    int read(bezier** out, uint32_t* count)
    {
        // The handle is fetched anew on every call, so it covers the elements written up to then.
        MArrayDataHandle handle = node.block().inputArrayValue(attrs.array);
        return radioactive_man(out, count, handle, attrs.p[0], attrs.p[1], attrs.p[2], attrs.p[3]);
    }
};

const Segment kStraight{{MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0), MVector(3, 0, 0)}};

TEST_F(SegmentInput, EmptyArrayIsMissingInput)
{
    // Stands in for a caller's old pointer. On empty input the count is reset, but the pointer
    // must be left as it was.
    bezier sentinel;
    bezier* out = &sentinel;
    uint32_t count = 7;
    EXPECT_EQ(read(&out, &count), STATUS_MISSING_INPUT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(out, &sentinel);
}

TEST_F(SegmentInput, ThreeSegmentsWithClearedCachesAndUnitW)
{
    // The y value names the segment and the z of 0.5 marks its second point, so mixed-up segments
    // or points would show.
    for (unsigned int i = 0; i < 3; ++i) {
        Segment s = kStraight;
        for (MVector& v : s.p)
            v.y = i;
        s.p[1].z = 0.5;
        set(i, s);
    }
    bezier* out = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(read(&out, &count), 0);
    ASSERT_EQ(count, 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].length, 0.0);
        EXPECT_EQ(out[i].param_table, nullptr);
        EXPECT_EQ(out[i].param_table_count, 0);
        EXPECT_EQ(out[i].p1.y, static_cast<double>(i));
        EXPECT_EQ(out[i].p2.z, 0.5);
        EXPECT_EQ(out[i].p4.x, 3.0);
        for (const point* q : {&out[i].p1, &out[i].p2, &out[i].p3, &out[i].p4})
            EXPECT_EQ(q->w, 1.0);
    }
    chief_clancy_wiggum(out);
    // Releasing a null pointer is allowed and does nothing the test could notice.
    chief_clancy_wiggum(nullptr);
}

// A status of 0 marks a segment that must be accepted.
struct DegenerateCase {
    const char* name;
    Segment segment;
    int status;
};

class SegmentInputDegenerate : public SegmentInput, public ::testing::WithParamInterface<DegenerateCase> {};

TEST_P(SegmentInputDegenerate, CoincidentEndHandles)
{
    set(0, kStraight);
    set(1, GetParam().segment);
    // The segment before the tested one is valid, so a refusal comes after good input has been
    // met. Nothing of it may reach the caller: the pointer stays null and the count drops from 9
    // to 0.
    bezier* out = nullptr;
    uint32_t count = 9;
    EXPECT_EQ(read(&out, &count), GetParam().status);
    if (GetParam().status == 0) {
        EXPECT_EQ(count, 2u);
        chief_clancy_wiggum(out);
    } else {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(count, 0u);
    }
}

// The closeness test works on each axis by itself. In the first case the offsets are 0.9e-7,
// 0.9e-7 and 0.5e-7, a distance of about 1.37e-7, and it is still refused, while 1.1e-7 on a
// single axis is accepted. Only a handle against its own end point counts, so two handles on the
// same spot are fine. Size alone is no reason to refuse, as the case with 1e300 shows.
INSTANTIATE_TEST_SUITE_P(
    SegmentInput, SegmentInputDegenerate,
    ::testing::Values(
        DegenerateCase{"FirstHandleOnStart",
                       {{MVector(0, 0, 0), MVector(0.9e-7, -0.9e-7, 0.5e-7), MVector(2, 0, 0), MVector(3, 0, 0)}},
                       STATUS_DEGENERATE_INPUT},
        DegenerateCase{"SecondHandleOnEnd",
                       {{MVector(0, 0, 0), MVector(1, 0, 0), MVector(3, 1e-8, 0), MVector(3, 0, 0)}},
                       STATUS_DEGENERATE_INPUT},
        DegenerateCase{"JustApart",
                       {{MVector(0, 0, 0), MVector(1.1e-7, 0, 0), MVector(2, 0, 0), MVector(3, 0, 0)}}, 0},
        DegenerateCase{"HandlesTogether",
                       {{MVector(0, 0, 0), MVector(1, 1, 0), MVector(1, 1, 0), MVector(3, 0, 0)}}, 0},
        // A point that is not a number is as degenerate as coincident handles.
        DegenerateCase{"StartNotANumber",
                       {{MVector(NAN, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0), MVector(3, 0, 0)}},
                       STATUS_DEGENERATE_INPUT},
        DegenerateCase{"HandleInfinite",
                       {{MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, INFINITY, 0), MVector(3, 0, 0)}},
                       STATUS_DEGENERATE_INPUT},
        DegenerateCase{"EndNegativeInfinite",
                       {{MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0), MVector(3, 0, -INFINITY)}},
                       STATUS_DEGENERATE_INPUT},
        DegenerateCase{"FarButFinite",
                       {{MVector(0, 0, 0), MVector(1e300, 0, 0), MVector(2, 0, 0), MVector(3, 0, -1e300)}}, 0}),
    [](const ::testing::TestParamInfo<DegenerateCase>& info) { return std::string(info.param.name); });

TEST_F(SegmentInput, GapInIndicesIsMissingInput)
{
    set(0, kStraight);
    set(2, kStraight);
    bezier* out = nullptr;
    uint32_t count = 0;
    // Two elements at 0 and 2 are treated like missing input. The reader neither closes the gap
    // nor fills index 1 with defaults.
    EXPECT_EQ(read(&out, &count), STATUS_MISSING_INPUT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0u);
}

// ---- homer_simpson ---------------------------------------------------------

void expectVec(const vec3& v, double x, double y, double z)
{
    // The tolerance leaves room for rounding in the rotation, which need not give exact zeros.
    EXPECT_NEAR(v.x, x, 1e-15);
    EXPECT_NEAR(v.y, y, 1e-15);
    EXPECT_NEAR(v.z, z, 1e-15);
}

TEST(ControlFrame, IdentityAlongX)
{
    frame f;
    // Set beforehand to show that building the frame leaves the parameter alone.
    f.spline_param = 0.75;
    const vec3 x{1, 0, 0};
    EXPECT_EQ(homer_simpson(&f, MMatrix(), &x), 0);
    expectVec(f.tangent, 1, 0, 0);
    expectVec(f.normal, 0, 1, 0);
    expectVec(f.binormal, 0, 0, 1);
    EXPECT_EQ(f.spline_param, 0.75);
}

TEST(ControlFrame, NegativeXIsAHalfTurnAboutY)
{
    frame f;
    // Opposite to +X the shortest turn has no unique axis. The turn about Y is the one to keep: it
    // leaves the normal at +Y and flips the binormal to -Z.
    const vec3 nx{-1, 0, 0};
    homer_simpson(&f, MMatrix(), &nx);
    expectVec(f.tangent, -1, 0, 0);
    expectVec(f.normal, 0, 1, 0);
    expectVec(f.binormal, 0, 0, -1);
}

TEST(ControlFrame, TranslationPlaysNoPart)
{
    MMatrix m;
    // The fourth row holds the translation, since points are rows multiplied from the left.
    // Directions must not pick it up.
    m[3][0] = 5;
    m[3][1] = -2;
    m[3][2] = 7;
    frame f;
    const vec3 y{0, 1, 0};
    homer_simpson(&f, m, &y);
    expectVec(f.tangent, 0, 1, 0);
    // +X onto +Y is a quarter turn about +Z: +Y goes to -X.
    expectVec(f.normal, -1, 0, 0);
    expectVec(f.binormal, 0, 0, 1);
}

TEST(ControlFrame, TangentIsTheAxisThroughTheMatrix)
{
    // Rows of a rotation by 90 degrees about X, scaled by 2 along Y.
    const double rows[4][4] = {{1, 0, 0, 0}, {0, 0, 2, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};
    // The turn from +X onto the axis is made first and the matrix is applied afterwards. The
    // vectors are not normalised, so the scale of 2 along Y is still there in the normal, which
    // comes out as (0, 0, 2).
    frame f;
    const vec3 z{0, 0, 1};
    homer_simpson(&f, MMatrix(rows), &z);
    // (0, 0, 1) times the rows: row 2.
    expectVec(f.tangent, 0, -1, 0);
    // +X onto +Z turns +Y onto itself and +Z onto -X: rows 1 and 0 (negated).
    expectVec(f.normal, 0, 0, 2);
    expectVec(f.binormal, -1, 0, 0);
}

}  // namespace
