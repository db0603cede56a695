// Hierarchy-change tracking of the IK solver: the callbacks that follow its
// connections, delete it with its handle or pole node, and warn when a node
// feeding the chain below the first joint leaves its parent.
#include "ik_solver/QuarlinIKSolver.h"

#include "host_layer/host_entry.h"

#include <maya/MDagMessage.h>
#include <maya/MEventMessage.h>
#include <maya/MGlobal.h>

#include <set>
#include <string>

namespace {

// Long attribute names whose incoming connections count as part of the chain below the first
// joint. Compounds are listed along with their X, Y and Z children, because a connection can be
// made at either level: secondJointScale also enters secondJointScaleX, secondJointScaleY and
// secondJointScaleZ. The set is built on the first call and shared after that.
const std::set<std::string>& hierarchyAttributeNames()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> s = {"interveningTransforms", "secondJointRotateOrder"};
        const char* const withXyz[] = {"secondJointTranslation",         "secondJointScale",
                                       "secondJointRotatePivot",         "secondJointRotatePivotTranslate",
                                       "secondJointScalePivot",          "secondJointScalePivotTranslate",
                                       "secondJointRotationOrientation", "thirdJointTranslation"};
        for (const char* base : withXyz) {
            s.insert(base);
            for (const char* axis : {"X", "Y", "Z"}) s.insert(std::string(base) + axis);
        }
        for (const char* shear : {"secondJointShear", "secondJointShearXY", "secondJointShearXZ",
                                  "secondJointShearYZ"})
            s.insert(shear);
        return s;
    }();
    return names;
}

}  // namespace

void QuarlinIKSolver::postConstructor()
{
    // Registration waits for postConstructor because the node's MObject does not exist yet while
    // the C++ constructor runs. The callbacks receive this as a raw pointer, so they must be
    // removed before the object is destroyed.
    MObject self = thisMObject();
    attributeChangedCallbackId = MNodeMessage::addAttributeChangedCallback(self, onAttributeChanged, this);
}

bool QuarlinIKSolver::isHierarchyPlug(const MPlug& plug)
{
    MPlug tested = plug;
    // A child of an array element is tested under the name of its array:
    // interveningTransforms[2].transformMatrix is looked up as interveningTransforms, which spares
    // the set from listing the element's children.
    if (plug.isChild()) {
        MStatus status;
        const MPlug parent = plug.parent(&status);
        if (status && parent.isElement()) {
            const MPlug array = parent.array(&status);
            if (status) tested = array;
        }
    }
    // The last argument asks for long names, which is the form the set holds; short names would
    // not match.
    const MString name = tested.partialName(false, false, false, false, false, true);
    return hierarchyAttributeNames().count(name.asChar()) != 0;
}

bool QuarlinIKSolver::isHandleOrPolePlug(const MPlug& plug)
{
    return plug == ikHandleWorldMatrix || plug == poleVectorWorldMatrix;
}

MCallbackId QuarlinIKSolver::trackDeletableNode(const MObject& node)
{
    // A node that drives both the handle and the pole matrix gets one callback, and the second
    // call returns the id already stored. Two callbacks would queue the solver's deletion twice.
    const auto found = trackedNodes.find(node);
    if (found != trackedNodes.end()) return found->second;
    MObject tracked = node;
    const MCallbackId id = MNodeMessage::addNodeAboutToDeleteCallback(tracked, onTrackedNodeAboutToDelete, this);
    trackedNodes.emplace(node, id);
    return id;
}

void QuarlinIKSolver::untrackNode(const MObject& node)
{
    const auto found = trackedNodes.find(node);
    if (found == trackedNodes.end()) return;
    // The callback is removed while the iterator still holds its id; erasing the entry first would
    // invalidate it.
    MMessage::removeCallback(found->second);
    trackedNodes.erase(found);
}

void QuarlinIKSolver::onAttributeChanged(MNodeMessage::AttributeMessage msg, MPlug& plug,
                                         MPlug& otherPlug, void* clientData)
{
    guardHostEntry([&] {
        QuarlinIKSolver* self = static_cast<QuarlinIKSolver*>(clientData);
        // The message is a bit mask, so it is tested with & and not compared. Connections on the
        // solver's outputs arrive here too; the plug tests below keep those out of both tracking
        // lists.
        if (msg & MNodeMessage::kConnectionMade) {
            if (isHierarchyPlug(plug)) {
                const MObject source = otherPlug.node();
                // A source is stored once, even when it feeds several chain attributes.
                if (indexOfObject(self->hierarchySourceNodes, source) < 0)
                    self->hierarchySourceNodes.push_back(source);
            }
            if (isHandleOrPolePlug(plug)) self->trackDeletableNode(otherPlug.node());
            // This callback fires for parent changes across the whole scene, so it is registered
            // once, on the first connection of whatever kind, with id 0 meaning not registered.
            if (self->childRemovedCallbackId == 0)
                self->childRemovedCallbackId = MDagMessage::addChildRemovedCallback(onChildRemoved, self);
        } else if (msg & MNodeMessage::kConnectionBroken) {
            if (isHierarchyPlug(plug)) {
                const int at = indexOfObject(self->hierarchySourceNodes, otherPlug.node());
                if (at >= 0) self->hierarchySourceNodes.erase(self->hierarchySourceNodes.begin() + at);
            }
            if (isHandleOrPolePlug(plug)) self->untrackNode(otherPlug.node());
        }
    });
}

void QuarlinIKSolver::onTrackedNodeAboutToDelete(MObject& node, MDGModifier& modifier, void* clientData)
{
    guardHostEntry([&] {
        QuarlinIKSolver* self = static_cast<QuarlinIKSolver*>(clientData);
        const MObject me = self->thisMObject();
        if (!MObjectHandle(me).isValid()) return;
        // Queuing the deletion on the host's modifier makes it part of the same operation, so it
        // is undone together with the node's own deletion.
        modifier.deleteNode(me);
        // The solver goes with this node: its other tracked nodes (the pole when
        // this is the handle) must not queue its deletion a second time.
        for (auto it = self->trackedNodes.begin(); it != self->trackedNodes.end();) {
            // The entry of the node being deleted stays, since its callback is the one running
            // now.
            if (it->first == node) {
                ++it;
                continue;
            }
            MMessage::removeCallback(it->second);
            it = self->trackedNodes.erase(it);
        }
    });
}

void QuarlinIKSolver::onChildRemoved(MDagPath& child, MDagPath&, void* clientData)
{
    guardHostEntry([&] {
        QuarlinIKSolver* self = static_cast<QuarlinIKSolver*>(clientData);
        if (!MObjectHandle(self->thisMObject()).isValid() || MGlobal::isUndoing()) return;
        // Removing several tracked nodes before the next idle event arms one warning, because a
        // non-zero id means one is already pending. Removals replayed by an undo have already
        // returned above.
        if (indexOfObject(self->hierarchySourceNodes, child.node()) >= 0 && self->idleCallbackId == 0)
            self->idleCallbackId = MEventMessage::addEventCallback("idle", onIdleHierarchyWarning, self);
    });
}

void QuarlinIKSolver::onIdleHierarchyWarning(void* clientData)
{
    guardHostEntry([&] {
        QuarlinIKSolver* self = static_cast<QuarlinIKSolver*>(clientData);
        MGlobal::displayWarning(MString("IK hierarchy of ") + self->name() +
                                " changed. IK is probably now broken.");
        // Idle events keep repeating, so the callback removes itself after one warning. Resetting
        // the id to 0 lets a later hierarchy change arm it again.
        if (self->idleCallbackId != 0) {
            MMessage::removeCallback(self->idleCallbackId);
            self->idleCallbackId = 0;
        }
    });
}
