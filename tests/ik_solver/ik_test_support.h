// Registration of the IK node type for tests. initialize() refills the
// node's static attribute objects, so every test registers afresh.
#pragma once

#include "ik_solver/QuarlinIKSolver.h"

#include "testing/host_objects.h"

#include <gtest/gtest.h>

namespace iktest {

inline const char* kType = "quarlinIKSolver";

inline void registerIkType()
{
    hosttest::clearAttributeFailures();
    hosttest::deregisterNodeType(kType);
    ASSERT_TRUE(hosttest::registerNodeType(kType, QuarlinIKSolver::id, QuarlinIKSolver::creator,
                                           QuarlinIKSolver::initialize));
}

}  // namespace iktest
