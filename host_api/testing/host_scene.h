// A small scene for tests of node callbacks: plug-in nodes and plain DAG
// transforms, connections, reparenting, deletion through one MDGModifier
// (with about-to-delete callbacks that may queue more deletions), the undo
// switch (host_testing.h) and an idle pump.
//
//   MObject solver = hosttest::createNode("ikSolver", "ik1");
//   MObject handle = hosttest::createTransform("handle");
//   hosttest::connect(MPlug(handle, hosttest::transformAttribute("worldMatrix")),
//                     MPlug(solver, MyNode::handleMatrix));
//   hosttest::deleteNodes({handle});     // one operation
//   hosttest::runIdle();
#pragma once

#include "testing/host_objects.h"

#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <vector>

namespace hosttest {

// A node of a registered type, kept by the scene until deleted and released.
MObject createNode(const MString& typeName, const MString& nodeName, MStatus* status = nullptr);
// The instance (data block, node class) of a node made by createNode.
NodeInstance* sceneInstance(const MObject& node);
// A plain DAG transform with the attributes below, under parent (none: top).
MObject createTransform(const MString& nodeName, const MObject& parent = MObject::kNullObj);
// Attributes of the scene's transforms: "worldMatrix", "translate",
// "translateX", "translateY", "translateZ".
MObject transformAttribute(const char* longName);

MStatus connect(const MPlug& source, const MPlug& destination);
MStatus disconnect(const MPlug& source, const MPlug& destination);
// Moves child under parent (null: the top), with child removed/added messages.
MStatus reparent(const MObject& child, const MObject& parent);
// Deletes the nodes in one operation (one MDGModifier).
MStatus deleteNodes(const std::vector<MObject>& nodes);
// The "idle" event.
void runIdle();

// Deletions of a node that was already deleted (each would crash a host).
long doubleDeletions();
// Callbacks registered and not removed.
size_t callbackCount();
// Drops the scene's hold on deleted nodes, as the host's undo queue does when
// flushed: a node no test holds is destroyed.
void releaseDeletedNodes();
// Drops every node, connection and parent; the undo switch goes off.
void resetScene();

}  // namespace hosttest
