// MDoubleArray: a growable array of doubles.
#pragma once

#include <maya/detail/ValueArray.h>

#include <iosfwd>

// Adds to the shared ValueArray storage the overloads that take or give floats, so callers holding
// either precision need no conversion loop.
class MDoubleArray : public hostapi_detail::ValueArray<double> {
public:
    MDoubleArray() = default;
    MDoubleArray(const MDoubleArray&) = default;
    MDoubleArray& operator=(const MDoubleArray&) = default;
    MDoubleArray(const double src[], unsigned int count) : ValueArray(src, count) {}
    MDoubleArray(const float src[], unsigned int count);
    // The size comes first here, but second in the pointer constructors: (3, 1.5) makes three
    // elements of 1.5.
    MDoubleArray(unsigned int initialSize, double initialValue = 0.0) : ValueArray(initialSize, initialValue) {}
    using ValueArray::set;
    MStatus set(float element, unsigned int index) { return set(static_cast<double>(element), index); }
    // Copies length() elements into dest.
    MStatus get(double dest[]) const;
    // Narrows each element to float, so precision can be lost; dest needs room for length()
    // floats.
    MStatus get(float dest[]) const;
};

std::ostream& operator<<(std::ostream& os, const MDoubleArray& a);
