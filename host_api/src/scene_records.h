// Internal records of the stand-in's scene: the callback registry of the
// message classes and the dependency graph (connections, DAG parents,
// deletion). Not part of the host API; testing/host_scene.h drives it.
#pragma once

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MMessage.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>

#include <string>

namespace hostapi {

// Runs the matching callbacks. Callbacks may add and remove callbacks while
// these run: one removed before its turn is not called, one added is not
// called until the next message.
void fireAttributeChanged(const MObject& node, int message, MPlug& plug, MPlug& otherPlug);
void fireAboutToDelete(const MObject& node, MDGModifier& modifier);
void fireChildRemoved(MDagPath& child, MDagPath& parent);
void fireChildAdded(MDagPath& child, MDagPath& parent);
void fireEvent(const std::string& name);
size_t callbackCount();
void clearCallbacks();

// The DAG parent of a node (null at the top).
MObject dagParent(const MObject& node);
// Deletes at once: breaks the node's connections and takes it out of its
// parent (both with their messages), then marks it deleted. False when it
// was deleted already.
bool deleteNodeNow(const MObject& node);
void countDoubleDeletion();

// The local matrix of one DAG node (the identity when no scene supplies it).
using LocalMatrixQuery = MMatrix (*)(const MObject& node);
void setLocalMatrixQuery(LocalMatrixQuery query);

}  // namespace hostapi

namespace hostapi {

// Graph edits with their messages (the test harness's scene calls these).
MStatus connectPlugs(const MPlug& source, const MPlug& destination);
MStatus disconnectPlugs(const MPlug& source, const MPlug& destination);
MStatus setDagParent(const MObject& child, const MObject& parent);
long doubleDeletions();
void clearScene();

}  // namespace hostapi
