// MFloatArray: a growable array of floats.
#pragma once

#include <maya/detail/ValueArray.h>

#include <iosfwd>

// Stores single precision on the same ValueArray base as MDoubleArray, with overloads that accept
// or give doubles.
class MFloatArray : public hostapi_detail::ValueArray<float> {
public:
    MFloatArray() = default;
    MFloatArray(const MFloatArray&) = default;
    MFloatArray& operator=(const MFloatArray&) = default;
    MFloatArray(const float src[], unsigned int count) : ValueArray(src, count) {}
    MFloatArray(const double src[], unsigned int count);
    MFloatArray(unsigned int initialSize, float initialValue = 0.0f) : ValueArray(initialSize, initialValue) {}
    using ValueArray::set;
    // Narrows before storing, so a double such as 0.1 reads back as the nearest float, about
    // 0.100000001. The cast also selects the base's float overload; without it the call would come
    // back here.
    MStatus set(double element, unsigned int index) { return set(static_cast<float>(element), index); }
    // Copies length() elements into dest.
    MStatus get(float dest[]) const;
    MStatus get(double dest[]) const;
};

std::ostream& operator<<(std::ostream& os, const MFloatArray& a);
