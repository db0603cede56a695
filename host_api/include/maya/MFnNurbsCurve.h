// MFnNurbsCurve: a NURBS curve: control vertices, knots, degree and form.
// Works on NURBS curve data objects; all spaces are the data's object space.
#pragma once

#include <maya/MDoubleArray.h>
#include <maya/MFnBase.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MSpace.h>

class MFnNurbsCurve : public MFnBase {
public:
    enum Form { kInvalid = 0, kOpen, kClosed, kPeriodic, kLast };

    MFnNurbsCurve() = default;
    MFnNurbsCurve(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnNurbsCurve(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kNurbsCurve; }

    // Needs at least degree + 1 CVs and numCVs + degree - 1 knots.
    MObject create(const MPointArray& controlVertices, const MDoubleArray& knotSequences, unsigned int degree,
                   Form form, bool create2D, bool createRational, MObject& parentOrOwner,
                   MStatus* ReturnStatus = nullptr);
    int numCVs(MStatus* ReturnStatus = nullptr) const;
    int degree(MStatus* ReturnStatus = nullptr) const;
    Form form(MStatus* ReturnStatus = nullptr) const;
    int numKnots(MStatus* ReturnStatus = nullptr) const;
    MStatus getKnots(MDoubleArray& array) const;
    MStatus getCVs(MPointArray& array, MSpace::Space space = MSpace::kObject) const;
    MStatus setCVs(const MPointArray& array, MSpace::Space space = MSpace::kObject);
    MStatus getCV(unsigned int index, MPoint& pt, MSpace::Space space = MSpace::kObject) const;
    MStatus setCV(unsigned int index, const MPoint& pt, MSpace::Space space = MSpace::kObject);

protected:
    bool compatible(const MObject& object) const override;
};
