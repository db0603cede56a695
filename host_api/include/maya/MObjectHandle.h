// MObjectHandle: a handle that can tell whether the object it was made from
// still exists (a node not yet deleted) and gives a hash code for maps.
#pragma once

#include <maya/MObject.h>

class MObjectHandle {
public:
    MObjectHandle() = default;
    MObjectHandle(const MObject& object) : obj_(object) {}
    MObjectHandle& operator=(const MObject& object) { obj_ = object; return *this; }

    MObject object() const { return obj_; }
    const MObject& objectRef() const { return obj_; }
    // The object exists and, for a node, has not been deleted.
    bool isValid() const;
    // The object's record still exists (a deleted node's record may).
    bool isAlive() const { return !obj_.isNull(); }
    unsigned int hashCode() const;

    bool operator==(const MObject& o) const { return obj_ == o; }
    bool operator!=(const MObject& o) const { return obj_ != o; }
    bool operator==(const MObjectHandle& o) const { return obj_ == o.obj_; }
    bool operator!=(const MObjectHandle& o) const { return obj_ != o.obj_; }

private:
    MObject obj_;
};
