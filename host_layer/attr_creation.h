// attr_creation.h: one function per kind of node attribute. Each creates the
// attribute through the host's function set, applies a characteristics
// object, sets limits where the kind has them and adds the attribute to the
// node class through the given add function (normally MPxNode::addAttribute).
//
// Limits: +infinity means "no limit" for a double minimum or maximum,
// 2147483647 (INT_MAX) for an int limit. The three-child compounds name their
// children long name + X/Y/Z and short name + x/y/z, default 0, no limits,
// and apply the characteristics to the children only.
//
// Failure: a failed creation prints "Error: <code>. <error string>" to
// standard output (flushed) and returns its status with nothing added; a
// failed add is returned silently. Setter statuses are ignored. A function
// stops at its first failure (a compound may leave earlier children added).
#pragma once

#include "host_layer/attr_characteristics.h"

#include <maya/MDoubleArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

typedef MStatus (*AddAttributeFunction)(const MObject& attr);

MStatus createDoubleAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                              const MString& shortName, double defaultValue,
                              const AttrCharacteristics& characteristics, double minimum,
                              double maximum);
MStatus createIntAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                           const MString& shortName, int defaultValue,
                           const AttrCharacteristics& characteristics, int minimum, int maximum);
MStatus createBoolAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                            const MString& shortName, int defaultValue,
                            const AttrCharacteristics& characteristics);
MStatus createMatrixAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                              const MString& shortName, const AttrCharacteristics& characteristics);
MStatus createDistanceAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, double defaultValue,
                                const AttrCharacteristics& characteristics, double minimum,
                                double maximum);
MStatus createAngleAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                             const MString& shortName, double defaultValue,
                             const AttrCharacteristics& characteristics, double minimum,
                             double maximum);
MStatus createDistance3Attribute(MObject& attr, MObject& x, MObject& y, MObject& z,
                                 AddAttributeFunction add, const MString& longName,
                                 const MString& shortName, const AttrCharacteristics& characteristics);
MStatus createAngle3Attribute(MObject& attr, MObject& x, MObject& y, MObject& z,
                              AddAttributeFunction add, const MString& longName,
                              const MString& shortName, const AttrCharacteristics& characteristics);
MStatus createDouble3Attribute(MObject& attr, MObject& x, MObject& y, MObject& z,
                               AddAttributeFunction add, const MString& longName,
                               const MString& shortName, const AttrCharacteristics& characteristics);
// Fields "XAxis" 0, "YAxis" 1, "ZAxis" 2, "-XAxis" 3, "-YAxis" 4, "-ZAxis" 5.
MStatus createAxisEnumAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, short defaultValue,
                                const AttrCharacteristics& characteristics);
// Fields "Spline" 0, "Linear" 1.
MStatus createInterpolationEnumAttribute(MObject& attr, AddAttributeFunction add,
                                         const MString& longName, const MString& shortName,
                                         short defaultValue,
                                         const AttrCharacteristics& characteristics);
// Fields "xyz" 0, "yzx" 1, "zxy" 2, "xzy" 3, "yxz" 4, "zyx" 5.
MStatus createRotateOrderAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                   const MString& shortName, short defaultValue,
                                   const AttrCharacteristics& characteristics);
MStatus createDoubleArrayAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                   const MString& shortName, const MDoubleArray& defaultValue,
                                   const AttrCharacteristics& characteristics);
MStatus createStringAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                              const MString& shortName, const MString& defaultValue,
                              const AttrCharacteristics& characteristics);
MStatus createMeshAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                            const MString& shortName, const AttrCharacteristics& characteristics);
MStatus createCurveAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                             const MString& shortName, const AttrCharacteristics& characteristics);
MStatus createDeformFieldDataAttribute(MObject& attr, AddAttributeFunction add,
                                       const MString& longName, const MString& shortName,
                                       const AttrCharacteristics& characteristics);
MStatus createSplineDataAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                  const MString& shortName,
                                  const AttrCharacteristics& characteristics);
MStatus createPoseDataAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, const AttrCharacteristics& characteristics);
MStatus createPoseSpaceDataAttribute(MObject& attr, AddAttributeFunction add,
                                     const MString& longName, const MString& shortName,
                                     const AttrCharacteristics& characteristics);
// Accepts mesh, lattice, NURBS curve and NURBS surface data, in that order.
MStatus createGeometryAttribute(MObject& attr, AddAttributeFunction add, const MString& longName,
                                const MString& shortName, const AttrCharacteristics& characteristics);
