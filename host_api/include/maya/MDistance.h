// MDistance: a length with its unit. The internal unit is centimetres; the
// user-interface unit starts as centimetres.
#pragma once

#include <maya/MStatus.h>

// Pairs a number with the unit it is measured in and converts only when read. The named getters
// all go through as(), so conversion and its handling of an invalid unit sit in one place. The
// user-interface unit is static, hence shared by every distance, and changing it with setUIUnit
// changes what asUnits returns without touching any stored value.
class MDistance {
public:
    enum Unit {
        kInvalid,
        kInches,
        kFeet,
        kYards,
        kMiles,
        kMillimeters,
        kCentimeters,
        kKilometers,
        kMeters,
        kLast
    };

    MDistance() = default;
    // Not explicit, so a bare double passed where a distance is expected is taken as centimetres.
    MDistance(double value, Unit unit = kCentimeters) : value_(value), unit_(unit) {}
    MDistance(const MDistance&) = default;
    MDistance& operator=(const MDistance&) = default;

    Unit unit() const { return unit_; }
    double value() const { return value_; }
    MStatus setUnit(Unit unit);
    // Replaces the number only and keeps the unit: after MDistance(2.0, kMeters), setValue(5.0)
    // means 5 metres, or 500 from asCentimeters.
    MStatus setValue(double value) { value_ = value; return MS::kSuccess; }

    // The length in another unit; kInvalidParameter (and 0) for an invalid unit.
    double as(Unit unit, MStatus* status = nullptr) const;
    double asUnits() const { return as(uiUnit()); }
    double asInches() const { return as(kInches); }
    double asFeet() const { return as(kFeet); }
    double asYards() const { return as(kYards); }
    double asMiles() const { return as(kMiles); }
    double asMillimeters() const { return as(kMillimeters); }
    double asCentimeters() const { return as(kCentimeters); }
    double asKilometers() const { return as(kKilometers); }
    double asMeters() const { return as(kMeters); }

    static Unit internalUnit() { return kCentimeters; }
    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);
    static double internalToUI(double internalValue);
    static double uiToInternal(double uiValue);

private:
    double value_ = 0.0;
    Unit unit_ = kCentimeters;
};
