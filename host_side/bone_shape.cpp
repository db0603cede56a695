/*
 * Defines a Maya node that displays cubic segments, and a wrapper that places one such node in a
 * scene. Registration runs initialize, which fills g_attributes; g_table points at the same
 * objects and is what draw hands to draw_bone_shape. The wrapper writes its inputs through those
 * attribute objects too, so the node type has to be registered before an instance is built. The
 * shape and its parent transform are created with the wrapper and deleted with it.
 */
#include "host_side/bone_shape.h"

#include "host_layer/exports.h"
#include "host_side/check.h"

#include "testing/host_objects.h"
#include "testing/host_scene.h"

#include <maya/MDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MPlug.h>

#include <new>

namespace host_side {

namespace {

MObject g_attributes[8];
// The addresses are fixed from the start while the objects behind them are filled in later by
// createAttributes, so the table never needs rebuilding. The literal indices used below depend on
// this slot order.
const MObject* g_table[8] = {&g_attributes[0], &g_attributes[1], &g_attributes[2], &g_attributes[3],
                             &g_attributes[4], &g_attributes[5], &g_attributes[6], &g_attributes[7]};

MStatus createAttributes()
{
    MStatus status;
    MFnNumericAttribute numeric;
    const char* names[4][2] = {{"segmentP1", "sp1"}, {"segmentP2", "sp2"}, {"segmentP3", "sp3"}, {"segmentP4", "sp4"}};
    for (int i = 0; i < 4; ++i) {
        g_attributes[1 + i] = numeric.create(names[i][0], names[i][1], MFnNumericData::k3Double, 0.0, &status);
        CHECK(status);
    }
    MFnCompoundAttribute compound;
    g_attributes[0] = compound.create("segments", "seg", &status);
    CHECK(status);
    for (int i = 1; i <= 4; ++i)
        CHECK(compound.addChild(g_attributes[i]));
    CHECK(compound.setArray(true));

    MFnMatrixAttribute matrix;
    g_attributes[5] = matrix.create("boneMatrix", "bm", MFnMatrixAttribute::kDouble, &status);
    CHECK(status);
    // A function set acts on the attribute it created last, so setMin and setKeyable must come
    // before numeric moves on to showRings.
    g_attributes[6] = numeric.create("ringSize", "rs", MFnNumericData::kDouble, 1.0, &status);
    CHECK(status);
    CHECK(numeric.setMin(0.0));
    CHECK(numeric.setKeyable(true));
    g_attributes[7] = numeric.create("showRings", "shr", MFnNumericData::kBoolean, 0, &status);
    CHECK(status);
    CHECK(numeric.setKeyable(true));
    return MS::kSuccess;
}

MDataHandle valueOf(const MObject& node, const MPlug& plug)
{
    return hosttest::sceneInstance(node)->handle(plug);
}

}  // namespace

const MTypeId BoneShapeNode::id(0x111B88, 16);
const char* const BoneShapeNode::typeName = "quarlinBoneShape";

const MObject* const* boneShapeAttributeTable()
{
    return g_table;
}

const MObject& boneShapeAttribute(int index)
{
    return g_attributes[index];
}

void* BoneShapeNode::creator()
{
    return new (std::nothrow) BoneShapeNode();
}

MStatus BoneShapeNode::initialize()
{
    CHECK(createAttributes());
    // Children 1 to 4 are left out because adding the compound at 0 adds them with it.
    for (int i : {0, 5, 6, 7})
        CHECK(addAttribute(g_attributes[i]));
    return MS::kSuccess;
}

void BoneShapeNode::draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
                         M3dView::DisplayStatus status)
{
    draw_bone_shape(view, path, style, status, g_table, this, true);
}

// ---- instance -------------------------------------------------------------

BoneShapeInstance::BoneShapeInstance(const MVector& translation)
{
    transform_ = hosttest::createTransform("boneShapeTransform");
    valueOf(transform_, MPlug(transform_, hosttest::transformAttribute("translate"))).set(translation);
    shape_ = hosttest::createNode(BoneShapeNode::typeName, "boneShape");
    hosttest::reparent(shape_, transform_);
}

BoneShapeInstance::~BoneShapeInstance()
{
    hosttest::deleteNodes({shape_, transform_});
}

void BoneShapeInstance::setSegment(unsigned int logicalIndex, const MVector& p1, const MVector& p2,
                                   const MVector& p3, const MVector& p4)
{
    // The index is logical, so segments may be sparse. Point i goes to child attribute 1 + i, for
    // example p3 (i = 2) to slot 3.
    const MPlug element = MPlug(shape_, g_attributes[0]).elementByLogicalIndex(logicalIndex);
    const MVector* points[4] = {&p1, &p2, &p3, &p4};
    for (int i = 0; i < 4; ++i)
        valueOf(shape_, element.child(g_attributes[1 + i])).set(*points[i]);
}

void BoneShapeInstance::setSegments(const std::vector<bezier>& segments)
{
    for (unsigned int i = 0; i < segments.size(); ++i) {
        const bezier& b = segments[i];
        setSegment(i, MVector(b.p1.x, b.p1.y, b.p1.z), MVector(b.p2.x, b.p2.y, b.p2.z),
                   MVector(b.p3.x, b.p3.y, b.p3.z), MVector(b.p4.x, b.p4.y, b.p4.z));
    }
}

void BoneShapeInstance::setRingSize(double size)
{
    valueOf(shape_, MPlug(shape_, g_attributes[6])).set(size);
}

void BoneShapeInstance::setShowRings(bool show)
{
    valueOf(shape_, MPlug(shape_, g_attributes[7])).set(show);
}

void BoneShapeInstance::draw(M3dView& view, M3dView::DisplayStatus status, M3dView::DisplayStyle style)
{
    // The two enums swap places here: the wrapper takes the status first, the node takes the style
    // first.
    userNode()->draw(view, path(), style, status);
}

MDagPath BoneShapeInstance::path() const
{
    MDagPath p;
    MDagPath::getAPathTo(shape_, p);
    return p;
}

BoneShapeNode* BoneShapeInstance::userNode() const
{
    // The cast relies on the node type being registered with BoneShapeNode::creator.
    return static_cast<BoneShapeNode*>(hosttest::sceneInstance(shape_)->userNode());
}

}  // namespace host_side
