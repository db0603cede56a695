// MArrayDataHandle: a handle to the elements of an array value. Elements are
// sparse (logical indices need not be contiguous) and kept in the order they
// were added, which is their physical order; the handle has a current
// position. jumpToElement fails on a logical index that has no element.
#pragma once

#include <maya/MDataHandle.h>
#include <maya/MStatus.h>

#include <memory>

class MArrayDataBuilder;

class MArrayDataHandle {
public:
    MArrayDataHandle(const MDataHandle& in, MStatus* ReturnStatus = nullptr);
    MArrayDataHandle(const MArrayDataHandle&) = default;
    MArrayDataHandle& operator=(const MArrayDataHandle&) = default;

    MDataHandle inputValue(MStatus* ReturnStatus = nullptr);
    MDataHandle outputValue(MStatus* ReturnStatus = nullptr);
    // The current element when it is itself an array.
    MArrayDataHandle inputArrayValue(MStatus* ReturnStatus = nullptr);
    MArrayDataHandle outputArrayValue(MStatus* ReturnStatus = nullptr);

    // Moves on; kFailure once past the last element.
    MStatus next();
    unsigned int elementCount(MStatus* ReturnStatus = nullptr);
    unsigned int elementIndex(MStatus* ReturnStatus = nullptr);
    MStatus jumpToElement(unsigned int index);
    MStatus jumpToArrayElement(unsigned int position);
    MStatus setClean();
    MStatus setAllClean();

    // A builder holding a copy of the elements; changes show after set().
    MArrayDataBuilder builder(MStatus* ReturnStatus = nullptr);
    // Replaces the elements with the builder's.
    MStatus set(const MArrayDataBuilder& builder);

#ifndef HOST_API_STRICT  // what the host does not declare
    // Stand-in internals.
    explicit MArrayDataHandle(std::shared_ptr<hostapi::DataValue> array) : arr_(std::move(array)) {}
#endif

private:
    std::shared_ptr<hostapi::DataValue> arr_;
    unsigned int pos_ = 0;
};
