// MPlugArray: a list of plugs.
#pragma once

#include <maya/MPlug.h>

#include <vector>

// Keeps plugs in a std::vector behind unsigned indices and MStatus results. The subscripts do no
// range check, so an index must be below length().
class MPlugArray {
public:
    MPlugArray() = default;
    MPlugArray(unsigned int initialSize, const MPlug& initialValue = MPlug()) : v_(initialSize, initialValue) {}

    unsigned int length() const { return static_cast<unsigned int>(v_.size()); }
    MPlug operator[](unsigned int index) const { return v_[index]; }
    MPlug& operator[](unsigned int index) { return v_[index]; }
    MStatus append(const MPlug& plug) { v_.push_back(plug); return MStatus::kSuccess; }
    MStatus insert(const MPlug& plug, unsigned int index);
    MStatus remove(unsigned int index);
    // Growing fills the new slots with default-constructed plugs; shrinking drops plugs from the
    // end.
    MStatus setLength(unsigned int length) { v_.resize(length); return MStatus::kSuccess; }
    MStatus clear() { v_.clear(); return MStatus::kSuccess; }

private:
    std::vector<MPlug> v_;
};
