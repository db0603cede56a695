/*
 * Brings up the thread pool and the toolkit's data and node types as one unit, and takes them down
 * again. A load count under a mutex decides when types are touched: the first successful load
 * registers them, the unload that brings the count back to zero removes them. The pool is handled
 * on every call instead, one init per load and one release per unload. The deformer node is
 * registered last and separately from the other types.
 */
#include "host_side/plugin.h"

#include "host_layer/deform_field_data.h"
#include "host_layer/pose_data.h"
#include "host_layer/spline_data.h"
#include "host_side/bone_shape.h"
#include "host_side/deform_field.h"
#include "host_side/deformer.h"
#include "host_side/spline_node.h"
#include "ik_solver/QuarlinIKSolver.h"

#include "testing/host_objects.h"

#include <maya/MThreadPool.h>

#include <mutex>

namespace host_side {

namespace {

// Guards g_loads and the registration itself. The mutex is not recursive, so a creator or
// initialize function run during registration must not call load() or unload().
std::mutex g_mutex;
int g_loads = 0;

const char* const kIkSolverTypeName = "quarlinIKSolver";

// Registers in order; on a failure, what was registered is taken back.
MStatus registerTypes()
{
    // Data types come before the nodes, because a node's initialize() creates typed attributes
    // that refer to their ids, as the spline node does with QuarlinSplineData::id.
    MStatus status = hosttest::registerDataType(QuarlinSplineData::id, QuarlinSplineData::typeName,
                                                QuarlinSplineData::creator);
    if (!status)
        return status;
    status = hosttest::registerDataType(QuarlinDeformFieldData::id, QuarlinDeformFieldData::typeName,
                                        QuarlinDeformFieldData::creator);
    if (!status) {
        hosttest::deregisterDataType(QuarlinSplineData::id);
        return status;
    }
    status = hosttest::registerDataType(QuarlinPoseSpaceData::id, "QuarlinPoseSpaceData",
                                        QuarlinPoseSpaceData::creator);
    // From here on each success goes one level deeper and each failure falls outward through the
    // matching removals. If the bone shape node fails, for example, the spline node, the solver
    // and then the four data types are taken back. The removals do not touch status, so the caller
    // gets the error that started it.
    if (status) {
        status = hosttest::registerDataType(QuarlinPoseData::id, "QuarlinPoseData", QuarlinPoseData::creator);
        if (status) {
            status = hosttest::registerNodeType(kIkSolverTypeName, QuarlinIKSolver::id, QuarlinIKSolver::creator,
                                                QuarlinIKSolver::initialize);
            if (status) {
                status = hosttest::registerNodeType(SplineNode::typeName, SplineNode::id, SplineNode::creator,
                                                    SplineNode::initialize);
                if (status) {
                    status = hosttest::registerNodeType(BoneShapeNode::typeName, BoneShapeNode::id,
                                                        BoneShapeNode::creator, BoneShapeNode::initialize);
                    if (status) {
                        status = hosttest::registerNodeType(DeformFieldNode::typeName, DeformFieldNode::id,
                                                            DeformFieldNode::creator, DeformFieldNode::initialize);
                        if (status)
                            return status;
                        hosttest::deregisterNodeType(BoneShapeNode::typeName);
                    }
                    hosttest::deregisterNodeType(SplineNode::typeName);
                }
                hosttest::deregisterNodeType(kIkSolverTypeName);
            }
            hosttest::deregisterDataType(QuarlinPoseData::id);
        }
        hosttest::deregisterDataType(QuarlinPoseSpaceData::id);
    }
    hosttest::deregisterDataType(QuarlinDeformFieldData::id);
    hosttest::deregisterDataType(QuarlinSplineData::id);
    return status;
}

void deregisterTypes()
{
    // Exact reverse of registerTypes(), so nodes go before the data types they use. The deformer
    // node is not covered; callers deal with it themselves.
    hosttest::deregisterNodeType(DeformFieldNode::typeName);
    hosttest::deregisterNodeType(BoneShapeNode::typeName);
    hosttest::deregisterNodeType(SplineNode::typeName);
    hosttest::deregisterNodeType(kIkSolverTypeName);
    hosttest::deregisterDataType(QuarlinPoseData::id);
    hosttest::deregisterDataType(QuarlinPoseSpaceData::id);
    hosttest::deregisterDataType(QuarlinDeformFieldData::id);
    hosttest::deregisterDataType(QuarlinSplineData::id);
}

}  // namespace

MStatus load()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Runs on every load, even when the types are already registered, to balance the release in
    // each unload().
    MStatus status = MThreadPool::init();
    if (!status)
        return status;
    if (g_loads == 0) {
        status = registerTypes();
        if (status) {
            status = hosttest::registerNodeType(DeformerNode::typeName, DeformerNode::id, DeformerNode::creator,
                                                DeformerNode::initialize);
            if (!status)
                deregisterTypes();
        }
        // The count is still zero here, so after this cleanup a later load() starts over from
        // nothing.
        if (!status) {
            MThreadPool::release();
            return status;
        }
    }
    ++g_loads;
    return MS::kSuccess;
}

void unload()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A surplus unload does nothing, which keeps it from releasing the pool more often than it was
    // started.
    if (g_loads == 0)
        return;
    if (--g_loads == 0) {
        hosttest::deregisterNodeType(DeformerNode::typeName);
        deregisterTypes();
    }
    MThreadPool::release();
}

}  // namespace host_side
