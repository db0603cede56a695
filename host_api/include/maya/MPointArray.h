// MPointArray: a growable array of points, stored contiguously as four doubles
// (x, y, z, w) per point, so &array[0].x addresses length() * 4 doubles.
#pragma once

#include <maya/detail/ValueArray.h>
#include <maya/MPoint.h>
#include <iosfwd>

// Adds point-specific ways in and out to the generic value array it derives from. The set and
// append overloads here build an MPoint from loose numbers, a raw tuple or a vector, then pass it
// to the base overload that the using declarations keep visible. Without those declarations the
// overloads here would hide the base ones.
class MPointArray : public hostapi_detail::ValueArray<MPoint> {
public:
    MPointArray() = default;
    MPointArray(const MPointArray&) = default;
    MPointArray& operator=(const MPointArray&) = default;
    MPointArray(const MPoint src[], unsigned int count) : ValueArray(src, count) {}
    MPointArray(const double src[][4], unsigned int count);
    MPointArray(const float src[][4], unsigned int count);
    MPointArray(unsigned int initialSize, const MPoint& initialValue = MPoint()) : ValueArray(initialSize, initialValue) {}
    using ValueArray::set;
    // The index comes first here but last in the other overloads: set(2, 5.0, 6.0, 7.0) aims (5,
    // 6, 7, 1) at element 2.
    MStatus set(unsigned int index, double x, double y, double z, double w = 1.0) { return set(MPoint(x, y, z, w), index); }
    MStatus set(const double element[4], unsigned int index) { return set(MPoint(element), index); }
    MStatus set(const float element[4], unsigned int index) { return set(MPoint(element), index); }
    MStatus set(const MVector& v, unsigned int index) { return set(MPoint(v), index); }
    using ValueArray::append;
    MStatus append(double x, double y, double z = 0.0, double w = 1.0) { return append(MPoint(x, y, z, w)); }
    // A vector has no w, so the appended point gets w = 1.
    MStatus append(const MVector& v) { return append(MPoint(v)); }
    // Copies length() points into dest.
    MStatus get(double dest[][4]) const;
    MStatus get(float dest[][4]) const;
};

std::ostream& operator<<(std::ostream& os, const MPointArray& a);
