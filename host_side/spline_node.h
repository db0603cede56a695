// spline_node.h: the toolkit's spline node as the host-side layer defines it:
// its 33 attributes in the order the library's table wants, the node class
// whose compute calls principal_seymour_skinner, and a small instance wrapper
// that writes control values into a node's data block and reads the outputs
// back (for tests, the example and the benchmark).
//
// Attribute tree (index in the library's table in brackets):
//   segmentGroups[0]            output array, one element per control group
//     groupSegments[1]          array, one element per segment of the group
//       groupP1..groupP4[11-14] vectors
//   segments[2]                 output array, the joined spline's segments
//     segmentP1..segmentP4[15-18]
//   controls[3]                 input array, one element per control
//     distance[4] twist[5] bulge[6] matrix[7] axis[8] isJoint[9]
//     inheritTwist[10] frameAdjustment[32]
//   worldMatrix[19] -> outWorldMatrix[20]
//   totalLength[21], boneLengths[22] (array of doubles)
//   startExtensionP1..P4[23-26], endExtensionP1..P4[27-30]
//   spline[31]                  QuarlinSplineData
// Every input affects every output.
#pragma once

#include "spline_core/bezier.h"
#include "spline_core/pws.h"

#include "testing/host_objects.h"

#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <vector>

namespace host_side {

// The node type's attributes; valid once the node type is registered (load()).
const MObject* const* splineNodeAttributeTable();
const MObject& splineNodeAttribute(int index);

class SplineNode : public MPxNode {
public:
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    // Status of the last compute (0 success, else the library's code).
    int lastStatus() const { return lastStatus_; }

    static void* creator();
    static MStatus initialize();

    static const MTypeId id;
    static const char* const typeName;

private:
    int lastStatus_ = 0;
};

// Calls the library's evaluation with the node type's attribute table.
int evaluateSplineNode(const MPlug& plug, MDataBlock& block);

// The values of one element of the controls array.
struct ControlValues {
    MMatrix matrix;          // its translation row is the control's position
    bool isJoint = false;
    double distance = 0.0;   // centimetres
    double twist = 0.0;      // radians
    double bulge = 0.0;
    short axis = 0;
    bool inheritTwist = false;
    bool frameAdjustment = false;
};

// A control at a position with the identity orientation.
ControlValues control(double x, double y, double z, bool isJoint, double distance = 0.0);

// An instance of the spline node with its own data block.
class SplineNodeInstance {
public:
    SplineNodeInstance();

    // Writes controls as elements 0 .. n - 1 (or at the given logical indices).
    void setControls(const std::vector<ControlValues>& controls);
    void setControls(const std::vector<ControlValues>& controls, const std::vector<unsigned int>& indices);
    void setControl(unsigned int logicalIndex, const ControlValues& values);
    void setWorldMatrix(const MMatrix& matrix);

    MPlug plug(int attributeIndex) const;
    // Evaluates the node for a plug (by default the spline output).
    int evaluate(const MPlug& plug);
    int evaluate(int attributeIndex = 31);

    // Outputs as they stand in the data block.
    std::vector<bezier> flatSegments();
    std::vector<std::vector<bezier>> groupSegments();
    bezier startExtension();
    bezier endExtension();
    MMatrix outWorldMatrix();
    double totalLength();
    std::vector<double> boneLengths();
    MObject splineData();
    // The spline held by the output data object (borrowed), or null.
    _pws* spline();

    bool isClean(int attributeIndex) const;
    bool wasWritten(int attributeIndex) const;
    void resetFlags() { node_.resetFlags(); }
    hosttest::NodeInstance& node() { return node_; }

private:
    std::vector<bezier> readSegments(const MPlug& arrayPlug, int firstChild);
    bezier readPoints(int firstAttribute);
    hosttest::NodeInstance node_;
};

}  // namespace host_side
