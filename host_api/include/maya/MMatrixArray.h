// MMatrixArray: a growable array of 4x4 matrices.
#pragma once

#include <maya/detail/ValueArray.h>
#include <maya/MMatrix.h>
#include <iosfwd>

// Stores matrices in the shared ValueArray template and adds ways in from raw 4x4 double blocks.
class MMatrixArray : public hostapi_detail::ValueArray<MMatrix> {
public:
    MMatrixArray() = default;
    MMatrixArray(const MMatrixArray&) = default;
    MMatrixArray& operator=(const MMatrixArray&) = default;
    MMatrixArray(const MMatrix src[], unsigned int count) : ValueArray(src, count) {}
    MMatrixArray(const double src[][4][4], unsigned int count);
    MMatrixArray(unsigned int initialSize, const MMatrix& initialValue = MMatrix()) : ValueArray(initialSize, initialValue) {}
    using ValueArray::set;
    // Builds a temporary MMatrix and hands it to the inherited set. The using line above is
    // needed, since this overload would otherwise hide that one.
    MStatus set(const double element[4][4], unsigned int index) { return set(MMatrix(element), index); }
};

std::ostream& operator<<(std::ostream& os, const MMatrixArray& a);
