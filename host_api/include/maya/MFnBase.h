// MFnBase: the base of every function set. A function set is attached to one
// object (setObject or its constructor) and fails on objects of other types.
#pragma once

#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

class MFnBase {
public:
    virtual ~MFnBase() = default;
    MFnBase(const MFnBase&) = delete;
    MFnBase& operator=(const MFnBase&) = delete;

    virtual MFn::Type type() const { return MFn::kBase; }
    bool hasObj(MFn::Type type) const { return obj_.hasFn(type); }
    bool hasObj(const MObject& object) const;
    MObject object(MStatus* ReturnStatus = nullptr) const;
    MStatus setObject(MObject& object) { return setObject(static_cast<const MObject&>(object)); }
    virtual MStatus setObject(const MObject& object);

protected:
    MFnBase() = default;
    // Attaches to the object when the set works on it; else detaches.
    MStatus attach(const MObject& object);
    virtual bool compatible(const MObject& object) const { return object.hasFn(type()); }
    MObject obj_;
};
