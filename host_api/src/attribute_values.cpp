// The attribute setters that take host value types (distances, angles, matrices).
#include <maya/MAngle.h>
#include <maya/MDistance.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MMatrix.h>

#include "records.h"

// Reduces the distance to centimetres and passes it to the overload that takes a unit type and a
// plain double. The record therefore holds 2.54 for a default of one inch.
MObject MFnUnitAttribute::create(const MString& fullName, const MString& briefName, const MDistance& defaultValue,
                                 MStatus* ReturnStatus)
{
    return create(fullName, briefName, kDistance, defaultValue.asCentimeters(), ReturnStatus);
}

// Angles are stored in radians in the same way, so a default of 180 degrees is recorded as about
// 3.14159.
MObject MFnUnitAttribute::create(const MString& fullName, const MString& briefName, const MAngle& defaultValue,
                                 MStatus* ReturnStatus)
{
    return create(fullName, briefName, kAngle, defaultValue.asRadians(), ReturnStatus);
}

// The converted value is a double and so selects the double overload, which does the storing and
// logging. The limit setters below work alike.
MStatus MFnUnitAttribute::setDefault(const MDistance& value) { return setDefault(value.asCentimeters()); }
MStatus MFnUnitAttribute::setDefault(const MAngle& value) { return setDefault(value.asRadians()); }
MStatus MFnUnitAttribute::setMin(const MDistance& value) { return setMin(value.asCentimeters()); }
MStatus MFnUnitAttribute::setMin(const MAngle& value) { return setMin(value.asRadians()); }
MStatus MFnUnitAttribute::setMax(const MDistance& value) { return setMax(value.asCentimeters()); }
MStatus MFnUnitAttribute::setMax(const MAngle& value) { return setMax(value.asRadians()); }

// Copies the elements into the record's own array, so later changes to the argument have no effect
// on the default.
MStatus MFnMatrixAttribute::setDefault(const MMatrix& matrix)
{
    hostapi::AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    matrix.get(r->defaultMatrix);
    r->setterLog.push_back("setDefault matrix");
    return MStatus::kSuccess;
}

// Leaves the output matrix untouched when no attribute is attached.
MStatus MFnMatrixAttribute::getDefault(MMatrix& matrix) const
{
    hostapi::AttributeRecord* r = record(nullptr);
    if (!r) return MStatus::kFailure;
    matrix = MMatrix(r->defaultMatrix);
    return MStatus::kSuccess;
}
