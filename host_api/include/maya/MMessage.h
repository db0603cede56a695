// MMessage: the base of the host's message classes. Every registered
// callback has an id, which removeCallback takes to unregister it.
#pragma once

#include <maya/MStatus.h>

typedef unsigned long MCallbackId;

class MMessage {
public:
    typedef void (*MBasicFunction)(void* clientData);

    // kFailure when no callback has this id (already removed or never given).
    static MStatus removeCallback(MCallbackId id);
};
