/*
 * Creates the spline node type's attributes and wraps a single node so that plain values can go in
 * and outputs come out. initialize stores the attribute objects at fixed indices of one global
 * array; the library's evaluation gets the same slots through a pointer table, and the instance
 * wrapper builds its plugs from them, so the type has to be registered before an instance is made.
 * The usual path is to write controls and the world matrix, call evaluate, then read. The read
 * methods just return what the data block holds and start no evaluation.
 */
#include "host_side/spline_node.h"

#include "host_layer/exports.h"
#include "host_layer/spline_data.h"
#include "host_side/check.h"
#include "spline_core/status.h"

#include <maya/MAngle.h>
#include <maya/MDataHandle.h>
#include <maya/MDistance.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MVector.h>

#include <new>

namespace host_side {

namespace {

MObject g_attributes[33];
// Points at the slots and not at their contents, so the table can be set up statically before
// initialize fills the attributes in.
const MObject* g_table[33] = {
    &g_attributes[0],  &g_attributes[1],  &g_attributes[2],  &g_attributes[3],  &g_attributes[4],
    &g_attributes[5],  &g_attributes[6],  &g_attributes[7],  &g_attributes[8],  &g_attributes[9],
    &g_attributes[10], &g_attributes[11], &g_attributes[12], &g_attributes[13], &g_attributes[14],
    &g_attributes[15], &g_attributes[16], &g_attributes[17], &g_attributes[18], &g_attributes[19],
    &g_attributes[20], &g_attributes[21], &g_attributes[22], &g_attributes[23], &g_attributes[24],
    &g_attributes[25], &g_attributes[26], &g_attributes[27], &g_attributes[28], &g_attributes[29],
    &g_attributes[30], &g_attributes[31], &g_attributes[32]};

// Outputs are computed, so nothing may be connected into them and they are not saved with the
// scene.
MStatus makeOutput(MFnAttribute& fn)
{
    CHECK(fn.setWritable(false));
    CHECK(fn.setStorable(false));
    return MS::kSuccess;
}

MStatus makeArray(MFnAttribute& fn)
{
    CHECK(fn.setArray(true));
    // Without this flag the evaluation could not use an array data builder to add or replace
    // elements of the output.
    CHECK(fn.setUsesArrayDataBuilder(true));
    return MS::kSuccess;
}

MStatus vector(int index, const char* name, const char* brief, bool output)
{
    MStatus status;
    MFnNumericAttribute fn;
    g_attributes[index] = fn.create(name, brief, MFnNumericData::k3Double, 0.0, &status);
    CHECK(status);
    if (output)
        CHECK(makeOutput(fn));
    return MS::kSuccess;
}

// Works from the leaves up, since addChild needs a child that already exists: the point vectors
// first, then groupSegments, then segmentGroups around it. The order of creation is free
// otherwise; what counts is the slot an attribute lands in.
MStatus createAttributes()
{
    MStatus status;
    MObject* a = g_attributes;
    const char* groupNames[4][2] = {{"groupP1", "gp1"}, {"groupP2", "gp2"}, {"groupP3", "gp3"}, {"groupP4", "gp4"}};
    const char* flatNames[4][2] = {
        {"segmentP1", "sp1"}, {"segmentP2", "sp2"}, {"segmentP3", "sp3"}, {"segmentP4", "sp4"}};
    const char* startNames[4][2] = {{"startExtensionP1", "sx1"}, {"startExtensionP2", "sx2"},
                                    {"startExtensionP3", "sx3"}, {"startExtensionP4", "sx4"}};
    const char* endNames[4][2] = {
        {"endExtensionP1", "ex1"}, {"endExtensionP2", "ex2"}, {"endExtensionP3", "ex3"}, {"endExtensionP4", "ex4"}};
    for (int i = 0; i < 4; ++i) {
        // The name tables fill four consecutive slots apiece, which the read methods rely on when
        // they add 0 to 3 to a first index. For i = 2 this pass fills slots 13, 17, 25 and 29.
        CHECK(vector(11 + i, groupNames[i][0], groupNames[i][1], true));
        CHECK(vector(15 + i, flatNames[i][0], flatNames[i][1], true));
        CHECK(vector(23 + i, startNames[i][0], startNames[i][1], true));
        CHECK(vector(27 + i, endNames[i][0], endNames[i][1], true));
    }

    MFnCompoundAttribute compound;
    a[1] = compound.create("groupSegments", "gs", &status);
    CHECK(status);
    for (int i = 11; i <= 14; ++i)
        CHECK(compound.addChild(a[i]));
    // The function set is reused, and the next create attaches it to another attribute, so an
    // attribute's flags have to be set before that.
    CHECK(makeArray(compound));
    CHECK(makeOutput(compound));
    a[0] = compound.create("segmentGroups", "sg", &status);
    CHECK(status);
    CHECK(compound.addChild(a[1]));
    CHECK(makeArray(compound));
    CHECK(makeOutput(compound));
    a[2] = compound.create("segments", "seg", &status);
    CHECK(status);
    for (int i = 15; i <= 18; ++i)
        CHECK(compound.addChild(a[i]));
    CHECK(makeArray(compound));
    CHECK(makeOutput(compound));

    MFnUnitAttribute unit;
    a[4] = unit.create("distance", "dst", MFnUnitAttribute::kDistance, 0.0, &status);
    CHECK(status);
    CHECK(unit.setKeyable(true));
    CHECK(unit.setMin(0.0));  // a cut length is never negative
    a[5] = unit.create("twist", "tw", MFnUnitAttribute::kAngle, 0.0, &status);
    CHECK(status);
    CHECK(unit.setKeyable(true));
    MFnNumericAttribute numeric;
    a[6] = numeric.create("bulge", "blg", MFnNumericData::kDouble, 1.0, &status);
    CHECK(status);
    CHECK(numeric.setKeyable(true));
    MFnMatrixAttribute matrix;
    a[7] = matrix.create("matrix", "mat", MFnMatrixAttribute::kDouble, &status);
    CHECK(status);
    a[8] = numeric.create("axis", "ax", MFnNumericData::kShort, 0, &status);
    CHECK(status);
    CHECK(numeric.setMin(0));
    CHECK(numeric.setMax(5));
    a[9] = numeric.create("isJoint", "ij", MFnNumericData::kBoolean, 0, &status);
    CHECK(status);
    a[10] = numeric.create("inheritTwist", "itw", MFnNumericData::kBoolean, 0, &status);
    CHECK(status);
    a[32] = numeric.create("frameAdjustment", "fa", MFnNumericData::kBoolean, 0, &status);
    CHECK(status);
    a[3] = compound.create("controls", "ctl", &status);
    CHECK(status);
    // Slot 32 belongs to this compound although it stands apart from the others in the table.
    for (int i : {4, 5, 6, 7, 8, 9, 10, 32})
        CHECK(compound.addChild(a[i]));
    CHECK(compound.setArray(true));

    a[19] = matrix.create("worldMatrix", "wm", MFnMatrixAttribute::kDouble, &status);
    CHECK(status);
    a[20] = matrix.create("outWorldMatrix", "owm", MFnMatrixAttribute::kDouble, &status);
    CHECK(status);
    CHECK(makeOutput(matrix));
    a[21] = numeric.create("totalLength", "tl", MFnNumericData::kDouble, 0.0, &status);
    CHECK(status);
    CHECK(makeOutput(numeric));
    a[22] = numeric.create("boneLengths", "bl", MFnNumericData::kDouble, 0.0, &status);
    CHECK(status);
    CHECK(makeArray(numeric));
    CHECK(makeOutput(numeric));
    MFnTypedAttribute typed;
    a[31] = typed.create("spline", "spl", QuarlinSplineData::id, MObject::kNullObj, &status);
    CHECK(status);
    CHECK(makeOutput(typed));
    return MS::kSuccess;
}

}  // namespace

const MTypeId SplineNode::id(0x111B88, 1);
const char* const SplineNode::typeName = "quarlinSpline";

const MObject* const* splineNodeAttributeTable()
{
    return g_table;
}

const MObject& splineNodeAttribute(int index)
{
    return g_attributes[index];
}

void* SplineNode::creator()
{
    // Gives the host a null pointer when memory runs out, where a plain new would throw.
    return new (std::nothrow) SplineNode();
}

MStatus SplineNode::initialize()
{
    CHECK(createAttributes());
    // Children come in with their compound parent, so just the attributes without a parent are
    // listed; the eight extension vectors are among them.
    const int topLevel[] = {3, 19, 0, 2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int i : topLevel)
        CHECK(addAttribute(g_attributes[i]));
    // Dependencies are declared per attribute, so children are listed beside their parents. The 10
    // inputs and 23 outputs together cover the 33 slots; a new attribute has to join one of the
    // lists, or the host would not know what to recompute.
    const int inputs[] = {3, 4, 5, 6, 7, 8, 9, 10, 32, 19};
    const int outputs[] = {0, 1, 11, 12, 13, 14, 2, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int in : inputs)
        for (int out : outputs)
            CHECK(attributeAffects(g_attributes[in], g_attributes[out]));
    return MS::kSuccess;
}

MStatus SplineNode::compute(const MPlug& plug, MDataBlock& block)
{
    // The host learns only success or failure, so the library's code is kept for lastStatus.
    // SplineNodeInstance::evaluate does not come through here and returns the code directly.
    lastStatus_ = evaluateSplineNode(plug, block);
    return lastStatus_ == STATUS_OK ? MStatus(MS::kSuccess) : MStatus(MS::kFailure);
}

int evaluateSplineNode(const MPlug& plug, MDataBlock& block)
{
    return principal_seymour_skinner(plug, block, g_table);
}

ControlValues control(double x, double y, double z, bool isJoint, double distance)
{
    // A new MMatrix is the identity, so filling the translation row is enough; the fields not set
    // here keep the struct's defaults, a bulge of 0 among them.
    ControlValues c;
    c.matrix[3][0] = x;
    c.matrix[3][1] = y;
    c.matrix[3][2] = z;
    c.isJoint = isJoint;
    c.distance = distance;
    return c;
}

// ---- instance -------------------------------------------------------------

SplineNodeInstance::SplineNodeInstance() : node_(hosttest::NodeInstance::create(SplineNode::typeName)) {}

MPlug SplineNodeInstance::plug(int attributeIndex) const
{
    return node_.plug(g_attributes[attributeIndex]);
}

// Writes all eight children, so a field left at its default overwrites an earlier value. The units
// are given explicitly, which keeps the numbers independent of the host's unit settings.
void SplineNodeInstance::setControl(unsigned int logicalIndex, const ControlValues& v)
{
    const MPlug element = plug(3).elementByLogicalIndex(logicalIndex);
    node_.handle(element.child(g_attributes[4])).setMDistance(MDistance(v.distance, MDistance::kCentimeters));
    node_.handle(element.child(g_attributes[5])).setMAngle(MAngle(v.twist, MAngle::kRadians));
    node_.handle(element.child(g_attributes[6])).set(v.bulge);
    node_.handle(element.child(g_attributes[7])).set(v.matrix);
    node_.handle(element.child(g_attributes[8])).set(v.axis);
    node_.handle(element.child(g_attributes[9])).set(v.isJoint);
    node_.handle(element.child(g_attributes[10])).set(v.inheritTwist);
    node_.handle(element.child(g_attributes[32])).set(v.frameAdjustment);
}

void SplineNodeInstance::setControls(const std::vector<ControlValues>& controls)
{
    // Elements beyond the list are left alone: writing 3 controls after 5 keeps elements 3 and 4
    // as they were.
    for (size_t i = 0; i < controls.size(); ++i)
        setControl(static_cast<unsigned int>(i), controls[i]);
}

void SplineNodeInstance::setControls(const std::vector<ControlValues>& controls,
                                     const std::vector<unsigned int>& indices)
{
    // Stops at the shorter list, so surplus controls or indices are ignored. Gaps are possible:
    // indices 0 and 5 write just those two elements.
    for (size_t i = 0; i < controls.size() && i < indices.size(); ++i)
        setControl(indices[i], controls[i]);
}

void SplineNodeInstance::setWorldMatrix(const MMatrix& matrix)
{
    node_.handle(plug(19)).set(matrix);
}

int SplineNodeInstance::evaluate(const MPlug& p)
{
    return evaluateSplineNode(p, node_.block());
}

int SplineNodeInstance::evaluate(int attributeIndex)
{
    return evaluate(plug(attributeIndex));
}

bezier SplineNodeInstance::readPoints(int first)
{
    point p[4];
    // For plain attributes, not array elements: a first index of 27 reads slots 27 to 30 of the
    // node itself.
    for (int i = 0; i < 4; ++i) {
        const MVector v = node_.handle(plug(first + i)).asVector();
        point_set(&p[i], v.x, v.y, v.z);
    }
    bezier b;
    bezier_from_values(&b, p[0], p[1], p[2], p[3]);
    return b;
}

std::vector<bezier> SplineNodeInstance::readSegments(const MPlug& arrayPlug, int firstChild)
{
    std::vector<bezier> out;
    // An array that is not in the data block counts as having no segments.
    if (!node_.exists(arrayPlug))
        return out;
    // Goes by logical index, as the elements need not be numbered without gaps.
    for (unsigned int index : node_.elementIndices(arrayPlug)) {
        const MPlug element = arrayPlug.elementByLogicalIndex(index);
        point p[4];
        for (int i = 0; i < 4; ++i) {
            const MVector v = node_.handle(element.child(g_attributes[firstChild + i])).asVector();
            point_set(&p[i], v.x, v.y, v.z);
        }
        bezier b;
        out.push_back(*bezier_from_values(&b, p[0], p[1], p[2], p[3]));
    }
    return out;
}

std::vector<bezier> SplineNodeInstance::flatSegments()
{
    return readSegments(plug(2), 15);
}

std::vector<std::vector<bezier>> SplineNodeInstance::groupSegments()
{
    std::vector<std::vector<bezier>> out;
    const MPlug groups = plug(0);
    if (!node_.exists(groups))
        return out;
    // A group without segments still adds an empty vector, so the result keeps one entry for each
    // group element, in order.
    for (unsigned int index : node_.elementIndices(groups))
        out.push_back(readSegments(groups.elementByLogicalIndex(index).child(g_attributes[1]), 11));
    return out;
}

bezier SplineNodeInstance::startExtension()
{
    return readPoints(23);
}

bezier SplineNodeInstance::endExtension()
{
    return readPoints(27);
}

MMatrix SplineNodeInstance::outWorldMatrix()
{
    return node_.handle(plug(20)).asMatrix();
}

double SplineNodeInstance::totalLength()
{
    return node_.handle(plug(21)).asDouble();
}

std::vector<double> SplineNodeInstance::boneLengths()
{
    std::vector<double> out;
    const MPlug lengths = plug(22);
    if (!node_.exists(lengths))
        return out;
    for (unsigned int index : node_.elementIndices(lengths))
        out.push_back(node_.handle(lengths.elementByLogicalIndex(index)).asDouble());
    return out;
}

MObject SplineNodeInstance::splineData()
{
    return node_.handle(plug(31)).data();
}

_pws* SplineNodeInstance::spline()
{
    return get_piecewise_spline_from_spline_data(nullptr, node_.handle(plug(31)).asPluginData());
}

bool SplineNodeInstance::isClean(int attributeIndex) const
{
    return node_.isClean(plug(attributeIndex));
}

bool SplineNodeInstance::wasWritten(int attributeIndex) const
{
    return node_.wasWritten(plug(attributeIndex));
}

}  // namespace host_side
