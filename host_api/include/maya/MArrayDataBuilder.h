// MArrayDataBuilder: builds the elements of an array value, which take effect
// when the builder is set into the array's handle (MArrayDataHandle::set).
// Copies of a builder share its elements.
#pragma once

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <memory>

class MDataBlock;

namespace hostapi {
struct ArrayStage;
}

class MArrayDataBuilder {
public:
    MArrayDataBuilder(MDataBlock* block, const MObject& attribute, unsigned int numElements,
                      MStatus* ReturnStatus = nullptr);
    MArrayDataBuilder(const MObject& attribute, unsigned int numElements, MStatus* ReturnStatus = nullptr);

    // The element at the logical index (the existing one when there is one).
    MDataHandle addElement(unsigned int index, MStatus* ReturnStatus = nullptr);
    // A new element after the largest logical index.
    MDataHandle addLast(MStatus* ReturnStatus = nullptr);
    MArrayDataHandle addElementArray(unsigned int index, MStatus* ReturnStatus = nullptr);
    MArrayDataHandle addLastArray(MStatus* ReturnStatus = nullptr);
    // kFailure when there is no element at the index.
    MStatus removeElement(unsigned int index);
    unsigned int elementCount(MStatus* ReturnStatus = nullptr) const;
    MStatus growArray(unsigned int amount);
    MStatus setGrowSize(unsigned int size);

#ifndef HOST_API_STRICT  // what the host does not declare
    // Stand-in internals.
    explicit MArrayDataBuilder(std::shared_ptr<hostapi::ArrayStage> stage) : stage_(std::move(stage)) {}
    const std::shared_ptr<hostapi::ArrayStage>& stage() const { return stage_; }
#endif

private:
    std::shared_ptr<hostapi::ArrayStage> stage_;
};
