// MVectorArray: a growable array of vectors (three doubles each, contiguous).
#pragma once

#include <maya/detail/ValueArray.h>
#include <maya/MVector.h>
#include <iosfwd>

class MVectorArray : public hostapi_detail::ValueArray<MVector> {
public:
    MVectorArray() = default;
    MVectorArray(const MVectorArray&) = default;
    MVectorArray& operator=(const MVectorArray&) = default;
    // A null src gives an empty array, because the base constructor then treats count as 0.
    MVectorArray(const MVector src[], unsigned int count) : ValueArray(src, count) {}
    MVectorArray(const double src[][3], unsigned int count);
    MVectorArray(const float src[][3], unsigned int count);
    MVectorArray(unsigned int initialSize, const MVector& initialValue = MVector()) : ValueArray(initialSize, initialValue) {}
    using ValueArray::set;
    // These overloads wrap the three numbers in an MVector and forward to the inherited set, which
    // the using-declaration keeps visible beside them. An index at or past length() returns
    // kFailure and leaves the array unchanged.
    MStatus set(const double element[3], unsigned int index) { return set(MVector(element), index); }
    MStatus set(const float element[3], unsigned int index) { return set(MVector(element), index); }
    // Copies length() vectors into dest.
    MStatus get(double dest[][3]) const;
    MStatus get(float dest[][3]) const;
};

std::ostream& operator<<(std::ostream& os, const MVectorArray& a);
