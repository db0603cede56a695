#include "host_side/plugin.h"
#include "host_side/spline_node.h"

#include "host_layer/spline_node.h"
#include "spline_core/status.h"

#include <gtest/gtest.h>

using host_side::control;
using host_side::ControlValues;
using host_side::SplineNodeInstance;

namespace {

class SplineNodeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host_side::load()); }
    void TearDown() override { host_side::unload(); }
};

TEST_F(SplineNodeTest, Smoke)
{
    SplineNodeInstance node;
    node.setControls({control(0, 0, 0, true, 1.0), control(1, 1, 0, false), control(2, 0, 0, true, 0.5),
                      control(3, 1, 0, false), control(4, 0, 0, true)});
    EXPECT_EQ(node.evaluate(31), 0);
    EXPECT_EQ(node.flatSegments().size(), 5u);
    EXPECT_NE(node.spline(), nullptr);
    EXPECT_GT(node.totalLength(), 4.0);
    EXPECT_EQ(node.boneLengths().size(), 2u);
    SplineNodeInstance light;
    light.setControls({control(0, 0, 0, true, 1.0), control(1, 1, 0, false), control(2, 0, 0, true, 0.5),
                      control(3, 1, 0, false), control(4, 0, 0, true)});
    EXPECT_EQ(light.evaluate(light.plug(0)), 0);
    auto g = light.groupSegments();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].size(), 2u);
    EXPECT_EQ(g[1].size(), 2u);
    EXPECT_EQ(light.endExtension().p4.x, 7.0);
}

}  // namespace
