// MFnMeshData: mesh data objects, the owners of meshes made by MFnMesh::create.
#pragma once

#include <maya/MFnData.h>

class MFnMeshData : public MFnData {
public:
    MFnMeshData() = default;
    MFnMeshData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnMeshData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kMeshData; }
    // A new, empty mesh data object.
    MObject create(MStatus* ReturnStatus = nullptr);
};
