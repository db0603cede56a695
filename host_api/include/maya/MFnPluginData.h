// MFnPluginData: data objects of plug-in data classes, created by type id
// through the creator registered for it.
#pragma once

#include <maya/MFnData.h>
#include <maya/MTypeId.h>

class MPxData;

class MFnPluginData : public MFnData {
public:
    MFnPluginData() = default;
    MFnPluginData(MObject& object, MStatus* ReturnStatus = nullptr);
    MFnPluginData(const MObject& object, MStatus* ReturnStatus = nullptr);
    MFn::Type type() const override { return MFn::kPluginData; }

    // A new data object of the registered type; kFailure for an unknown id.
    MObject create(const MTypeId& id, MStatus* ReturnStatus = nullptr);
    MPxData* data(MStatus* ReturnStatus = nullptr);
    const MPxData* constData(MStatus* ReturnStatus = nullptr) const;
    MTypeId typeId(MStatus* ReturnStatus = nullptr) const;
};
