// MFnStringData: string data objects.
#pragma once

#include <maya/MFnData.h>
#include <maya/MString.h>

// Wraps a data object's string: it is given at create or later through set, and read back with
// string.
class MFnStringData : public MFnData {
public:
    MFnStringData() = default;
    MFnStringData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnStringData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kStringData; }

    MObject create(const MString& value, MStatus* ReturnStatus = nullptr);
    MObject create(MStatus* ReturnStatus = nullptr);
    // Const, so it also works through a const function set, unlike set.
    MString string(MStatus* ReturnStatus = nullptr) const;
    MStatus set(const MString& value);
};
