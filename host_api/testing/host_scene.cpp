/*
 * Keeps the nodes of a test scene as NodeInstance objects in two lists, live and deleted, and
 * passes connections, parenting, events and counts on to hostapi. Creation appends to the live
 * list. Deletion leaves a node's record invalid, and a sweep then moves its instance to the
 * deleted list, where lookups still find it until it is released. Transforms share one attribute
 * table, and their local matrices are computed here through a query installed in hostapi.
 */
#include "testing/host_scene.h"

#include "testing/host_testing.h"

#include "src/records.h"
#include "src/scene_records.h"

#include <maya/MDGModifier.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>

#include <map>
#include <string>

namespace hosttest {

namespace {

// Between sweeps, live may still hold instances whose node has already been deleted.
struct SceneNodes {
    std::vector<NodeInstance> live;
    std::vector<NodeInstance> deleted;
};

SceneNodes& nodes()
{
    static SceneNodes s;
    return s;
}

struct TransformAttributes {
    std::map<std::string, MObject> byName;
    std::vector<MObject> all;
};

// Built once on first use, so one attribute object addresses the same value on every transform.
const TransformAttributes& transformAttributes()
{
    static const TransformAttributes attrs = [] {
        TransformAttributes a;
        MFnMatrixAttribute matrix;
        a.byName["worldMatrix"] = matrix.create("worldMatrix", "wm");
        MFnNumericAttribute numeric;
        const MObject x = numeric.create("translateX", "tx", MFnNumericData::kDouble);
        const MObject y = numeric.create("translateY", "ty", MFnNumericData::kDouble);
        const MObject z = numeric.create("translateZ", "tz", MFnNumericData::kDouble);
        a.byName["translateX"] = x;
        a.byName["translateY"] = y;
        a.byName["translateZ"] = z;
        // The compound takes its three children as arguments, so they have to be created first.
        a.byName["translate"] = numeric.create("translate", "t", x, y, z);
        // The children are left out because the data block adds them through translate.
        a.all = {a.byName["worldMatrix"], a.byName["translate"]};
        return a;
    }();
    return attrs;
}

// Moves instances of nodes deleted since the last call to the deleted list.
void sweep()
{
    auto& live = nodes().live;
    for (auto it = live.begin(); it != live.end();) {
        if (it->node().record()->valid()) {
            ++it;
        } else {
            // Copied before the erase, which invalidates the iterator; erase returns the next one,
            // so this branch does not increment.
            nodes().deleted.push_back(*it);
            it = live.erase(it);
        }
    }
}

}  // namespace

MObject createNode(const MString& typeName, const MString& nodeName, MStatus* status)
{
    MStatus s;
    NodeInstance instance = NodeInstance::create(typeName, nodeName, &s);
    if (status) *status = s;
    if (!s) return MObject();
    nodes().live.push_back(instance);
    return instance.node();
}

// The pointer goes into a vector: creating or deleting a node, releasing or resetting can
// invalidate it, so look it up again afterwards.
NodeInstance* sceneInstance(const MObject& node)
{
    for (auto* list : {&nodes().live, &nodes().deleted})
        for (NodeInstance& i : *list)
            if (i.node() == node) return &i;
    return nullptr;
}

namespace {

// A transform's matrix is its translation; other nodes add nothing.
MMatrix localMatrix(const MObject& node)
{
    MMatrix m;
    if (node.isNull() || node.record()->apiType != MFn::kDagNode) return m;
    NodeInstance* instance = sceneInstance(node);
    if (!instance) return m;
    const MPlug translate = instance->plug(transformAttribute("translate"));
    if (!instance->exists(translate)) return m;
    const MVector t = instance->handle(translate).asVector();
    // Maya multiplies row vectors, so translation sits in the last row: (1, 2, 3) gives a row of
    // 1, 2, 3, 1 under an identity rotation.
    m.matrix[3][0] = t.x;
    m.matrix[3][1] = t.y;
    m.matrix[3][2] = t.z;
    return m;
}

}  // namespace

MObject createTransform(const MString& nodeName, const MObject& parent)
{
    hostapi::setLocalMatrixQuery(localMatrix);
    NodeInstance instance(transformAttributes().all, nodeName);
    MObject node = instance.node();
    // localMatrix returns identity for other types, so without this mark the translation would be
    // ignored.
    node.record()->apiType = MFn::kDagNode;
    nodes().live.push_back(instance);
    if (!parent.isNull()) hostapi::setDagParent(node, parent);
    return node;
}

MObject transformAttribute(const char* longName)
{
    const auto& byName = transformAttributes().byName;
    const auto found = byName.find(longName);
    return found == byName.end() ? MObject() : found->second;
}

MStatus connect(const MPlug& source, const MPlug& destination)
{
    return hostapi::connectPlugs(source, destination);
}

MStatus disconnect(const MPlug& source, const MPlug& destination)
{
    return hostapi::disconnectPlugs(source, destination);
}

MStatus reparent(const MObject& child, const MObject& parent) { return hostapi::setDagParent(child, parent); }

MStatus deleteNodes(const std::vector<MObject>& toDelete)
{
    MDGModifier modifier;
    for (const MObject& n : toDelete) {
        const MStatus s = modifier.deleteNode(n);
        if (!s) return s;
    }
    const MStatus s = modifier.doIt();
    // Runs even when doIt fails, and also picks up nodes that callbacks deleted along the way.
    sweep();
    return s;
}

void runIdle() { hostapi::fireEvent("idle"); }

long doubleDeletions() { return hostapi::doubleDeletions(); }

size_t callbackCount() { return hostapi::callbackCount(); }

void releaseDeletedNodes()
{
    // Sweeping first includes nodes deleted by a route other than deleteNodes.
    sweep();
    nodes().deleted.clear();
}

void resetScene()
{
    hostapi::clearScene();
    nodes().live.clear();
    nodes().deleted.clear();
    setUndoing(false);
}

}  // namespace hosttest
