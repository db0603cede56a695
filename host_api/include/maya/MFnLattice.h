// MFnLattice: a lattice of s by t by u points, by default spread evenly over
// the cube from -0.5 to 0.5 in x, y and z.
#pragma once

#include <maya/MFnBase.h>
#include <maya/MPoint.h>

class MFnLattice : public MFnBase {
public:
    MFnLattice() = default;
    MFnLattice(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnLattice(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kLattice; }

    // A lattice of the divisions (each at least 2) in parentOrOwner (a
    // lattice data object) or, with the null object, in a new lattice data object.
    MObject create(unsigned int sDiv, unsigned int tDiv, unsigned int uDiv, MObject parentOrOwner = MObject::kNullObj,
                   MStatus* ReturnStatus = nullptr);
    MStatus getDivisions(unsigned int& s, unsigned int& t, unsigned int& u) const;
    // Divisions of at least 2 each; the points are reset to the even grid.
    MStatus setDivisions(unsigned int s, unsigned int t, unsigned int u);
    MStatus reset(double sSize = 1.0, double tSize = 1.0, double uSize = 1.0);
    // The point at (s, t, u); a scratch point with kInvalidParameter when out of range.
    MPoint& point(unsigned int s, unsigned int t, unsigned int u, MStatus* ReturnStatus = nullptr);
};
