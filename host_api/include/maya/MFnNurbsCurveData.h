// MFnNurbsCurveData: NURBS curve data objects, owners of curves made by MFnNurbsCurve::create.
#pragma once

#include <maya/MFnData.h>

class MFnNurbsCurveData : public MFnData {
public:
    MFnNurbsCurveData() = default;
    MFnNurbsCurveData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnNurbsCurveData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kNurbsCurveData; }
    MObject create(MStatus* ReturnStatus = nullptr);
};
