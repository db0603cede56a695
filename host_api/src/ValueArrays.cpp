/*
 * Copies value arrays to and from plain C arrays and prints them. A constructor given a null
 * source leaves the array empty whatever the count, and get refuses a null destination. Because
 * get takes no size, the caller must supply room for as many elements as the array holds.
 * Conversions between float and double happen element by element.
 */
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MIntArray.h>
#include <maya/MMatrixArray.h>
#include <maya/MPointArray.h>
#include <maya/MVectorArray.h>

#include <ostream>

// All value arrays live here: they differ only in element conversions.

namespace {

// Works with any type that has length() and an indexed element that can be streamed. Three
// elements print as [1, 2, 3] and an empty array as [].
template <class A>
std::ostream& printArray(std::ostream& os, const A& a)
{
    os << '[';
    for (unsigned int i = 0; i < a.length(); ++i) os << (i ? ", " : "") << a[i];
    return os << ']';
}

}  // namespace

// Each float is widened to double as the range is copied, which loses nothing.
MDoubleArray::MDoubleArray(const float src[], unsigned int count)
{
    if (src) v_.assign(src, src + count);
}

MStatus MDoubleArray::get(double dest[]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) dest[i] = v_[i];
    return MS::kSuccess;
}

// Narrowing rounds to the nearest float, so a value such as 0.1 does not survive a round trip
// through float exactly.
MStatus MDoubleArray::get(float dest[]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) dest[i] = static_cast<float>(v_[i]);
    return MS::kSuccess;
}

std::ostream& operator<<(std::ostream& os, const MDoubleArray& a) { return printArray(os, a); }

// Reserves the full count first so that the loop does not reallocate.
MFloatArray::MFloatArray(const double src[], unsigned int count)
{
    if (!src) return;
    v_.reserve(count);
    for (unsigned int i = 0; i < count; ++i) v_.push_back(static_cast<float>(src[i]));
}

MStatus MFloatArray::get(float dest[]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) dest[i] = v_[i];
    return MS::kSuccess;
}

// Writes doubles from floats, so the values are exact but carry no more than float precision.
MStatus MFloatArray::get(double dest[]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) dest[i] = v_[i];
    return MS::kSuccess;
}

std::ostream& operator<<(std::ostream& os, const MFloatArray& a) { return printArray(os, a); }

MStatus MIntArray::get(int dest[]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) dest[i] = v_[i];
    return MS::kSuccess;
}

std::ostream& operator<<(std::ostream& os, const MIntArray& a) { return printArray(os, a); }

// Each src[i] is a row of four doubles, passed to the element's constructor that takes an array.
MPointArray::MPointArray(const double src[][4], unsigned int count)
{
    if (!src) return;
    v_.reserve(count);
    for (unsigned int i = 0; i < count; ++i) v_.emplace_back(src[i]);
}

MPointArray::MPointArray(const float src[][4], unsigned int count)
{
    if (!src) return;
    v_.reserve(count);
    for (unsigned int i = 0; i < count; ++i) v_.emplace_back(src[i]);
}

// Each point writes its own row of four numbers, so dest needs length() rows.
MStatus MPointArray::get(double dest[][4]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) v_[i].get(dest[i]);
    return MS::kSuccess;
}

MStatus MPointArray::get(float dest[][4]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) v_[i].get(dest[i]);
    return MS::kSuccess;
}

std::ostream& operator<<(std::ostream& os, const MPointArray& a) { return printArray(os, a); }

MVectorArray::MVectorArray(const double src[][3], unsigned int count)
{
    if (!src) return;
    v_.reserve(count);
    for (unsigned int i = 0; i < count; ++i) v_.emplace_back(src[i]);
}

MVectorArray::MVectorArray(const float src[][3], unsigned int count)
{
    if (!src) return;
    v_.reserve(count);
    for (unsigned int i = 0; i < count; ++i) v_.emplace_back(src[i]);
}

MStatus MVectorArray::get(double dest[][3]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) v_[i].get(dest[i]);
    return MS::kSuccess;
}

// Narrows the three components here one by one, while the double version above leaves the copying
// to the element.
MStatus MVectorArray::get(float dest[][3]) const
{
    if (!dest) return MS::kInvalidParameter;
    for (size_t i = 0; i < v_.size(); ++i) {
        dest[i][0] = static_cast<float>(v_[i].x);
        dest[i][1] = static_cast<float>(v_[i].y);
        dest[i][2] = static_cast<float>(v_[i].z);
    }
    return MS::kSuccess;
}

std::ostream& operator<<(std::ostream& os, const MVectorArray& a) { return printArray(os, a); }

// Each src[i] is a whole 4x4 block and makes one matrix.
MMatrixArray::MMatrixArray(const double src[][4][4], unsigned int count)
{
    if (!src) return;
    v_.reserve(count);
    for (unsigned int i = 0; i < count; ++i) v_.emplace_back(src[i]);
}

// Elements are printed by the matrix type's own stream operator, with the brackets and commas
// added around them.
std::ostream& operator<<(std::ostream& os, const MMatrixArray& a) { return printArray(os, a); }
