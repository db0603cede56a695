// MFnMatrixAttribute: attributes holding a 4x4 matrix (identity by default).
#pragma once

#include <maya/MFnAttribute.h>

// Creates matrix attributes and reads or changes their default. The element type is chosen at
// create and has no setter here, while defaults pass as MMatrix for kFloat and kDouble alike.
class MMatrix;

class MFnMatrixAttribute : public MFnAttribute {
public:
    enum Type { kFloat = 0, kDouble = 1 };

    MFnMatrixAttribute() = default;
    MFnMatrixAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnMatrixAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kMatrixAttribute; }

    // To receive a status, matrixType must be spelled out too, since it comes first.
    MObject create(const MString& fullName, const MString& briefName, Type matrixType = kDouble,
                   MStatus* ReturnStatus = nullptr);
    Type matrixType(MStatus* ReturnStatus = nullptr) const;
    MStatus setDefault(const MMatrix& matrix);
    MStatus getDefault(MMatrix& matrix) const;
};
