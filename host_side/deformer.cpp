/*
 * Defines a Maya deformer node that moves a geometry's points by an array of influences, and a
 * wrapper that sets up and runs one. deform works out the element count, prepares the weight
 * buffer and dirty flags, then hands them with the bind cache to santas_little_helper, which does
 * the deformation. Painted weights, force requests and dirty marks set between calls wait in the
 * node until deform picks them up. The cache lasts from one deform to the next and is released by
 * resetCache or the destructor.
 */
#include "host_side/deformer.h"

#include "host_layer/deform_field_data.h"
#include "host_layer/exports.h"
#include "host_side/check.h"
#include "spline_core/status.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>

#include <algorithm>
#include <new>

namespace host_side {

namespace {

MObject g_attributes[kDeformerAttributeCount];
const MObject* g_table[kDeformerAttributeCount] = {&g_attributes[0], &g_attributes[1], &g_attributes[2],
                                                   &g_attributes[3], &g_attributes[4], &g_attributes[5],
                                                   &g_attributes[6]};

MStatus createAttributes()
{
    MStatus status;
    MObject* a = g_attributes;
    MFnTypedAttribute typed;
    a[kDeformerCurrentField] =
        typed.create("currentField", "cf", QuarlinDeformFieldData::id, MObject::kNullObj, &status);
    CHECK(status);
    a[kDeformerRestField] = typed.create("restField", "rf", QuarlinDeformFieldData::id, MObject::kNullObj, &status);
    CHECK(status);
    MFnMatrixAttribute matrix;
    a[kDeformerSecondMatrix] = matrix.create("secondMatrix", "smx", MFnMatrixAttribute::kDouble, &status);
    CHECK(status);
    a[kDeformerFirstMatrix] = matrix.create("firstMatrix", "fmx", MFnMatrixAttribute::kDouble, &status);
    CHECK(status);
    MFnNumericAttribute numeric;
    a[kDeformerInfluenceKind] = numeric.create("influenceKind", "ik", MFnNumericData::kShort, 0, &status);
    CHECK(status);
    MFnCompoundAttribute compound;
    a[kDeformerInfluenceArray] = compound.create("influence", "inf", &status);
    CHECK(status);
    // The loop relies on the five children having consecutive indices, 1 to 5. A child placed
    // outside that run would not be added to the compound.
    for (int i = kDeformerCurrentField; i <= kDeformerInfluenceKind; ++i)
        CHECK(compound.addChild(a[i]));
    CHECK(compound.setArray(true));
    a[kDeformerEnvelope] = numeric.create("envelope", "env", MFnNumericData::kFloat, 1.0, &status);
    CHECK(status);
    CHECK(numeric.setKeyable(true));
    return MS::kSuccess;
}

}  // namespace

// The bone-shape node uses the same first number, so the second, 3 here and 16 there, keeps the
// two ids apart. Binary scene files refer to node types by id, so changing it breaks saved scenes.
const MTypeId DeformerNode::id(0x111B88, 3);
const char* const DeformerNode::typeName = "quarlinDeformer";

const MObject* const* deformerAttributeTable()
{
    return g_table;
}

const MObject& deformerAttribute(int index)
{
    return g_attributes[index];
}

DeformerNode::DeformerNode() = default;

DeformerNode::~DeformerNode()
{
    // This may follow a resetCache with no deform in between, so the call must accept a cache
    // whose buffers are already released.
    charles_montgomery_burns(&cache_);
}

void* DeformerNode::creator()
{
    return new (std::nothrow) DeformerNode();
}

MStatus DeformerNode::initialize()
{
    CHECK(createAttributes());
    CHECK(addAttribute(g_attributes[kDeformerInfluenceArray]));
    CHECK(addAttribute(g_attributes[kDeformerEnvelope]));
    return MS::kSuccess;
}

void DeformerNode::setWeights(const std::vector<double>& table, unsigned int rows, unsigned int columns)
{
    // A table whose size does not match is ignored and the old one stays. The product is formed in
    // size_t because 70000 x 70000 would overflow 32 bits. An empty table with 0 rows and 0
    // columns passes and puts the weights back to 1.
    if (static_cast<size_t>(rows) * columns != table.size())
        return;
    weights_ = table;
    weightRows_ = rows;
    weightColumns_ = columns;
    // Emptying the buffer makes the next deform rebuild it from the new table.
    buffer_.clear();
}

void DeformerNode::setForceRebind(bool a, bool b)
{
    // Both requests are overwritten, so passing false withdraws one that is still waiting.
    forceA_ = a;
    forceB_ = b;
}

void DeformerNode::markInfluenceDirty(unsigned int element)
{
    // Indices skipped over get a clear flag: with two flags held, marking element 4 grows the list
    // to five and leaves 2 and 3 at 0.
    if (dirty_.size() <= element)
        dirty_.resize(element + 1, 0);
    dirty_[element] = 1;
}

void DeformerNode::resetCache()
{
    charles_montgomery_burns(&cache_);
}

void DeformerNode::fillWeightBuffer(unsigned int points, unsigned int elements)
{
    const size_t size = static_cast<size_t>(points) * elements;
    if (buffer_.size() == size && !buffer_.empty())
        return;
    buffer_.assign(size, 1.0);
    // Only the part covered by both sizes is copied, and the strides differ. With a 2 x 3 table, 3
    // points and 2 elements, point 1 of element 0 goes from weights_[3] to buffer_[2], the table's
    // third column is unused and point 2 keeps 1.0.
    const unsigned int rows = std::min(points, weightRows_), columns = std::min(elements, weightColumns_);
    for (unsigned int p = 0; p < rows; ++p)
        for (unsigned int i = 0; i < columns; ++i)
            buffer_[static_cast<size_t>(p) * elements + i] = weights_[static_cast<size_t>(p) * weightColumns_ + i];
}

MStatus DeformerNode::deform(MDataBlock& block, MItGeometry& geometry, const MMatrix& worldMatrix)
{
    try {
        // Elements by logical index, as the library reads them: one weight
        // column and one dirty flag per index up to the largest.
        MArrayDataHandle influences = block.inputArrayValue(g_attributes[kDeformerInfluenceArray]);
        const unsigned int physical = influences.elementCount();
        unsigned int elements = 0;
        // Logical indices may have gaps, so the physical count is not enough: elements at 0 and 3
        // give physical = 2 but elements = 4.
        for (unsigned int j = 0; j < physical; ++j)
            if (influences.jumpToArrayElement(j) && influences.elementIndex() >= elements)
                elements = influences.elementIndex() + 1;
        const int count = geometry.exactCount();
        const unsigned int points = count > 0 ? static_cast<unsigned int>(count) : 0u;
        fillWeightBuffer(points, elements);
        // One flag per element; a flag set for an element that is gone is dropped.
        dirty_.resize(elements, 0);
        // The library reads the flags only on a forced rebind.
        const bool dirty = std::any_of(dirty_.begin(), dirty_.end(), [](uint16_t f) { return f != 0; });
        // The library does nothing (and binds nothing) with an envelope of 0
        // or less, skip set or no elements: a force request waits for an
        // evaluation that binds.
        const float envelope = block.inputValue(g_attributes[kDeformerEnvelope]).asFloat();
        const bool binds = !skip_ && envelope > 0.0f && elements > 0;
        // A dirty flag raises the first force argument for this call without touching forceA_.
        // With no points or no elements the buffer is empty and null is passed for the weights.
        lastStatus_ = santas_little_helper(block, geometry, worldMatrix, g_table, points, skip_ ? 1u : 0u, &cache_,
                                           dirty_.data(), forceA_ || dirty ? 1u : 0u, forceB_ ? 1u : 0u,
                                           buffer_.empty() ? nullptr : buffer_.data());
        // A failed call leaves the requests set, so the next deform tries again.
        if (lastStatus_ == STATUS_OK && binds) {
            forceA_ = false;
            forceB_ = false;
        }
    } catch (const std::bad_alloc&) {
        // Growing the buffer or the flags can throw; the failure becomes a status here instead of
        // an exception in the host.
        lastStatus_ = STATUS_ALLOCATION_FAILED;
    }
    return lastStatus_ == STATUS_OK ? MStatus(MS::kSuccess) : MStatus(MS::kFailure);
}

// ---- instance -------------------------------------------------------------

DeformerInstance::DeformerInstance() : node_(hosttest::NodeInstance::create(DeformerNode::typeName)) {}

MPlug DeformerInstance::element(unsigned int index) const
{
    return node_.plug(g_attributes[kDeformerInfluenceArray]).elementByLogicalIndex(index);
}

void DeformerInstance::setEnvelope(float envelope)
{
    node_.handle(node_.plug(g_attributes[kDeformerEnvelope])).set(envelope);
}

void DeformerInstance::setCylinderInfluence(unsigned int index, const MObject& currentField, const MObject& restField)
{
    const MPlug e = element(index);
    node_.handle(e.child(g_attributes[kDeformerInfluenceKind])).set(static_cast<short>(0));
    node_.handle(e.child(g_attributes[kDeformerCurrentField])).set(currentField);
    node_.handle(e.child(g_attributes[kDeformerRestField])).set(restField);
}

void DeformerInstance::setCurrentField(unsigned int index, const MObject& field)
{
    node_.handle(element(index).child(g_attributes[kDeformerCurrentField])).set(field);
}

// The table slots run the other way round, second matrix at 3 and first at 4. Fields already set
// on the element are left as they are.
void DeformerInstance::setMatrixInfluence(unsigned int index, const MMatrix& first, const MMatrix& second)
{
    const MPlug e = element(index);
    node_.handle(e.child(g_attributes[kDeformerInfluenceKind])).set(static_cast<short>(1));
    node_.handle(e.child(g_attributes[kDeformerFirstMatrix])).set(first);
    node_.handle(e.child(g_attributes[kDeformerSecondMatrix])).set(second);
}

void DeformerInstance::setKind(unsigned int index, short kind)
{
    node_.handle(element(index).child(g_attributes[kDeformerInfluenceKind])).set(kind);
}

void DeformerInstance::removeInfluence(unsigned int index)
{
    // Removing a middle element does not lower the element count: of 0, 1 and 2, taking out 1
    // leaves it at 3, taking out 2 brings it to 2.
    node_.removeElement(element(index));
}

int DeformerInstance::deform(MObject& geometry, const MMatrix& worldMatrix)
{
    MStatus status;
    MItGeometry iterator(geometry, &status);
    // Without an iterator the node is not run, and its lastStatus still holds the earlier result.
    if (!status)
        return STATUS_MISSING_INPUT;
    node().deform(node_.block(), iterator, worldMatrix);
    return node().lastStatus();
}

}  // namespace host_side
