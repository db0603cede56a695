// MObject: an opaque, reference-counted handle to a host object: an attribute,
// a data object, a node or geometry. Copies refer to the same object; two
// objects are equal when they refer to the same one.
#pragma once

#include <maya/MFn.h>

#include <memory>

namespace hostapi {
struct ObjectRecord;
}

class MObject {
public:
    MObject() = default;
    MObject(const MObject&) = default;
    MObject(MObject&&) noexcept = default;
    MObject& operator=(const MObject&) = default;
    MObject& operator=(MObject&&) noexcept = default;
    ~MObject() = default;

    bool isNull() const { return !rec_; }
    MFn::Type apiType() const;
    const char* apiTypeStr() const;
    // Whether a function set of the given type works on this object.
    bool hasFn(MFn::Type type) const;

    bool operator==(const MObject& o) const { return rec_ == o.rec_; }
    bool operator!=(const MObject& o) const { return rec_ != o.rec_; }

    static const MObject kNullObj;

#ifndef HOST_API_STRICT  // what the host does not declare
    // Stand-in internals: the record behind the handle.
    explicit MObject(std::shared_ptr<hostapi::ObjectRecord> record) : rec_(std::move(record)) {}
    const std::shared_ptr<hostapi::ObjectRecord>& record() const { return rec_; }
#endif

private:
    std::shared_ptr<hostapi::ObjectRecord> rec_;
};
