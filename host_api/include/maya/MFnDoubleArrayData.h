// MFnDoubleArrayData: data objects holding an array of doubles.
#pragma once

#include <maya/MDoubleArray.h>
#include <maya/MFnData.h>

class MFnDoubleArrayData : public MFnData {
public:
    MFnDoubleArrayData() = default;
    MFnDoubleArrayData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnDoubleArrayData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kDoubleArrayData; }

    MObject create(const MDoubleArray& array, MStatus* ReturnStatus = nullptr);
    MObject create(MStatus* ReturnStatus = nullptr);
    // A copy of the array (empty, with kFailure, when nothing is attached).
    MDoubleArray array(MStatus* ReturnStatus = nullptr);
    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    double operator[](unsigned int index) const;
    MStatus copyTo(MDoubleArray& dest) const;
    MStatus set(const MDoubleArray& newArray);
};
