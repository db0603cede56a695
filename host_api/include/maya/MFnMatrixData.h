// MFnMatrixData: data objects holding a matrix.
#pragma once

#include <maya/MFnData.h>
#include <maya/MMatrix.h>

class MFnMatrixData : public MFnData {
public:
    MFnMatrixData() = default;
    MFnMatrixData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnMatrixData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kMatrixData; }

    MObject create(const MMatrix& matrix, MStatus* ReturnStatus = nullptr);
    MObject create(MStatus* ReturnStatus = nullptr);
    // The matrix (the identity, with kFailure, when nothing is attached).
    const MMatrix& matrix(MStatus* ReturnStatus = nullptr) const;
    MStatus set(const MMatrix& matrix);
};
