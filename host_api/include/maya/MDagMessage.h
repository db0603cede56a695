// MDagMessage: callbacks on changes of the scene's DAG hierarchy.
#pragma once

#include <maya/MDagPath.h>
#include <maya/MMessage.h>

class MDagMessage : public MMessage {
public:
    typedef void (*MParentChildFunction)(MDagPath& child, MDagPath& parent, void* clientData);

    // Any child taken out of (added to) any parent in the scene.
    static MCallbackId addChildRemovedCallback(MParentChildFunction func, void* clientData = nullptr,
                                               MStatus* status = nullptr);
    static MCallbackId addChildAddedCallback(MParentChildFunction func, void* clientData = nullptr,
                                             MStatus* status = nullptr);
};
