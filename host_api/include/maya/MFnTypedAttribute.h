// MFnTypedAttribute: attributes holding a data object of one host data type
// or one plug-in data type.
#pragma once

#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>
#include <maya/MTypeId.h>

// Creates attributes bound to one data type, named by an MFnData type or by a plug-in type id,
// with an optional data object as default. The create overloads that take no default forward to
// the ones that do, passing the null object.
class MFnTypedAttribute : public MFnAttribute {
public:
    MFnTypedAttribute() = default;
    MFnTypedAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnTypedAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kTypedAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MFnData::Type dataType,
                   const MObject& defaultData = MObject::kNullObj, MStatus* ReturnStatus = nullptr);
    MObject create(const MString& fullName, const MString& briefName, const MTypeId& id,
                   const MObject& defaultData = MObject::kNullObj, MStatus* ReturnStatus = nullptr);
    // ReturnStatus has no default value here on purpose of overload resolution: with one, a
    // three-argument call would match two overloads and be ambiguous.
    MObject create(const MString& fullName, const MString& briefName, MFnData::Type dataType, MStatus* ReturnStatus)
    {
        return create(fullName, briefName, dataType, MObject::kNullObj, ReturnStatus);
    }
    MObject create(const MString& fullName, const MString& briefName, const MTypeId& id, MStatus* ReturnStatus)
    {
        return create(fullName, briefName, id, MObject::kNullObj, ReturnStatus);
    }
    MFnData::Type attrType(MStatus* ReturnStatus = nullptr) const;
    // Takes a data object, not a bare value, so the object has to exist first.
    MStatus setDefault(const MObject& defaultData);
    MStatus getDefault(MObject& defaultData) const;
};
