// MFnLatticeData: lattice data objects; each holds one lattice (MFnLattice).
#pragma once

#include <maya/MFnData.h>

class MFnLatticeData : public MFnData {
public:
    MFnLatticeData() = default;
    MFnLatticeData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnLatticeData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kLatticeData; }
    // A new lattice data object holding a 2 x 2 x 2 lattice.
    MObject create(MStatus* ReturnStatus = nullptr);
    // The lattice object, for MFnLattice.
    MObject lattice(MStatus* ReturnStatus = nullptr);
};
