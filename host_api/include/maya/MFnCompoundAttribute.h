// MFnCompoundAttribute: attributes made of child attributes.
#pragma once

#include <maya/MFnAttribute.h>

class MFnCompoundAttribute : public MFnAttribute {
public:
    MFnCompoundAttribute() = default;
    MFnCompoundAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnCompoundAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kCompoundAttribute; }

    MObject create(const MString& fullName, const MString& briefName, MStatus* ReturnStatus = nullptr);
    // Fails (kInvalidParameter) for a null object, a non-attribute, an attribute
    // that already has a parent, or the compound itself.
    MStatus addChild(const MObject& child);
    MStatus removeChild(const MObject& child);
    unsigned int numChildren(MStatus* ReturnStatus = nullptr) const;
    MObject child(unsigned int index, MStatus* ReturnStatus = nullptr) const;
};
