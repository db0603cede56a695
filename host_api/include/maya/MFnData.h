// MFnData: the base of the data function sets and the host's data types.
#pragma once

#include <maya/MFnBase.h>

// Gives the data function sets a common base and numbers the kinds of data a value can hold. That
// numbering is separate from MFn::Type: kMesh is 14 here but 36 there.
class MFnData : public MFnBase {
public:
    enum Type {
        kInvalid = 0,
        kNumeric,
        kPlugin,
        kPluginGeometry,
        kString,
        kMatrix,
        kStringArray,
        kDoubleArray,
        kFloatArray,
        kIntArray,
        kPointArray,
        kVectorArray,
        kMatrixArray,
        kComponentList,
        kMesh,
        kLattice,
        kNurbsCurve,
        kNurbsSurface,
        kSphere,
        kDynArrayAttrs,
        kDynSweptGeometry,
        kSubdSurface,
        kNObject,
        kNId,
        kAny,
        kLast
    };

    MFnData() = default;
    // While this constructor runs, virtual calls stop at MFnData, so type() gives kData even when
    // a derived set is being built.
    MFnData(const MObject& object, MStatus* ReturnStatus = nullptr) { MStatus s = attach(object); if (ReturnStatus) *ReturnStatus = s; }
    MFn::Type type() const override { return MFn::kData; }
};
