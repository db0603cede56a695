// MIntArray: a growable array of ints.
#pragma once

#include <maya/detail/ValueArray.h>

#include <iosfwd>

// Adds int constructors, a copy out to a raw buffer and stream output to the shared ValueArray
// template.
class MIntArray : public hostapi_detail::ValueArray<int> {
public:
    MIntArray() = default;
    MIntArray(const MIntArray&) = default;
    MIntArray& operator=(const MIntArray&) = default;
    MIntArray(const int src[], unsigned int count) : ValueArray(src, count) {}
    // Not explicit, so a bare count converts to an array: 3 gives three zeros.
    MIntArray(unsigned int initialSize, int initialValue = 0) : ValueArray(initialSize, initialValue) {}
    using ValueArray::set;
    // Copies length() elements into dest.
    MStatus get(int dest[]) const;
};

std::ostream& operator<<(std::ostream& os, const MIntArray& a);
