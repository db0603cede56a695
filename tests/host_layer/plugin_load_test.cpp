// Loading the toolkit registers its data types and nodes, and unloading takes
// them back.
#include "host_layer/deform_field_data.h"
#include "host_layer/pose_data.h"
#include "host_layer/spline_data.h"
#include "host_side/plugin.h"
#include "ik_solver/QuarlinIKSolver.h"

#include "testing/host_objects.h"

#include <gtest/gtest.h>

namespace {

TEST(PluginLoad, RegistersDataTypesAndTheIkNode)
{
    // An assertion, not an expectation: without a successful load the checks below would mean
    // nothing.
    ASSERT_EQ(host_side::load(), MStatus::kSuccess);
    EXPECT_TRUE(hosttest::dataTypeRegistered(QuarlinSplineData::id));
    EXPECT_TRUE(hosttest::dataTypeRegistered(QuarlinDeformFieldData::id));
    EXPECT_TRUE(hosttest::dataTypeRegistered(QuarlinPoseSpaceData::id));
    EXPECT_TRUE(hosttest::dataTypeRegistered(QuarlinPoseData::id));
    {
        // The inner block destroys the node before the unload, so no instance of the type is alive
        // when the type is taken back.
        MStatus status;
        hosttest::NodeInstance ik = hosttest::NodeInstance::create("quarlinIKSolver", "ik1", &status);
        EXPECT_EQ(status, MStatus::kSuccess);
        // The cast shows that the registered name leads to the solver class itself, not just to
        // some node that could be created.
        EXPECT_NE(dynamic_cast<QuarlinIKSolver*>(ik.userNode()), nullptr);
    }
    host_side::unload();
    EXPECT_FALSE(hosttest::dataTypeRegistered(QuarlinPoseData::id));
    EXPECT_FALSE(hosttest::dataTypeRegistered(QuarlinSplineData::id));
    EXPECT_FALSE(hosttest::dataTypeRegistered(QuarlinDeformFieldData::id));
}

}  // namespace
