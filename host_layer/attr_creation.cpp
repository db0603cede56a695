// attr_creation.cpp: creation of node attributes, one function per kind.
#include "host_layer/attr_creation.h"

#include "host_layer/deform_field_data.h"
#include "host_layer/pose_data.h"
#include "host_layer/spline_data.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MTypeId.h>

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Positive infinity stands for "no limit" on both ends, the minimum included, so an unbounded
// minimum is passed as plus infinity and not as minus infinity.
const double kNoLimit = HUGE_VAL;

// Returns the status it was given, so a caller can report and leave in one statement. The flush
// makes the line appear at once instead of waiting in the output buffer.
MStatus reportFailure(const MStatus& status)
{
    std::printf("Error: %d. %s\n", static_cast<int>(status.statusCode()), status.errorString().asChar());
    std::fflush(stdout);
    return status;
}

// Sets just the limits that were given: a minimum of 0.0 with a maximum of kNoLimit calls
// setMin(0.0) and leaves the top open. Skipping the setter matters because an attribute with no
// limit is different from one limited to infinity.
void setDoubleLimits(MFnNumericAttribute& fn, double minimum, double maximum)
{
    if (!(minimum >= kNoLimit)) fn.setMin(minimum);
    if (!(maximum == kNoLimit)) fn.setMax(maximum);
}

// Same rule as setDoubleLimits. It is a separate function because the unit and numeric function
// sets each declare their own setMin and setMax, which the common base MFnAttribute does not
// offer.
void setUnitLimits(MFnUnitAttribute& fn, double minimum, double maximum)
{
    if (!(minimum >= kNoLimit)) fn.setMin(minimum);
    if (!(maximum == kNoLimit)) fn.setMax(maximum);
}

MStatus createUnit(MObject& attr, AddAttributeFunction add, const MString& longName,
                   const MString& shortName, MFnUnitAttribute::Type type, double defaultValue,
                   const AttrCharacteristics& characteristics, double minimum, double maximum)
{
    MFnUnitAttribute fn;
    MStatus status;
    // create also attaches fn to the new attribute, so the calls on fn below change attr itself.
    // The object is assigned before the status is checked, so after a failure attr holds whatever
    // create returned.
    attr = fn.create(longName, shortName, type, defaultValue, &status);
    if (!status) return reportFailure(status);
    characteristics.apply(fn);
    setUnitLimits(fn, minimum, maximum);
    return add(attr);
}

// The double, distance and angle creators must keep exactly this signature, because
// createCompound3 receives them as plain function pointers. The integer creator does not fit,
// since its default and limits are int.
typedef MStatus (*ChildCreator)(MObject&, AddAttributeFunction, const MString&, const MString&,
                                double, const AttrCharacteristics&, double, double);

// Builds three children and then the compound over them, so the add function runs four times on
// success: X, Y, Z, then the parent. The characteristics go to the children; the parent keeps the
// flags it got at creation.
MStatus createCompound3(ChildCreator child, MObject& attr, MObject& x, MObject& y, MObject& z,
                        AddAttributeFunction add, const MString& longName, const MString& shortName,
                        const AttrCharacteristics& characteristics)
{
    // Pointers to the caller's objects, so the loop fills x, y and z directly and the compound
    // below can use them.
    MObject* children[3] = {&x, &y, &z};
    const char* longSuffix[3] = {"X", "Y", "Z"};
    const char* shortSuffix[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        // Suffixes are appended to both names: "offset" and "o" give "offsetX" and "ox" for the
        // first child. Default arguments do not apply through a function pointer, so the zero
        // default and both open limits are spelled out.
        const MStatus status = child(*children[i], add, longName + longSuffix[i],
                                     shortName + shortSuffix[i], 0.0, characteristics, kNoLimit,
                                     kNoLimit);
        // Stops at the first failure: if Y fails, X has already been added and attr is still
        // untouched. A child whose creation failed was printed by its own creator and is printed
        // again here; a child whose add failed is printed just here.
        if (!status) return reportFailure(status);
    }
    MFnNumericAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, x, y, z, &status);
    if (!status) return reportFailure(status);
    return add(attr);
}

// Numbers the fields by their position in the table, starting at 0. Count must not exceed the
// table's length, and the default is passed on without being checked against the fields.
MStatus createEnum(MObject& attr, AddAttributeFunction add, const MString& longName,
                   const MString& shortName, short defaultValue,
                   const AttrCharacteristics& characteristics, const char* const* fields, int count)
{
    MFnEnumAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, defaultValue, &status);
    if (!status) return reportFailure(status);
    // These positions are what scenes store and what compute reads, so reordering a table changes
    // the meaning of existing values; new names belong at the end.
    for (int i = 0; i < count; ++i) fn.addField(fields[i], static_cast<short>(i));
    characteristics.apply(fn);
    return add(attr);
}

// For data types built into Maya. defaultData is a data object of the same type, or a null object
// when the attribute has no default value.
MStatus createTyped(MObject& attr, AddAttributeFunction add, const MString& longName,
                    const MString& shortName, MFnData::Type type, const MObject& defaultData,
                    const AttrCharacteristics& characteristics)
{
    MFnTypedAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, type, defaultData, &status);
    if (!status) return reportFailure(status);
    characteristics.apply(fn);
    return add(attr);
}

// For data types defined by a plug-in, which are identified by their MTypeId instead of an
// MFnData::Type. There is no default object, so code reading an unconnected input has to be ready
// for missing data.
MStatus createPluginTyped(MObject& attr, AddAttributeFunction add, const MString& longName,
                          const MString& shortName, const MTypeId& id,
                          const AttrCharacteristics& characteristics)
{
    MFnTypedAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, id, MObject::kNullObj, &status);
    if (!status) return reportFailure(status);
    characteristics.apply(fn);
    return add(attr);
}

}  // namespace

MStatus createDoubleAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                              const MString& shortName, double defaultValue,
                              const AttrCharacteristics& characteristics, double minimum,
                              double maximum)
{
    MFnNumericAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, MFnNumericData::kDouble, defaultValue, &status);
    if (!status) return reportFailure(status);
    characteristics.apply(fn);
    setDoubleLimits(fn, minimum, maximum);
    return add(attr);
}

// Here INT_MAX plays the part of kNoLimit for both ends, so it cannot be used as a real limit. For
// example, a minimum of 1 and a maximum of INT_MAX sets just the minimum.
MStatus createIntAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                           const MString& shortName, int defaultValue,
                           const AttrCharacteristics& characteristics, int minimum, int maximum)
{
    MFnNumericAttribute fn;
    MStatus status;
    // The numeric function set takes defaults and limits as double; a 32-bit int converts to
    // double exactly, so no value is rounded on the way.
    attr = fn.create(longName, shortName, MFnNumericData::kInt, static_cast<double>(defaultValue), &status);
    if (!status) return reportFailure(status);
    characteristics.apply(fn);
    if (minimum != INT_MAX) fn.setMin(static_cast<double>(minimum));
    if (maximum != INT_MAX) fn.setMax(static_cast<double>(maximum));
    return add(attr);
}

// The default is an int, 0 for off and 1 for on, widened to the double that create expects. A
// boolean has no limits to set.
MStatus createBoolAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                            const MString& shortName, int defaultValue,
                            const AttrCharacteristics& characteristics)
{
    MFnNumericAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, MFnNumericData::kBoolean, static_cast<double>(defaultValue),
                     &status);
    if (!status) return reportFailure(status);
    characteristics.apply(fn);
    return add(attr);
}

MStatus createMatrixAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                              const MString& shortName, const AttrCharacteristics& characteristics)
{
    MFnMatrixAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, MFnMatrixAttribute::kDouble, &status);
    if (!status) return reportFailure(status);
    characteristics.apply(fn);
    return add(attr);
}

// A distance is a unit attribute, so Maya shows it in the user's linear unit, unlike a plain
// double.
MStatus createDistanceAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, double defaultValue,
                                const AttrCharacteristics& characteristics, double minimum,
                                double maximum)
{
    return createUnit(attr, add, longName, shortName, MFnUnitAttribute::kDistance, defaultValue,
                      characteristics, minimum, maximum);
}

// As with distances, the unit type lets the interface show the angle in the user's angular unit,
// while the data block holds radians.
MStatus createAngleAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                             const MString& shortName, double defaultValue,
                             const AttrCharacteristics& characteristics, double minimum,
                             double maximum)
{
    return createUnit(attr, add, longName, shortName, MFnUnitAttribute::kAngle, defaultValue,
                      characteristics, minimum, maximum);
}

// The child creator passed here decides the type of the three components, so each is a distance
// attribute that can be connected or keyed by itself.
MStatus createDistance3Attribute(MObject& attr, MObject& x, MObject& y, MObject& z,
                                 AddAttributeFunction add, const MString& longName,
                                 const MString& shortName, const AttrCharacteristics& characteristics)
{
    return createCompound3(createDistanceAttribute, attr, x, y, z, add, longName, shortName,
                           characteristics);
}

MStatus createAngle3Attribute(MObject& attr, MObject& x, MObject& y, MObject& z,
                              AddAttributeFunction add, const MString& longName,
                              const MString& shortName, const AttrCharacteristics& characteristics)
{
    return createCompound3(createAngleAttribute, attr, x, y, z, add, longName, shortName,
                           characteristics);
}

// The components are plain doubles without a unit, for values such as scales or directions that
// must not follow the user's unit settings.
MStatus createDouble3Attribute(MObject& attr, MObject& x, MObject& y, MObject& z,
                               AddAttributeFunction add, const MString& longName,
                               const MString& shortName, const AttrCharacteristics& characteristics)
{
    return createCompound3(createDoubleAttribute, attr, x, y, z, add, longName, shortName,
                           characteristics);
}

MStatus createAxisEnumAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, short defaultValue,
                                const AttrCharacteristics& characteristics)
{
    // The negative axes follow the positive ones in the same order, so for a value of 3 or more,
    // subtracting 3 gives the axis: 4 is -YAxis, and 4 - 3 = 1 is YAxis.
    static const char* const fields[] = {"XAxis", "YAxis", "ZAxis", "-XAxis", "-YAxis", "-ZAxis"};
    return createEnum(attr, add, longName, shortName, defaultValue, characteristics, fields, 6);
}

MStatus createInterpolationEnumAttribute(MObject& attr, AddAttributeFunction add,
                                         const MString& longName, const MString& shortName,
                                         short defaultValue,
                                         const AttrCharacteristics& characteristics)
{
    static const char* const fields[] = {"Spline", "Linear"};
    return createEnum(attr, add, longName, shortName, defaultValue, characteristics, fields, 2);
}

MStatus createRotateOrderAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                   const MString& shortName, short defaultValue,
                                   const AttrCharacteristics& characteristics)
{
    // This is the order of Maya's own rotateOrder attribute and of MEulerRotation::RotationOrder,
    // so the stored number can be used as either: 2 is zxy in all of them. Sorting the names would
    // break that match.
    static const char* const fields[] = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};
    return createEnum(attr, add, longName, shortName, defaultValue, characteristics, fields, 6);
}

MStatus createDoubleArrayAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                   const MString& shortName, const MDoubleArray& defaultValue,
                                   const AttrCharacteristics& characteristics)
{
    // A typed attribute takes its default as a data object, so the array is wrapped in one first.
    MFnDoubleArrayData data;
    const MObject defaultData = data.create(defaultValue);
    return createTyped(attr, add, longName, shortName, MFnData::kDoubleArray, defaultData,
                       characteristics);
}

MStatus createStringAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                              const MString& shortName, const MString& defaultValue,
                              const AttrCharacteristics& characteristics)
{
    MFnStringData data;
    const MObject defaultData = data.create(defaultValue);
    return createTyped(attr, add, longName, shortName, MFnData::kString, defaultData, characteristics);
}

MStatus createMeshAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                            const MString& shortName, const AttrCharacteristics& characteristics)
{
    return createTyped(attr, add, longName, shortName, MFnData::kMesh, MObject::kNullObj,
                       characteristics);
}

MStatus createCurveAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                             const MString& shortName, const AttrCharacteristics& characteristics)
{
    return createTyped(attr, add, longName, shortName, MFnData::kNurbsCurve, MObject::kNullObj,
                       characteristics);
}

MStatus createDeformFieldDataAttribute(MObject& attr, AddAttributeFunction add,
                                       const MString& longName, const MString& shortName,
                                       const AttrCharacteristics& characteristics)
{
    return createPluginTyped(attr, add, longName, shortName,
                             QuarlinDeformFieldData::id, characteristics);
}

MStatus createSplineDataAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                  const MString& shortName,
                                  const AttrCharacteristics& characteristics)
{
    return createPluginTyped(attr, add, longName, shortName,
                             QuarlinSplineData::id, characteristics);
}

MStatus createPoseDataAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, const AttrCharacteristics& characteristics)
{
    return createPluginTyped(attr, add, longName, shortName, QuarlinPoseData::id, characteristics);
}

MStatus createPoseSpaceDataAttribute(MObject& attr, AddAttributeFunction add,
                                     const MString& longName, const MString& shortName,
                                     const AttrCharacteristics& characteristics)
{
    return createPluginTyped(attr, add, longName, shortName, QuarlinPoseSpaceData::id,
                             characteristics);
}

// One input that takes any of four geometry types, so a deformer-like node need not declare an
// attribute for each. Code that reads it has to ask the data handle for the actual type before
// using the data.
MStatus createGeometryAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, const AttrCharacteristics& characteristics)
{
    MFnGenericAttribute fn;
    MStatus status;
    attr = fn.create(longName, shortName, &status);
    if (!status) return reportFailure(status);
    // A generic attribute accepts just the types listed on it, so the list is completed before the
    // attribute is added; supporting another geometry type starts with a line here.
    fn.addAccept(MFnData::kMesh);
    fn.addAccept(MFnData::kLattice);
    fn.addAccept(MFnData::kNurbsCurve);
    fn.addAccept(MFnData::kNurbsSurface);
    characteristics.apply(fn);
    return add(attr);
}
