// MFnAttribute: the function set of every node attribute: its names, its
// parent and its behaviour flags.
#pragma once

#include <maya/MFnBase.h>
#include <maya/MFnData.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

namespace hostapi {
struct AttributeRecord;
}

// Reads and edits an attribute through the object held by MFnBase. It has no data members of its
// own; the settings belong to the attached attribute's record, so they outlast this function set.
// Sets for particular attribute kinds derive from it and override type() to narrow what they
// attach to.
class MFnAttribute : public MFnBase {
public:
    // Says what a disconnect does to the destination; the values are written out, so reordering
    // the names does not change them.
    enum DisconnectBehavior { kDelete = 0, kReset = 1, kNothing = 2 };

    // Starts unattached; setObject must succeed before the other calls have a record to work on.
    MFnAttribute() = default;
    MFnAttribute(MObject& object, MStatus* ReturnStatus = nullptr);
    // Also takes temporaries, such as the MObject returned by parent(), which cannot bind to the
    // non-const overload above.
    MFnAttribute(const MObject& object, MStatus* ReturnStatus = nullptr);
    // The base's compatible() passes this to hasFn, so it decides which objects can be attached.
    MFn::Type type() const override { return MFn::kAttribute; }

    MString name(MStatus* ReturnStatus = nullptr) const;
    MString shortName(MStatus* ReturnStatus = nullptr) const;
    MObject parent(MStatus* ReturnStatus = nullptr) const;
    // Takes the data type numbering of MFnData, not the object types of MFn, although names such
    // as kMesh occur in both.
    bool accepts(MFnData::Type type, MStatus* ReturnStatus = nullptr) const;
    bool accepts(const MTypeId& id, MStatus* ReturnStatus = nullptr) const;

    // The returned bool has no room for an error, so pass ReturnStatus to learn whether the flag
    // could be read. The same holds for the flag queries below.
    bool isReadable(MStatus* ReturnStatus = nullptr) const;
    bool isWritable(MStatus* ReturnStatus = nullptr) const;
    bool isConnectable(MStatus* ReturnStatus = nullptr) const;
    bool isStorable(MStatus* ReturnStatus = nullptr) const;
    bool isCached(MStatus* ReturnStatus = nullptr) const;
    bool isArray(MStatus* ReturnStatus = nullptr) const;
    bool indexMatters(MStatus* ReturnStatus = nullptr) const;
    bool isKeyable(MStatus* ReturnStatus = nullptr) const;
    bool isChannelBoxFlagSet(MStatus* ReturnStatus = nullptr) const;
    bool isHidden(MStatus* ReturnStatus = nullptr) const;
    bool isUsedAsColor(MStatus* ReturnStatus = nullptr) const;
    bool isUsedAsFilename(MStatus* ReturnStatus = nullptr) const;
    bool isIndeterminant(MStatus* ReturnStatus = nullptr) const;
    bool isRenderSource(MStatus* ReturnStatus = nullptr) const;
    bool isWorldSpace(MStatus* ReturnStatus = nullptr) const;
    bool isAffectsWorldSpace(MStatus* ReturnStatus = nullptr) const;
    bool isAffectsAppearance(MStatus* ReturnStatus = nullptr) const;
    bool usesArrayDataBuilder(MStatus* ReturnStatus = nullptr) const;
    bool internal(MStatus* ReturnStatus = nullptr) const;
    DisconnectBehavior disconnectBehavior(MStatus* ReturnStatus = nullptr) const;

    // Setters report failure through the returned status alone, so check it when the set may be
    // unattached.
    MStatus setReadable(bool state);
    MStatus setWritable(bool state);
    MStatus setConnectable(bool state);
    MStatus setStorable(bool state);
    MStatus setCached(bool state);
    MStatus setArray(bool state);
    MStatus setIndexMatters(bool state);
    MStatus setKeyable(bool state);
    MStatus setChannelBox(bool state);
    MStatus setHidden(bool state);
    MStatus setUsedAsColor(bool state);
    MStatus setUsedAsFilename(bool state);
    MStatus setIndeterminant(bool state);
    MStatus setRenderSource(bool state);
    MStatus setWorldSpace(bool state);
    MStatus setAffectsWorldSpace(bool state);
    MStatus setAffectsAppearance(bool state);
    MStatus setUsesArrayDataBuilder(bool state);
    MStatus setInternal(bool state);
    MStatus setDisconnectBehavior(DisconnectBehavior behavior);
    MStatus setNiceNameOverride(const MString& localizedName);

protected:
    // The attached attribute's record, or null with kFailure in *status.
    hostapi::AttributeRecord* record(MStatus* status) const;
};
