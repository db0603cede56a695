// MPxNode: the base of a plug-in dependency node class. The host creates
// instances through the registered creator; the static addAttribute and
// attributeAffects record, for the node type being initialised, its
// attributes and which input affects which output.
#pragma once

#include <maya/MDataBlock.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class MDataHandle;
class MPxNode;

namespace hostapi {
struct NodeRecord;
void bindNode(MPxNode* node, NodeRecord* record);
}

class MPxNode {
public:
    enum SchedulingType { kParallel = 0, kSerial, kGloballySerial, kUntrusted, kDefaultScheduling = kSerial };

    MPxNode() = default;
    MPxNode(const MPxNode&) = delete;
    MPxNode& operator=(const MPxNode&) = delete;
    virtual ~MPxNode() = default;

    virtual void postConstructor();
    // The default compute knows no plug: kUnknownParameter.
    virtual MStatus compute(const MPlug& plug, MDataBlock& dataBlock);
    virtual bool getInternalValue(const MPlug& plug, MDataHandle& dataHandle);
    virtual bool setInternalValue(const MPlug& plug, const MDataHandle& dataHandle);
    virtual int internalArrayCount(const MPlug& plug) const;
    virtual void copyInternalData(MPxNode* source);
    virtual MStatus legalConnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const;
    virtual MStatus legalDisconnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const;
    virtual MStatus setDependentsDirty(const MPlug& plug, MPlugArray& plugArray);
    virtual SchedulingType schedulingType() const;
    virtual MStatus connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSrc);
    virtual MStatus connectionBroken(const MPlug& plug, const MPlug& otherPlug, bool asSrc);

    // The node object of this instance (null before the host has made it a node).
    MObject thisMObject() const;
    MString name() const;
    MTypeId typeId() const;
    MString typeName() const;
    // The node's data block, outside of compute.
    MDataBlock forceCache();

    static MStatus addAttribute(const MObject& attr);
    static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);

private:
    friend void hostapi::bindNode(MPxNode* node, hostapi::NodeRecord* record);
    hostapi::NodeRecord* node_ = nullptr;
};
