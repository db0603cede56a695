// MFnPointArrayData: data objects holding an array of points.
#pragma once

#include <maya/MFnData.h>
#include <maya/MPointArray.h>

// Moves whole point arrays in and out of a data object: create and set take one, array and copyTo
// give one back.
class MFnPointArrayData : public MFnData {
public:
    MFnPointArrayData() = default;
    MFnPointArrayData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnPointArrayData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kPointArrayData; }

    MObject create(const MPointArray& array, MStatus* ReturnStatus = nullptr);
    MObject create(MStatus* ReturnStatus = nullptr);
    // Reports failure through the optional pointer, whereas copyTo returns its status and fills an
    // array the caller supplies.
    MPointArray array(MStatus* ReturnStatus = nullptr);
    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    MStatus copyTo(MPointArray& dest) const;
    MStatus set(const MPointArray& newArray);
};
