/*
 * Converts distances and angles between units by way of a size table for each kind. A size of 0
 * marks an unknown unit, and the setters and as use it to refuse such units. The unit shown to the
 * user is one process-wide value per kind, held in an atomic, and the UI conversions read it at
 * each call.
 */
#include <maya/MDistance.h>
#include <maya/MAngle.h>

#include <atomic>

// Units and their sizes in the internal unit (centimetres, radians).

namespace {

// Held as int and cast back on reading. The setters store only units found in the table, so the
// cast yields a valid unit.
std::atomic<int> gDistanceUIUnit{MDistance::kCentimeters};
std::atomic<int> gAngleUIUnit{MAngle::kDegrees};

constexpr double kPi = 3.141592653589793;

// A new unit has to be added here, or the 0.0 of the default case makes setUnit, setUIUnit and as
// reject it.
double centimetresPer(MDistance::Unit u)
{
    switch (u) {
    case MDistance::kInches: return 2.54;
    case MDistance::kFeet: return 30.48;
    case MDistance::kYards: return 91.44;
    case MDistance::kMiles: return 160934.4;
    case MDistance::kMillimeters: return 0.1;
    case MDistance::kCentimeters: return 1.0;
    case MDistance::kKilometers: return 100000.0;
    case MDistance::kMeters: return 100.0;
    default: return 0.0;
    }
}

// Follows the same rule as centimetresPer: 0.0 means the unit is not known.
double radiansPer(MAngle::Unit u)
{
    switch (u) {
    case MAngle::kRadians: return 1.0;
    case MAngle::kDegrees: return kPi / 180.0;
    case MAngle::kAngMinutes: return kPi / (180.0 * 60.0);
    case MAngle::kAngSeconds: return kPi / (180.0 * 3600.0);
    default: return 0.0;
    }
}

// value in unit `from` expressed in unit `to` (both valid).
double convert(double value, double from, double to)
{
    // Equal units return the value untouched, free of rounding. Otherwise 12 inches in feet is 12
    // * 2.54 / 30.48 = 1.
    return from == to ? value : value * from / to;
}

}  // namespace

// Changes the unit alone and does not convert the number, so 5 centimetres becomes 5 metres.
MStatus MDistance::setUnit(Unit unit)
{
    if (centimetresPer(unit) == 0.0) return MS::kInvalidParameter;
    unit_ = unit;
    return MS::kSuccess;
}

// Both the stored and the requested unit are checked, and an unknown one yields 0.0, so a caller
// who must tell that from a real zero needs the status.
double MDistance::as(Unit unit, MStatus* status) const
{
    const double from = centimetresPer(unit_);
    const double to = centimetresPer(unit);
    if (from == 0.0 || to == 0.0) {
        if (status) *status = MS::kInvalidParameter;
        return 0.0;
    }
    if (status) *status = MS::kSuccess;
    return convert(value_, from, to);
}

MDistance::Unit MDistance::uiUnit()
{
    return static_cast<Unit>(gDistanceUIUnit.load());
}

MStatus MDistance::setUIUnit(Unit unit)
{
    if (centimetresPer(unit) == 0.0) return MS::kInvalidParameter;
    gDistanceUIUnit.store(unit);
    return MS::kSuccess;
}

double MDistance::internalToUI(double internalValue)
{
    return MDistance(internalValue, internalUnit()).as(uiUnit());
}

double MDistance::uiToInternal(double uiValue)
{
    return MDistance(uiValue, uiUnit()).as(internalUnit());
}

MStatus MAngle::setUnit(Unit unit)
{
    if (radiansPer(unit) == 0.0) return MS::kInvalidParameter;
    unit_ = unit;
    return MS::kSuccess;
}

double MAngle::as(Unit unit, MStatus* status) const
{
    const double from = radiansPer(unit_);
    const double to = radiansPer(unit);
    if (from == 0.0 || to == 0.0) {
        if (status) *status = MS::kInvalidParameter;
        return 0.0;
    }
    if (status) *status = MS::kSuccess;
    return convert(value_, from, to);
}

MAngle::Unit MAngle::uiUnit()
{
    return static_cast<Unit>(gAngleUIUnit.load());
}

MStatus MAngle::setUIUnit(Unit unit)
{
    if (radiansPer(unit) == 0.0) return MS::kInvalidParameter;
    gAngleUIUnit.store(unit);
    return MS::kSuccess;
}

// While the UI unit is degrees, an internal pi / 2 gives 90.
double MAngle::internalToUI(double internalValue)
{
    return MAngle(internalValue, internalUnit()).as(uiUnit());
}

double MAngle::uiToInternal(double uiValue)
{
    return MAngle(uiValue, uiUnit()).as(internalUnit());
}
