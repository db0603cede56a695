#include "host_side/plugin.h"

#include "host_layer/spline_data.h"
#include "host_side/spline_node.h"

#include "testing/host_objects.h"

#include <maya/MThreadPool.h>

#include <mutex>

namespace host_side {

namespace {

std::mutex g_mutex;
int g_loads = 0;

}  // namespace

MStatus load()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MStatus status = MThreadPool::init();
    if (!status)
        return status;
    if (g_loads == 0) {
        status = hosttest::registerDataType(QuarlinSplineData::id, QuarlinSplineData::typeName,
                                            QuarlinSplineData::creator);
        if (status)
            status = hosttest::registerNodeType(SplineNode::typeName, SplineNode::id, SplineNode::creator,
                                                SplineNode::initialize);
        if (!status) {
            hosttest::deregisterDataType(QuarlinSplineData::id);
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
    if (g_loads == 0)
        return;
    if (--g_loads == 0) {
        hosttest::deregisterNodeType(SplineNode::typeName);
        hosttest::deregisterDataType(QuarlinSplineData::id);
    }
    MThreadPool::release();
}

}  // namespace host_side
