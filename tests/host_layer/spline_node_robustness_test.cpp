// Inputs the fuzzer found that made the spline node report success with
// values that are not numbers in its outputs, and matrices the node would
// have to invert without an inverse: each must fail with 32 and leave no
// spline behind. A failure found before the spline build writes nothing; a
// failed build leaves exactly the outputs 2, 20, 21 and 22 written.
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
    bool nothingWritten;  // refused before any output is written; else a failed build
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
    // The same with a far-out first row: the cached normal came out zero
    // (finite), and every lookup that normalised it gave NaN.
    {"SingularFirstMatrixFarOut",
     replaced(threeControls(), 0,
              with(with(with(with(with(with(control(0, 0, 0, true), 0, 0, -2.9444959457990247e+47), 0, 1,
                                        -2.9444959457990247e+47),
                                   0, 2, -2.9444959457990247e+47),
                              1, 1, 0.0),
                         2, 2, 0.0),
                   0, 3, -7.3447332108429901e-305)),
     MMatrix(), false},
    // A huge shear in the world matrix: the segments mapped into spline space
    // overflowed the point cache (1e299 points, NaN frames).
    {"HugeWorldShear", threeControls(), worldWith(1, 0, -1e300), false},
    // A world translation of -1e300: every point of the spline 1e300 from the
    // origin, finite, but the closest-parameter search's squared distances
    // overflowed and it returned NaN.
    {"HugeWorldTranslation", threeControls(), worldWith(3, 1, -1e300), false},
    // Finite segments whose arc length overflows: refused before writing.
    {"LengthOverflow", {control(0, 0, 0, true), control(1e300, 0, 0, true)}, MMatrix(), true},
    // A world matrix without an inverse (zero scale on one axis, or all).
    {"ZeroScaleWorldAxis", threeControls(), worldWith(1, 1, 0.0), true},
    {"ZeroScaleWorld", threeControls(), [] { MMatrix m = worldWith(0, 0, 0.0); m[1][1] = m[2][2] = 0.0; return m; }(),
     true},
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
    for (int output : {2, 20, 21, 22})
        EXPECT_EQ(node.wasWritten(output), !c.nothingWritten) << "output " << output;
    for (int output : {0, 23, 27, 31})
        EXPECT_FALSE(node.wasWritten(output)) << "output " << output;
    EXPECT_FALSE(node.isClean(31));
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

// The light path inverts the world matrix and the last control's matrix:
// without an inverse, 32 and nothing written.
TEST_F(SplineNodeGoodInput, LightOutputsRefuseSingularMatrices)
{
    ControlValues flatLast = control(4, 0, 0, true);
    flatLast.matrix[0][0] = 0.0;
    SplineNodeInstance lastFlat, worldFlat;
    lastFlat.setControls(replaced(threeControls(), 2, flatLast));
    worldFlat.setControls(threeControls());
    worldFlat.setWorldMatrix(worldWith(2, 2, 0.0));
    for (SplineNodeInstance* node : {&lastFlat, &worldFlat}) {
        node->resetFlags();
        EXPECT_EQ(node->evaluate(27), STATUS_DEGENERATE_INPUT);
        for (int output : {0, 2, 23, 27, 31})
            EXPECT_FALSE(node->wasWritten(output)) << "output " << output;
        EXPECT_EQ(node->spline(), nullptr);
    }
    // The full path does not invert the last control's matrix: it builds.
    EXPECT_EQ(lastFlat.evaluate(31), STATUS_OK);
    EXPECT_NE(lastFlat.spline(), nullptr);
}

// A tiny but regular scale on the first control builds as written: its
// frame is the scaled identity, (1e-8, 0, 0) along +X, and the segments are
// those of the unscaled chain (only positions are fitted).
TEST_F(SplineNodeGoodInput, TinyScaleFirstControlBuilds)
{
    ControlValues tiny = control(0, 0, 0, true);
    for (int i = 0; i < 3; ++i)
        tiny.matrix[i][i] = 1e-8;
    SplineNodeInstance node, plain;
    node.setControls(replaced(threeControls(), 0, tiny));
    plain.setControls(threeControls());
    ASSERT_EQ(node.evaluate(31), STATUS_OK);
    ASSERT_EQ(plain.evaluate(31), STATUS_OK);
    const _pws* s = node.spline();
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->frame_data[0].frame.tangent.x, 1e-8, 1e-22);
    EXPECT_EQ(s->frame_data[0].frame.tangent.y, 0.0);
    const std::vector<bezier> a = node.flatSegments(), b = plain.flatSegments();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].p2.x, b[i].p2.x);
    for (int32_t i = 0; i < s->frame_cache_size; ++i)
        EXPECT_TRUE(isfinite(s->frame_cache[i].tangent.x) && isfinite(s->frame_cache[i].normal.y));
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
