// The storage shared by the stand-in's value arrays (MDoubleArray,
// MPointArray, ...): a contiguous vector of elements. Growing operations
// report kInsufficientMemory instead of throwing; an index out of range is
// kFailure for set/remove/insert and a programming error for operator[].
#pragma once

#include <maya/MStatus.h>

#include <cassert>
#include <new>
#include <vector>

namespace hostapi_detail {

template <class T>
class ValueArray {
public:
    ValueArray() = default;
    ValueArray(const ValueArray&) = default;
    ValueArray& operator=(const ValueArray&) = default;
    ValueArray(const T src[], unsigned int count) : v_(src, src + (src ? count : 0)) {}
    ValueArray(unsigned int initialSize, const T& initialValue) : v_(initialSize, initialValue) {}

    unsigned int length() const { return static_cast<unsigned int>(v_.size()); }

    // New elements are value-initialised (zero, origin, identity).
    MStatus setLength(unsigned int length)
    {
        try {
            v_.resize(length);
        } catch (const std::bad_alloc&) {
            return MS::kInsufficientMemory;
        }
        return MS::kSuccess;
    }

    const T& operator[](unsigned int index) const
    {
        assert(index < v_.size());
        return v_[index];
    }
    T& operator[](unsigned int index)
    {
        assert(index < v_.size());
        return v_[index];
    }

    MStatus set(const T& element, unsigned int index)
    {
        if (index >= v_.size()) return MS::kFailure;
        v_[index] = element;
        return MS::kSuccess;
    }

    MStatus remove(unsigned int index)
    {
        if (index >= v_.size()) return MS::kFailure;
        v_.erase(v_.begin() + index);
        return MS::kSuccess;
    }

    // Inserts before index; index == length() appends.
    MStatus insert(const T& element, unsigned int index)
    {
        if (index > v_.size()) return MS::kFailure;
        try {
            v_.insert(v_.begin() + index, element);
        } catch (const std::bad_alloc&) {
            return MS::kInsufficientMemory;
        }
        return MS::kSuccess;
    }

    MStatus append(const T& element)
    {
        try {
            v_.push_back(element);
        } catch (const std::bad_alloc&) {
            return MS::kInsufficientMemory;
        }
        return MS::kSuccess;
    }

    MStatus copy(const ValueArray& source)
    {
        if (&source == this) return MS::kSuccess;
        try {
            v_ = source.v_;
        } catch (const std::bad_alloc&) {
            return MS::kInsufficientMemory;
        }
        return MS::kSuccess;
    }

    MStatus clear()
    {
        v_.clear();
        return MS::kSuccess;
    }

    // Growth is the vector's own; the increment is only recorded.
    MStatus setSizeIncrement(unsigned int increment)
    {
        sizeIncrement_ = increment;
        return MS::kSuccess;
    }
    unsigned int sizeIncrement() const { return sizeIncrement_; }

protected:
    std::vector<T> v_;
    unsigned int sizeIncrement_ = 0;
};

}  // namespace hostapi_detail
