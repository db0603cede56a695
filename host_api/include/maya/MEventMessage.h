// MEventMessage: callbacks on named host events ("idle" and others).
#pragma once

#include <maya/MMessage.h>
#include <maya/MString.h>

class MEventMessage : public MMessage {
public:
    static MCallbackId addEventCallback(const MString& eventName, MMessage::MBasicFunction func,
                                        void* clientData = nullptr, MStatus* status = nullptr);
};
