// MItGeometry: walks the points of a geometry data object (mesh vertices,
// curve or surface CVs, lattice points), all of them or the members of one
// component group, in order. Positions are read and written in place; all
// spaces are the data's object space.
#pragma once

#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MSpace.h>
#include <maya/MStatus.h>

#include <memory>
#include <vector>

namespace hostapi {
struct GeometryRecord;
}

class MItGeometry {
public:
    MItGeometry(MObject& geometry, MStatus* ReturnStatus = nullptr);
    MItGeometry(MDataHandle& dataHandle, bool readOnly = true, MStatus* ReturnStatus = nullptr);
    // The members of a component group (all points when the group is not defined).
    MItGeometry(MDataHandle& dataHandle, unsigned int groupId, bool readOnly = true, MStatus* ReturnStatus = nullptr);
    MItGeometry(const MItGeometry&) = delete;
    MItGeometry& operator=(const MItGeometry&) = delete;

    bool isDone(MStatus* ReturnStatus = nullptr) const;
    MStatus next();
    MStatus reset();
    MPoint position(MSpace::Space space = MSpace::kObject, MStatus* ReturnStatus = nullptr) const;
    MStatus setPosition(const MPoint& point, MSpace::Space space = MSpace::kObject);
    // Component index of the current point.
    int index(MStatus* ReturnStatus = nullptr) const;
    int count(MStatus* ReturnStatus = nullptr) const;
    int exactCount(MStatus* ReturnStatus = nullptr) const;
    // Positions of every visited point, in iteration order.
    MStatus allPositions(MPointArray& positions, MSpace::Space space = MSpace::kObject) const;
    // Writes positions back in iteration order; the count must match.
    MStatus setAllPositions(const MPointArray& positions, MSpace::Space space = MSpace::kObject);

private:
    void init(const MObject& geometry, long long groupId, MStatus* status);
    std::shared_ptr<hostapi::GeometryRecord> geom_;
    std::vector<unsigned int> members_;
    bool all_ = true;
    bool readOnly_ = false;
    unsigned int pos_ = 0;
};
