// MFnEnumAttribute: attributes holding one of a list of named fields (short values).
#pragma once

#include <maya/MFnAttribute.h>

class MFnEnumAttribute : public MFnAttribute {
public:
    MFnEnumAttribute() = default;
    MFnEnumAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnEnumAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kEnumAttribute; }

    MObject create(const MString& fullName, const MString& briefName, short defaultValue = 0,
                   MStatus* ReturnStatus = nullptr);
    // Fails (kInvalidParameter) when the name or the index is already a field.
    MStatus addField(const MString& fieldName, short index);
    MString fieldName(short index, MStatus* ReturnStatus = nullptr) const;
    short fieldIndex(const MString& fieldName, MStatus* ReturnStatus = nullptr) const;
#ifndef HOST_API_STRICT  // what the host does not declare
    // Number of fields (stand-in helper for reading the field list back).
    unsigned int fieldCount(MStatus* ReturnStatus = nullptr) const;
#endif
    MStatus getMin(short& minValue) const;
    MStatus getMax(short& maxValue) const;
    MStatus setDefault(short index);
    MStatus setDefault(const MString& fieldName);
    MStatus getDefault(short& index) const;
    short defaultValue(MStatus* ReturnStatus = nullptr) const;
};
