// MFnMesh: a polygon mesh: its vertex positions and polygons. Works on mesh
// data objects; all spaces are the object space of the data.
#pragma once

#include <maya/MFnBase.h>
#include <maya/MIntArray.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MSpace.h>

class MFnMesh : public MFnBase {
public:
    MFnMesh() = default;
    MFnMesh(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnMesh(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kMesh; }

    // A mesh in parentOrOwner (a mesh data object); polygonConnects lists the
    // vertex indices of each polygon, polygonCounts their counts.
    MObject create(int numVertices, int numPolygons, const MPointArray& vertexArray, const MIntArray& polygonCounts,
                   const MIntArray& polygonConnects, MObject parentOrOwner = MObject::kNullObj,
                   MStatus* ReturnStatus = nullptr);
    int numVertices(MStatus* ReturnStatus = nullptr) const;
    int numPolygons(MStatus* ReturnStatus = nullptr) const;
    MStatus getPoints(MPointArray& vertexArray, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoints(const MPointArray& vertexArray, MSpace::Space space = MSpace::kObject);
    MStatus getPoint(int vertexId, MPoint& pos, MSpace::Space space = MSpace::kObject) const;
    MStatus setPoint(int vertexId, const MPoint& pos, MSpace::Space space = MSpace::kObject);
    MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;

protected:
    bool compatible(const MObject& object) const override;
};
