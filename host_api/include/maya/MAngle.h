// MAngle: an angle with its unit. The internal unit is radians; the
// user-interface unit starts as degrees.
#pragma once

#include <maya/MStatus.h>

class MAngle {
public:
    enum Unit { kInvalid, kRadians, kDegrees, kAngMinutes, kAngSeconds, kLast };

    MAngle() = default;
    MAngle(double value, Unit unit = kRadians) : value_(value), unit_(unit) {}
    MAngle(const MAngle&) = default;
    MAngle& operator=(const MAngle&) = default;

    Unit unit() const { return unit_; }
    double value() const { return value_; }
    MStatus setUnit(Unit unit);
    MStatus setValue(double value) { value_ = value; return MS::kSuccess; }

    // The angle in another unit; kInvalidParameter (and 0) for an invalid unit.
    double as(Unit unit, MStatus* status = nullptr) const;
    double asUnits() const { return as(uiUnit()); }
    double asRadians() const { return as(kRadians); }
    double asDegrees() const { return as(kDegrees); }
    double asAngMinutes() const { return as(kAngMinutes); }
    double asAngSeconds() const { return as(kAngSeconds); }

    static Unit internalUnit() { return kRadians; }
    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);
    static double internalToUI(double internalValue);
    static double uiToInternal(double uiValue);

private:
    double value_ = 0.0;
    Unit unit_ = kRadians;
};
