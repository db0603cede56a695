// MFnNurbsSurfaceData: NURBS surface data objects, owners of surfaces made by MFnNurbsSurface::create.
#pragma once

#include <maya/MFnData.h>

class MFnNurbsSurfaceData : public MFnData {
public:
    MFnNurbsSurfaceData() = default;
    MFnNurbsSurfaceData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnNurbsSurfaceData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kNurbsSurfaceData; }
    MObject create(MStatus* ReturnStatus = nullptr);
};
