// MFnGenericAttribute: attributes that accept several data types.
#pragma once

#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MTypeId.h>

// Holds an attribute whose accepted types are built up after create, one addAccept call per type:
// a host data type, a numeric type or a plug-in type id. The addDataAccept and
// addNumericDataAccept names simply forward to the matching addAccept overload.
class MFnGenericAttribute : public MFnAttribute {
public:
    MFnGenericAttribute() = default;
    MFnGenericAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnGenericAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kGenericAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = nullptr);
    MStatus addAccept(MFnData::Type dataType);
    MStatus addAccept(MFnNumericData::Type numericType);
    MStatus addAccept(const MTypeId& id);
    MStatus addDataAccept(MFnData::Type dataType) { return addAccept(dataType); }
    MStatus addDataAccept(const MTypeId& id) { return addAccept(id); }
    MStatus addNumericDataAccept(MFnNumericData::Type numericType) { return addAccept(numericType); }
    // Takes a host data type; there is no counterpart here for a numeric type or a type id.
    MStatus removeAccept(MFnData::Type dataType);
};
