// bone_shape.h: the toolkit's bone-shape node as the host-side layer defines
// it (a locator in the host): its 8 attributes in the order of the library's
// table, the node class whose draw calls draw_bone_shape, and an instance in
// the scene under a transform of its own (for tests and benchmarks).
//
// Attribute tree (index in the library's table in brackets):
//   segments[0]                 input array, one element per cubic segment
//     segmentP1..segmentP4[1-4] vectors, world space
//   boneMatrix[5]               matrix
//   ringSize[6]                 double, 1 by default
//   showRings[7]                bool, off by default
// The node has no outputs; it only draws.
#pragma once

#include "spline_core/bezier.h"

#include <maya/M3dView.h>
#include <maya/MDagPath.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MTypeId.h>
#include <maya/MVector.h>

#include <vector>

namespace host_side {

// The node type's attributes; valid once the node type is registered (load()).
const MObject* const* boneShapeAttributeTable();
const MObject& boneShapeAttribute(int index);

class BoneShapeNode : public MPxNode {
public:
    // The locator's draw: the library draws the segments in status colours.
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status);

    static void* creator();
    static MStatus initialize();

    static const MTypeId id;
    static const char* const typeName;
};

// A bone-shape node in the scene, the child of a transform at a translation.
class BoneShapeInstance {
public:
    explicit BoneShapeInstance(const MVector& translation = MVector::zero);
    ~BoneShapeInstance();
    BoneShapeInstance(const BoneShapeInstance&) = delete;
    BoneShapeInstance& operator=(const BoneShapeInstance&) = delete;

    // Writes the segments' control points as elements 0 .. n - 1.
    void setSegments(const std::vector<bezier>& segments);
    // Writes one element at a logical index.
    void setSegment(unsigned int logicalIndex, const MVector& p1, const MVector& p2, const MVector& p3,
                    const MVector& p4);
    void setRingSize(double size);
    void setShowRings(bool show);

    // The node's draw in the view, through the node class.
    void draw(M3dView& view, M3dView::DisplayStatus status, M3dView::DisplayStyle style = M3dView::kWireFrame);

    MDagPath path() const;
    MObject node() const { return shape_; }
    BoneShapeNode* userNode() const;

private:
    MObject transform_;
    MObject shape_;
};

}  // namespace host_side
