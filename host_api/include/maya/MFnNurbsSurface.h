// MFnNurbsSurface: a NURBS surface: a grid of control vertices (u varying
// slowest), knots, degrees and forms in u and v. Works on NURBS surface data
// objects; all spaces are the data's object space.
#pragma once

#include <maya/MDoubleArray.h>
#include <maya/MFnBase.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MSpace.h>

class MFnNurbsSurface : public MFnBase {
public:
    enum Form { kInvalid = 0, kOpen, kClosed, kPeriodic, kLast };

    MFnNurbsSurface() = default;
    MFnNurbsSurface(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnNurbsSurface(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kNurbsSurface; }

    // CV counts follow from the knots: uKnots - degreeU + 1 by vKnots - degreeV + 1.
    MObject create(const MPointArray& controlVertices, const MDoubleArray& uKnotSequences,
                   const MDoubleArray& vKnotSequences, unsigned int degreeInU, unsigned int degreeInV, Form formU,
                   Form formV, bool createRational, MObject& parentOrOwner, MStatus* ReturnStatus = nullptr);
    int numCVsInU(MStatus* ReturnStatus = nullptr) const;
    int numCVsInV(MStatus* ReturnStatus = nullptr) const;
    int degreeU(MStatus* ReturnStatus = nullptr) const;
    int degreeV(MStatus* ReturnStatus = nullptr) const;
    Form formInU(MStatus* ReturnStatus = nullptr) const;
    Form formInV(MStatus* ReturnStatus = nullptr) const;
    MStatus getCVs(MPointArray& array, MSpace::Space space = MSpace::kObject) const;
    MStatus setCVs(const MPointArray& array, MSpace::Space space = MSpace::kObject);
    MStatus getCV(unsigned int indexU, unsigned int indexV, MPoint& pnt, MSpace::Space space = MSpace::kObject) const;

protected:
    bool compatible(const MObject& object) const override;
};
