// MFnUnitAttribute: attributes holding a distance, an angle or a time, kept
// in the host's internal units (centimetres, radians, seconds).
#pragma once

#include <maya/MFnAttribute.h>

// Creates attributes of one unit kind and manages their default and their hard and soft limits.
// Plain doubles are in internal units, while the MDistance and MAngle overloads carry a unit of
// their own. Getters give plain doubles whichever overload set the value.
class MDistance;
class MAngle;

class MFnUnitAttribute : public MFnAttribute {
public:
    enum Type { kInvalid = 0, kAngle, kDistance, kTime, kLast };

    MFnUnitAttribute() = default;
    MFnUnitAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnUnitAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kUnitAttribute; }

    // defaultValue in internal units.
    MObject create(const MString& fullName, const MString& briefName, Type unitType,
                   double defaultValue = 0.0, MStatus* ReturnStatus = nullptr);
    // Needs no Type argument, because the argument's class settles the kind. There is no such
    // overload for time, which goes through the form above with kTime.
    MObject create(const MString& fullName, const MString& briefName, const MDistance& defaultValue,
                   MStatus* ReturnStatus = nullptr);
    MObject create(const MString& fullName, const MString& briefName, const MAngle& defaultValue,
                   MStatus* ReturnStatus = nullptr);

    Type unitType(MStatus* ReturnStatus = nullptr) const;

    // A bare number is not converted from degrees: 90.0 on an angle attribute means 90 radians.
    MStatus setDefault(double value);
    MStatus setDefault(const MDistance& value);
    MStatus setDefault(const MAngle& value);
    MStatus getDefault(double& value) const;
    MStatus setMin(double value);
    MStatus setMin(const MDistance& value);
    MStatus setMin(const MAngle& value);
    MStatus setMax(double value);
    MStatus setMax(const MDistance& value);
    MStatus setMax(const MAngle& value);
    // Soft limits have no MDistance or MAngle overloads, so convert to internal units before the
    // call.
    MStatus setSoftMin(double value);
    MStatus setSoftMax(double value);
    bool hasMin(MStatus* ReturnStatus = nullptr) const;
    bool hasMax(MStatus* ReturnStatus = nullptr) const;
    bool hasSoftMin(MStatus* ReturnStatus = nullptr) const;
    bool hasSoftMax(MStatus* ReturnStatus = nullptr) const;
    // A limit can be absent, so ask hasMin before relying on the value.
    MStatus getMin(double& value) const;
    MStatus getMax(double& value) const;
    MStatus getSoftMin(double& value) const;
    MStatus getSoftMax(double& value) const;
};
