// Inputs the fuzzer found that made the spline node report success with
// values that are not numbers in its outputs: each must now fail with 32 and
// leave no spline behind.
#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "spline_core/status.h"

#include <gtest/gtest.h>

#include <math.h>

#include <vector>

using host_side::control;
using host_side::ControlValues;
using host_side::SplineNodeInstance;

namespace {

struct BadInputCase {
    const char* name;
    std::vector<ControlValues> controls;
    MMatrix world;
    bool nothingWritten;  // refused before any output is written
};

ControlValues with(ControlValues c, int row, int column, double value)
{
    c.matrix[row][column] = value;
    return c;
}

MMatrix worldWith(int row, int column, double value)
{
    MMatrix m;
    m[row][column] = value;
    return m;
}

std::vector<ControlValues> threeControls()
{
    return {control(0, 0, 0, true), control(2, 1, 0, false), control(4, 0, 0, true)};
}

std::vector<ControlValues> replaced(std::vector<ControlValues> controls, size_t i, const ControlValues& c)
{
    controls[i] = c;
    return controls;
}

BadInputCase badCases[] = {
    // A NaN in the translation row went through the fit into the segments.
    {"NanPosition", replaced(threeControls(), 1, with(control(2, 1, 0, false), 3, 2, NAN)), MMatrix(), true},
    {"InfiniteRotationEntry", replaced(threeControls(), 1, with(control(2, 1, 0, false), 1, 2, INFINITY)),
     MMatrix(), true},
    {"NanTwist", replaced(threeControls(), 0, [] { ControlValues c = control(0, 0, 0, true); c.twist = NAN; return c; }()),
     MMatrix(), true},
    {"NanWorldMatrix", threeControls(), worldWith(2, 1, NAN), true},
    // Finite but far out: the fit overflowed to inf.
    {"HugePosition", replaced(threeControls(), 1, control(2, 1e300, 0, false)), MMatrix(), true},
    // A huge rotation entry on the first control overflowed its frame.
    {"HugeFirstFrame", replaced(threeControls(), 0, with(control(0, 0, 0, true), 1, 2, -1e300)), MMatrix(), false},
    // A zero 3x3 except one row on the first control: the frame cache had no
    // normal and every transported frame was NaN.
    {"SingularFirstMatrix",
     replaced(threeControls(), 0,
              with(with(with(with(control(0, 0, 0, true), 0, 0, 0.0), 0, 1, -1.0), 1, 1, 0.0), 2, 2, 0.0)),
     MMatrix(), false},
    // A huge shear in the world matrix: the segments mapped into spline space
    // overflowed the point cache (1e299 points, NaN frames).
    {"HugeWorldShear", threeControls(), worldWith(1, 0, -1e300), false},
    // A world translation of -1e300: every point of the spline 1e300 from the
    // origin, finite, but the closest-parameter search's squared distances
    // overflowed and it returned NaN.
    {"HugeWorldTranslation", threeControls(), worldWith(3, 1, -1e300), false},
};

class SplineNodeBadInput : public ::testing::TestWithParam<BadInputCase> {
protected:
    void SetUp() override { ASSERT_TRUE(host_side::load()); }
    void TearDown() override { host_side::unload(); }
};

TEST_P(SplineNodeBadInput, FailsWithDegenerateInputAndNoSpline)
{
    const BadInputCase& c = GetParam();
    SplineNodeInstance node;
    node.setControls(c.controls);
    node.setWorldMatrix(c.world);
    node.resetFlags();
    EXPECT_EQ(node.evaluate(31), STATUS_DEGENERATE_INPUT);
    EXPECT_EQ(node.spline(), nullptr);
    if (c.nothingWritten)
        for (int output : {0, 2, 20, 21, 22, 23, 27, 31})
            EXPECT_FALSE(node.wasWritten(output)) << "output " << output;
    for (const bezier& b : node.flatSegments())
        for (const point* p : {&b.p1, &b.p2, &b.p3, &b.p4})
            EXPECT_TRUE(isfinite(p->x) && isfinite(p->y) && isfinite(p->z));
}

INSTANTIATE_TEST_SUITE_P(SplineNode, SplineNodeBadInput, ::testing::ValuesIn(badCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

class SplineNodeGoodInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_side::load()); }
    void TearDown() override { host_side::unload(); }
};

// The light outputs refuse too: an infinite entry on the last control.
TEST_F(SplineNodeGoodInput, LightOutputsRefuseNonFiniteMatrix)
{
    SplineNodeInstance node;
    node.setControls(replaced(threeControls(), 2, with(control(4, 0, 0, true), 0, 1, INFINITY)));
    node.resetFlags();
    EXPECT_EQ(node.evaluate(23), STATUS_DEGENERATE_INPUT);
    for (int output : {0, 23, 27})
        EXPECT_FALSE(node.wasWritten(output)) << "output " << output;
}

// Kept: an interior control scaled to zero (only its position counts) still
// builds a spline, as does a chain far from the origin.
TEST_F(SplineNodeGoodInput, ZeroScaleInteriorControlAndFarChainStillBuild)
{
    ControlValues flat = control(2, 1, 0, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            flat.matrix[i][j] = 0.0;
    SplineNodeInstance node;
    node.setControls(replaced(threeControls(), 1, flat));
    EXPECT_EQ(node.evaluate(31), STATUS_OK);
    EXPECT_NE(node.spline(), nullptr);

    SplineNodeInstance far;
    far.setControls({control(1e6, 0, 0, true), control(1e6 + 2, 1, 0, false), control(1e6 + 4, 0, 0, true)});
    EXPECT_EQ(far.evaluate(31), STATUS_OK);
    EXPECT_NE(far.spline(), nullptr);
}

}  // namespace
