// MDataBlock: a node's values, one per plug, with a clean flag each. Copies
// refer to the same block. inputValue and outputValue give handles to the
// stored values; a missing array element is created by outputValue only.
#pragma once

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

#include <memory>

namespace hostapi {
struct BlockRecord;
}

class MDataBlock {
public:
    MDataBlock() = default;

    MDataHandle inputValue(const MPlug& plug, MStatus* ReturnStatus = nullptr);
    MDataHandle inputValue(const MObject& attribute, MStatus* ReturnStatus = nullptr);
    MDataHandle outputValue(const MPlug& plug, MStatus* ReturnStatus = nullptr);
    MDataHandle outputValue(const MObject& attribute, MStatus* ReturnStatus = nullptr);
    MArrayDataHandle inputArrayValue(const MPlug& plug, MStatus* ReturnStatus = nullptr);
    MArrayDataHandle inputArrayValue(const MObject& attribute, MStatus* ReturnStatus = nullptr);
    MArrayDataHandle outputArrayValue(const MPlug& plug, MStatus* ReturnStatus = nullptr);
    MArrayDataHandle outputArrayValue(const MObject& attribute, MStatus* ReturnStatus = nullptr);

    // Marks one value clean. An attribute below an array marks every element's.
    MStatus setClean(const MPlug& plug);
    MStatus setClean(const MObject& attribute);
    bool isClean(const MPlug& plug);
    // An attribute below an array is clean when every element's value is.
    bool isClean(const MObject& attribute, MStatus* ReturnStatus = nullptr);

#ifndef HOST_API_STRICT  // what the host does not declare
    // Stand-in internals.
    explicit MDataBlock(std::shared_ptr<hostapi::BlockRecord> record) : rec_(std::move(record)) {}
    const std::shared_ptr<hostapi::BlockRecord>& record() const { return rec_; }
#endif

private:
    std::shared_ptr<hostapi::BlockRecord> rec_;
};
