/*
 * Defines a Maya node that turns a spline and its shaping parameters into a deform field, ring
 * parameters and per-joint twists and matrices, with a wrapper for driving it directly. A request
 * for an output reaches compute, which has todd_flanders evaluate the field with the node's own
 * cache and keeps the library status beside the MStatus. The wrapper follows the same path: set
 * the inputs or pull a spline, call evaluate, then read the outputs. The attributes exist only
 * after initialize has run, so the type must be registered first.
 */
#include "host_side/deform_field.h"

#include "host_layer/exports.h"
#include "host_layer/spline_data.h"
#include "host_side/check.h"
#include "host_side/spline_node.h"
#include "spline_core/status.h"

#include <maya/MDataHandle.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>

#include <new>

namespace host_side {

namespace {

MObject g_attributes[kDeformFieldAttributeCount];
const MObject* g_table[kDeformFieldAttributeCount] = {
    &g_attributes[0],  &g_attributes[1],  &g_attributes[2],  &g_attributes[3],  &g_attributes[4],  &g_attributes[5],
    &g_attributes[6],  &g_attributes[7],  &g_attributes[8],  &g_attributes[9],  &g_attributes[10], &g_attributes[11],
    &g_attributes[12], &g_attributes[13], &g_attributes[14], &g_attributes[15], &g_attributes[16], &g_attributes[17]};

// Between them the two lists name each index from 0 to 17 once: 14 inputs and 4 outputs.
// initialize builds the dependencies from them and compute recognises its outputs by kOutputs, so
// a new attribute needs an entry here as well as in g_table.
const int kInputs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17};
const int kOutputs[] = {10, 14, 15, 16};

// Works on the attribute fn created last. Not writable means nothing can be connected into it; not
// storable keeps it out of saved scenes, as compute can produce it again.
MStatus makeOutput(MFnAttribute& fn)
{
    CHECK(fn.setWritable(false));
    CHECK(fn.setStorable(false));
    return MS::kSuccess;
}

// min is a lower bound only and there is no upper one: radialSections, for example, starts at 16
// and has a minimum of 3.
MStatus integer(int index, const char* name, const char* brief, int value, int min)
{
    MStatus status;
    MFnNumericAttribute fn;
    g_attributes[index] = fn.create(name, brief, MFnNumericData::kInt, value, &status);
    CHECK(status);
    CHECK(fn.setKeyable(true));
    CHECK(fn.setMin(min));
    return MS::kSuccess;
}

MStatus real(int index, const char* name, const char* brief, double value, bool positive)
{
    MStatus status;
    MFnNumericAttribute fn;
    g_attributes[index] = fn.create(name, brief, MFnNumericData::kDouble, value, &status);
    CHECK(status);
    CHECK(fn.setKeyable(true));
    // The bound includes 0 despite the flag's name. The two unfold angles pass false and have no
    // lower limit.
    if (positive)
        CHECK(fn.setMin(0.0));
    return MS::kSuccess;
}

MStatus createAttributes()
{
    MStatus status;
    MObject* a = g_attributes;
    CHECK(integer(kFieldUnfoldIterations, "unfoldIterations", "ufi", 0, 0));
    CHECK(integer(kFieldUnfoldWeightSmoothing, "unfoldWeightSmoothing", "ufw", 2, 0));
    CHECK(integer(kFieldUnfoldAngleSmoothing, "unfoldAngleSmoothing", "ufa", 2, 0));
    CHECK(real(kFieldRadius, "radius", "rad", 1.0, true));
    CHECK(real(kFieldCrossSectionDensity, "crossSectionDensity", "csd", 1.0, true));
    CHECK(integer(kFieldRadialSections, "radialSections", "rs", 16, 3));
    CHECK(real(kFieldUnfoldLowAngle, "unfoldLowAngle", "ula", 10.0, false));
    CHECK(real(kFieldUnfoldHighAngle, "unfoldHighAngle", "uha", 45.0, false));
    MFnNumericAttribute numeric;
    a[kFieldUniformSpacing] = numeric.create("uniformSpacing", "us", MFnNumericData::kBoolean, 1, &status);
    CHECK(status);
    CHECK(numeric.setKeyable(true));
    CHECK(integer(kFieldRelaxIterations, "relaxIterations", "rli", 10, 0));
    a[kFieldTwistInterpolation] = numeric.create("twistInterpolation", "twi", MFnNumericData::kShort, 0, &status);
    CHECK(status);
    CHECK(numeric.setMin(0));
    CHECK(numeric.setMax(1));
    CHECK(integer(kFieldSubdivisions, "subdivisions", "sub", 1, 1));

    MFnTypedAttribute typed;
    a[kFieldCrossSectionParams] =
        typed.create("crossSectionParams", "csp", MFnData::kDoubleArray, MObject::kNullObj, &status);
    CHECK(status);
    a[kFieldSpline] = typed.create("spline", "spl", QuarlinSplineData::id, MObject::kNullObj, &status);
    CHECK(status);
    CHECK(typed.setStorable(false));
    a[kFieldDeformField] = typed.create("deformField", "df", QuarlinDeformFieldData::id, MObject::kNullObj, &status);
    CHECK(status);
    CHECK(makeOutput(typed));
    a[kFieldRingParams] = typed.create("ringParams", "rp", MFnData::kDoubleArray, MObject::kNullObj, &status);
    CHECK(status);
    CHECK(makeOutput(typed));

    a[kFieldJointTwists] = numeric.create("jointTwists", "jt", MFnNumericData::kDouble, 0.0, &status);
    CHECK(status);
    CHECK(numeric.setArray(true));
    // Maya requires this flag before an MArrayDataBuilder may be used on the attribute.
    CHECK(numeric.setUsesArrayDataBuilder(true));
    CHECK(makeOutput(numeric));
    MFnMatrixAttribute matrix;
    a[kFieldJointMatrices] = matrix.create("jointMatrices", "jm", MFnMatrixAttribute::kDouble, &status);
    CHECK(status);
    CHECK(matrix.setArray(true));
    CHECK(matrix.setUsesArrayDataBuilder(true));
    CHECK(makeOutput(matrix));
    return MS::kSuccess;
}

}  // namespace

const MTypeId DeformFieldNode::id(0x111B86, 10);
const char* const DeformFieldNode::typeName = "quarlinDeformField";

const MObject* const* deformFieldAttributeTable()
{
    return g_table;
}

const MObject& deformFieldAttribute(int index)
{
    return g_attributes[index];
}

void* DeformFieldNode::creator()
{
    return new (std::nothrow) DeformFieldNode();
}

MStatus DeformFieldNode::initialize()
{
    CHECK(createAttributes());
    for (int i = 0; i < kDeformFieldAttributeCount; ++i)
        CHECK(addAttribute(g_attributes[i]));
    // attributeAffects needs both attributes on the node already, hence the separate loop. It
    // makes 14 x 4 = 56 links, so a change to one input dirties all four outputs.
    for (int in : kInputs)
        for (int out : kOutputs)
            CHECK(attributeAffects(g_attributes[in], g_attributes[out]));
    return MS::kSuccess;
}

MStatus DeformFieldNode::compute(const MPlug& plug, MDataBlock& block)
{
    bool output = false;
    // An element plug of an array output reports the array's attribute, so a request for
    // jointTwists[3] matches as well as one for the whole array.
    for (int out : kOutputs)
        output = output || plug.attribute() == g_attributes[out];
    if (!output)
        return MS::kUnknownParameter;
    // The cache belongs to the node and carries over from one evaluation to the next. The status
    // is stored before it is tested and the fallback call below leaves it alone, so lastStatus
    // tells why todd_flanders failed.
    lastStatus_ = todd_flanders(nullptr, block, g_table, &cache_);
    if (lastStatus_ == STATUS_OK)
        return MS::kSuccess;
    // Deformers downstream see an empty field rather than a stale one.
    marge_simpson(block, g_attributes[kFieldDeformField], &cache_);
    return MS::kFailure;
}

// ---- instance -------------------------------------------------------------

DeformFieldInstance::DeformFieldInstance() : node_(hosttest::NodeInstance::create(DeformFieldNode::typeName)) {}

MPlug DeformFieldInstance::plug(int attributeIndex) const
{
    return node_.plug(g_attributes[attributeIndex]);
}

// MDataHandle::set is chosen by the argument's type, so this fits only the kInt attributes; the
// boolean and short ones have setters of their own.
void DeformFieldInstance::setInt(int attributeIndex, int value)
{
    node_.handle(plug(attributeIndex)).set(value);
}

void DeformFieldInstance::setDouble(int attributeIndex, double value)
{
    node_.handle(plug(attributeIndex)).set(value);
}

void DeformFieldInstance::setUniform(bool uniform)
{
    node_.handle(plug(kFieldUniformSpacing)).set(uniform);
}

void DeformFieldInstance::setTwistInterpolation(short type)
{
    node_.handle(plug(kFieldTwistInterpolation)).set(type);
}

void DeformFieldInstance::setCrossSectionParams(const std::vector<double>& params)
{
    MFnDoubleArrayData fn;
    MObject data = fn.create(MDoubleArray(params.data(), static_cast<unsigned int>(params.size())));
    node_.handle(plug(kFieldCrossSectionParams)).set(data);
}

void DeformFieldInstance::setSplineData(const MObject& data)
{
    MDataHandle input = node_.handle(plug(kFieldSpline));
    if (data.isNull()) {
        MFnPluginData fn;
        input.set(fn.create(QuarlinSplineData::id));  // an empty spline data object
        return;
    }
    input.set(hosttest::copyData(data));
}

// The spline node runs first, and its data is passed on even when its status reports a failure.
// The result is the spline node's status; this node is not computed until evaluate is called.
int DeformFieldInstance::pullSpline(SplineNodeInstance& splineNode)
{
    int status = splineNode.evaluate();
    setSplineData(splineNode.splineData());
    return status;
}

int DeformFieldInstance::evaluate()
{
    DeformFieldNode* node = static_cast<DeformFieldNode*>(node_.userNode());
    if (!node)  // the node type is not registered (load() not called)
        return STATUS_MISSING_INPUT;
    // The other three outputs would start the same computation. An MStatus of kFailure does not
    // say what went wrong, so the result is taken from lastStatus.
    node_.compute(plug(kFieldDeformField));
    return node->lastStatus();
}

DeformFieldCache& DeformFieldInstance::cache()
{
    return static_cast<DeformFieldNode*>(node_.userNode())->cache();
}

QuarlinDeformFieldData* DeformFieldInstance::field()
{
    // While the block holds no value for this output, the caller gets null.
    if (!node_.exists(plug(kFieldDeformField)))
        return nullptr;
    return asDeformFieldData(node_.handle(plug(kFieldDeformField)).asPluginData());
}

std::vector<double> DeformFieldInstance::ringParams()
{
    std::vector<double> out;
    if (!node_.exists(plug(kFieldRingParams)))
        return out;
    MObject data = node_.handle(plug(kFieldRingParams)).data();
    if (data.isNull())
        return out;
    MDoubleArray values = MFnDoubleArrayData(data).array();
    for (unsigned int i = 0; i < values.length(); ++i)
        out.push_back(values[i]);
    return out;
}

std::vector<double> DeformFieldInstance::jointTwists()
{
    std::vector<double> out;
    const MPlug twists = plug(kFieldJointTwists);
    if (!node_.exists(twists))
        return out;
    // Values are packed in the order elementIndices gives and the logical indices are not kept:
    // elements listed as 0, 2 and 5 come back at positions 0, 1 and 2.
    for (unsigned int index : node_.elementIndices(twists))
        out.push_back(node_.handle(twists.elementByLogicalIndex(index)).asDouble());
    return out;
}

std::vector<MMatrix> DeformFieldInstance::jointMatrices()
{
    std::vector<MMatrix> out;
    const MPlug matrices = plug(kFieldJointMatrices);
    if (!node_.exists(matrices))
        return out;
    for (unsigned int index : node_.elementIndices(matrices))
        out.push_back(node_.handle(matrices.elementByLogicalIndex(index)).asMatrix());
    return out;
}

}  // namespace host_side
