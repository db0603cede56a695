// deform_field.h: the toolkit's deform-field node as the host-side layer
// defines it: its 18 attributes in the order the library's table wants, the
// node class that owns its DeformFieldCache and whose compute calls
// todd_flanders (writing an empty field with marge_simpson when that fails),
// and an instance wrapper that sets inputs, takes a spline node's output as a
// connection would, and reads the outputs back (for tests, the example and
// the benchmark).
//
// Attributes (index in the library's table in brackets), every input
// affecting every output:
//   unfoldIterations[0] int 0        unfoldWeightSmoothing[1] int 2
//   unfoldAngleSmoothing[2] int 2    radius[3] double 1
//   crossSectionDensity[4] double 1  radialSections[5] int 16 (min 3)
//   unfoldLowAngle[6] double 10      unfoldHighAngle[7] double 45 (degrees)
//   uniformSpacing[8] bool on        relaxIterations[9] int 10
//   twistInterpolation[11] short 0   subdivisions[12] int 1 (min 1)
//   crossSectionParams[13] double array (bone parameters)
//   spline[17] QuarlinSplineData
//   outputs: jointTwists[10] (array of doubles), deformField[14]
//   (QuarlinDeformFieldData), ringParams[15] (double array),
//   jointMatrices[16] (array of matrices)
#pragma once

#include "host_layer/deform_field.h"
#include "host_layer/deform_field_data.h"

#include "testing/host_objects.h"

#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>

#include <vector>

namespace host_side {

class SplineNodeInstance;

// The node type's attributes; valid once the node type is registered (load()).
const MObject* const* deformFieldAttributeTable();
const MObject& deformFieldAttribute(int index);

class DeformFieldNode : public MPxNode {
public:
    // Any output plug evaluates the whole field.
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    int lastStatus() const { return lastStatus_; }
    DeformFieldCache& cache() { return cache_; }

    static void* creator();
    static MStatus initialize();

    static const MTypeId id;
    static const char* const typeName;

private:
    DeformFieldCache cache_{};
    int lastStatus_ = 0;
};

// An instance of the deform-field node with its own data block.
class DeformFieldInstance {
public:
    DeformFieldInstance();

    void setInt(int attributeIndex, int value);
    void setDouble(int attributeIndex, double value);
    void setUniform(bool uniform);
    void setTwistInterpolation(short type);
    void setCrossSectionParams(const std::vector<double>& params);
    // A copy of the data object in the spline input, as the host copies data
    // along a connection; a null object clears the input.
    void setSplineData(const MObject& data);
    // Evaluates the spline node's output 31 and passes it along as above.
    int pullSpline(SplineNodeInstance& splineNode);

    // The node's compute for its deform-field output; the library's status
    // (39 when the node type is not registered).
    int evaluate();

    QuarlinDeformFieldData* field();
    std::vector<double> ringParams();
    std::vector<double> jointTwists();
    std::vector<MMatrix> jointMatrices();
    DeformFieldCache& cache();

    MPlug plug(int attributeIndex) const;
    hosttest::NodeInstance& node() { return node_; }

private:
    hosttest::NodeInstance node_;
};

}  // namespace host_side
