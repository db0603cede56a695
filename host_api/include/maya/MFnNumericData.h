// MFnNumericData: numeric data objects (one to three numbers) and the numeric
// types that numeric attributes are created with.
#pragma once

#include <maya/MFnData.h>

class MFnNumericData : public MFnData {
public:
    enum Type {
        kInvalid = 0,
        kBoolean,
        kByte,
        kChar,
        kShort,
        k2Short,
        k3Short,
        kLong,
        kInt = kLong,
        k2Long,
        k2Int = k2Long,
        k3Long,
        k3Int = k3Long,
        kInt64,
        kFloat,
        k2Float,
        k3Float,
        kDouble,
        k2Double,
        k3Double,
        k4Double,
        kAddr,
        kLast
    };

    MFnNumericData() = default;
    MFnNumericData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnNumericData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kNumericData; }

    // A new numeric data object of the type, all values 0; attaches to it.
    MObject create(Type dataType, MStatus* ReturnStatus = nullptr);
    Type numericType(MStatus* ReturnStatus = nullptr) const;

    MStatus getData(double& v0, double& v1) const;
    MStatus getData(double& v0, double& v1, double& v2) const;
    MStatus getData(float& v0, float& v1, float& v2) const;
    MStatus getData(int& v0, int& v1, int& v2) const;
    MStatus setData(double v0, double v1);
    MStatus setData(double v0, double v1, double v2);
    MStatus setData(float v0, float v1, float v2);
    MStatus setData(int v0, int v1, int v2);

#ifndef HOST_API_STRICT  // what the host does not declare
    // Number of values a numeric type holds, 0 for kInvalid and kAddr (stand-in helper).
    static unsigned int valueCount(Type dataType);
#endif
};
