// Reads typed values from a fuzzer's bytes; past the end every read gives 0.
// Doubles favour the values that break geometry: 0, +-1, NaN, +-inf, huge,
// tiny, and small integers, besides raw bit patterns.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fuzzinput {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool flag() { return byte() & 1; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }

    double rawDouble()
    {
        uint8_t b[8];
        for (uint8_t& x : b) x = byte();
        double d;
        std::memcpy(&d, b, sizeof d);
        return d;
    }

    double value()
    {
        const uint8_t k = byte();
        switch (k % 16) {
        case 0: return 0.0;
        case 1: return 1.0;
        case 2: return -1.0;
        case 3: return std::numeric_limits<double>::quiet_NaN();
        case 4: return std::numeric_limits<double>::infinity();
        case 5: return -std::numeric_limits<double>::infinity();
        case 6: return 1e300;
        case 7: return -1e300;
        case 8: return 1e-300;
        case 9: return rawDouble();
        default: return static_cast<double>(static_cast<int8_t>(byte())) / ((k >> 4) + 1);
        }
    }

    // Mostly small finite values; special values now and then.
    double mild()
    {
        const uint8_t k = byte();
        if (k < 224) return static_cast<double>(static_cast<int8_t>(byte())) / ((k % 8) + 1);
        return value();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline bool isNumber(double v) { return std::isfinite(v); }

}  // namespace fuzzinput
