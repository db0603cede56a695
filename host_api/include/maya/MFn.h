// MFn: the API type of a host object, as MObject::apiType reports it and
// function sets test it (MObject::hasFn).
#pragma once

// Serves purely as a scope for the type numbers that function sets return from type() and pass to
// hasFn when deciding whether they fit an object.
class MFn {
public:
    enum Type {
        kInvalid = 0,
        kBase,
        kNamedObject,
        kDependencyNode,
        kPluginDependNode,
        kDagNode,
        kAttribute,
        kNumericAttribute,
        kAttribute2Double,
        kAttribute2Float,
        kAttribute2Int,
        kAttribute2Short,
        kAttribute3Double,
        kAttribute3Float,
        kAttribute3Int,
        kAttribute3Short,
        kUnitAttribute,
        kDoubleLinearAttribute,
        kDoubleAngleAttribute,
        kTimeAttribute,
        kMatrixAttribute,
        kEnumAttribute,
        kTypedAttribute,
        kGenericAttribute,
        kCompoundAttribute,
        kMessageAttribute,
        kData,
        kNumericData,
        kStringData,
        kMatrixData,
        kDoubleArrayData,
        kIntArrayData,
        kPointArrayData,
        kVectorArrayData,
        kPluginData,
        kGeometryData,
        kMesh,
        kNurbsCurve,
        kNurbsSurface,
        kLattice,
        // The numbers jump here: kLattice is 39 by counting on from kInvalid, while these four
        // data types are set explicitly. An entry inserted above shifts the implicit numbers after
        // it but not these.
        kLatticeData = 582,
        kMeshData = 584,
        kNurbsSurfaceData = 585,
        kNurbsCurveData = 586,
        // Comes out as 587, one past the highest value; because of the gaps it is not a count of
        // the types.
        kLast
    };
};
