// MNodeMessage: callbacks on one dependency node: attribute changes
// (connections made and broken, values set) and the node's deletion.
#pragma once

#include <maya/MMessage.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>

class MDGModifier;

class MNodeMessage : public MMessage {
public:
    enum AttributeMessage {
        kConnectionMade = 0x01,
        kConnectionBroken = 0x02,
        kAttributeEval = 0x04,
        kAttributeSet = 0x08,
        kAttributeLocked = 0x10,
        kAttributeUnlocked = 0x20,
        kAttributeAdded = 0x40,
        kAttributeRemoved = 0x80,
        kAttributeRenamed = 0x100,
        kAttributeKeyable = 0x200,
        kAttributeUnkeyable = 0x400,
        kIncomingDirection = 0x800,
        kAttributeArrayAdded = 0x1000,
        kAttributeArrayRemoved = 0x2000,
        kOtherPlugSet = 0x4000,
        kLast = 0x8000
    };

    typedef void (*MAttr2PlugFunction)(AttributeMessage msg, MPlug& plug, MPlug& otherPlug, void* clientData);
    typedef void (*MNodeModifierFunction)(MObject& node, MDGModifier& modifier, void* clientData);

    // Called for every attribute message of node; plug is the node's plug.
    static MCallbackId addAttributeChangedCallback(MObject& node, MAttr2PlugFunction func,
                                                   void* clientData = nullptr, MStatus* status = nullptr);
    // Called when node is about to be deleted, with the modifier that deletes
    // it, so that further operations join the same deletion.
    static MCallbackId addNodeAboutToDeleteCallback(MObject& node, MNodeModifierFunction func,
                                                    void* clientData = nullptr, MStatus* status = nullptr);
};
