// What a host does around a plug-in's objects, for tests: registering node
// and data types, reading back what a node type's initialisation declared,
// injecting failures, making geometry, and node instances whose data block is
// built from a node type's attributes.
//
//   hosttest::registerDataType(MySplineData::id, "MySplineData", MySplineData::creator);
//   hosttest::NodeInstance node(attributes);               // bare block over the attributes
//   MPlug element = node.plug(controls).elementByLogicalIndex(3);
//   node.handle(element.child(controlMatrix)).set(matrix);  // creates element 3
//   int status = my_compute(node.plug(output), node.block(), table);
//   node.handle(node.plug(output)).asDouble();  node.isClean(node.plug(output));
#pragma once

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPointArray.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

// ---- node types ----

// Registers a node type: runs `initialize` with the type current, so that
// MPxNode::addAttribute and attributeAffects record into it. A failing
// initialise leaves the type unregistered and returns its status.
MStatus registerNodeType(const MString& name, const MTypeId& id, MCreatorFunction creator,
                         MInitializeFunction initialize);
MStatus deregisterNodeType(const MString& name);

// While alive, attributes added and affects declared go to a fresh type
// record of this name (for calling a node class's initialise directly).
class NodeTypeScope {
public:
    explicit NodeTypeScope(const MString& name);
    ~NodeTypeScope();
    NodeTypeScope(const NodeTypeScope&) = delete;
    NodeTypeScope& operator=(const NodeTypeScope&) = delete;

private:
    std::shared_ptr<void> previous_;
};

// Attributes passed to MPxNode::addAttribute for the type, in order.
std::vector<MObject> nodeAttributes(const MString& typeName);
// attributeAffects(in, out) calls for the type, in order.
std::vector<std::pair<MObject, MObject>> nodeAffects(const MString& typeName);
bool affects(const MString& typeName, const MObject& input, const MObject& output);

// ---- injected failures ----

// Creation (any MFn*Attribute::create) or MPxNode::addAttribute of the
// attribute with this long name fails with the code; "*" matches every name.
void failAttributeCreate(const MString& longName, MStatus::MStatusCode code = MStatus::kFailure);
void failAttributeAdd(const MString& longName, MStatus::MStatusCode code = MStatus::kFailure);
void clearAttributeFailures();
// Attaching any function set (and an MItGeometry) to objects of the type fails.
void failFunctionSet(MFn::Type objectType, bool fails = true);
void clearFunctionSetFailures();

// The setter calls made on an attribute, in order, e.g. "setKeyable 0",
// "setDisconnectBehavior 0", "setMin 0.001000", "addField XAxis 0".
std::vector<std::string> attributeSetterCalls(const MObject& attribute);

// ---- plug-in data types ----

// The registry MFnPluginData::create uses. Fails for a taken id or name.
MStatus registerDataType(const MTypeId& id, const MString& name, MCreatorFunction creator);
MStatus deregisterDataType(const MTypeId& id);
bool dataTypeRegistered(const MTypeId& id);
// A new data object holding a copy (plug-in data: a new object of its type
// given the source through copy()), as the host copies data between plugs.
MObject copyData(const MObject& data, MStatus* status = nullptr);

// ---- geometry ----

// Geometry data objects holding the points: a mesh with no polygons, an open
// curve of the degree (uniform knots), a surface of nu by nv CVs (u slowest)
// of degree 1, and a lattice of the divisions with its default points.
MObject meshData(const MPointArray& points);
MObject nurbsCurveData(const MPointArray& cvs, unsigned int degree = 1);
MObject nurbsSurfaceData(const MPointArray& cvs, unsigned int nu, unsigned int nv);
MObject latticeData(unsigned int s, unsigned int t, unsigned int u);
// Defines a component group that MItGeometry(handle, groupId) walks, in order.
MStatus setComponentGroup(const MObject& geometry, unsigned int groupId, const std::vector<unsigned int>& members);

// ---- node instances ----

class NodeInstance {
public:
    // An instance of a registered type: the node class from its creator,
    // bound to a node object, postConstructor run, a data block of the
    // type's attributes.
    static NodeInstance create(const MString& typeName, const MString& nodeName = MString(),
                               MStatus* status = nullptr);
    // A data block over the attributes and their children, with no node class.
    explicit NodeInstance(const std::vector<MObject>& attributes, const MString& nodeName = "node1");

    MObject node() const { return node_; }
    MPxNode* userNode() const;
    MString name() const;
    MDataBlock& block() { return block_; }

    MPlug plug(const MObject& attribute) const { return MPlug(node_, attribute); }
    // The value at the plug, creating missing array elements on the way.
    MDataHandle handle(const MPlug& plug, MStatus* status = nullptr);
    // Whether the plug's value exists (no elements are created).
    bool exists(const MPlug& plug) const;
    // Logical indices of an array plug's elements, in physical order.
    std::vector<unsigned int> elementIndices(const MPlug& arrayPlug) const;
    MStatus removeElement(const MPlug& elementPlug);

    bool isClean(const MPlug& plug) const;
    // Whether any setter wrote the value since the last resetFlags.
    bool wasWritten(const MPlug& plug) const;
    // Marks every value dirty and unwritten.
    void resetFlags();

    // The node class's compute on this instance's block.
    MStatus compute(const MPlug& plug);

private:
    NodeInstance() = default;
    MObject node_;
    MDataBlock block_;
};

}  // namespace hosttest
