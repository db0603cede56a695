// MString: the host's text type.
#pragma once

#include <iosfwd>
#include <string>

// Wraps a std::string so that text can be built, joined and compared through one type. Null C
// strings are taken as empty text in construction, appending, comparison and set(). The +
// operators copy the left side and reuse the matching +=, so a change to how a type is appended
// belongs in +=.
class MString {
public:
    MString() = default;
    MString(const char* s) : s_(s ? s : "") {}
    // Copies exactly length bytes, zero bytes included, so s must have that many readable.
    MString(const char* s, int length) : s_(s ? std::string(s, static_cast<size_t>(length)) : "") {}
    MString(const std::string& s) : s_(s) {}

    // The pointer belongs to this string and holds only until the string is changed or destroyed.
    const char* asChar() const { return s_.c_str(); }
    // Counts bytes, so a character that takes two bytes in UTF-8 adds 2.
    unsigned int length() const { return static_cast<unsigned int>(s_.size()); }
    unsigned int numChars() const { return length(); }
    bool isEmpty() const { return s_.empty(); }
    void clear() { s_.clear(); }

    MString& operator+=(const MString& o) { s_ += o.s_; return *this; }
    MString& operator+=(const char* o) { s_ += (o ? o : ""); return *this; }
    // Appends decimal digits: "a" += 65 gives "a65". A char argument promotes to int and is also
    // written as its number.
    MString& operator+=(int v) { s_ += std::to_string(v); return *this; }
    MString& operator+=(unsigned int v) { s_ += std::to_string(v); return *this; }
    MString& operator+=(double v);
    MString operator+(const MString& o) const { MString r(*this); r += o; return r; }
    MString operator+(const char* o) const { MString r(*this); r += o; return r; }
    MString operator+(int v) const { MString r(*this); r += v; return r; }
    MString operator+(unsigned int v) const { MString r(*this); r += v; return r; }
    MString operator+(double v) const { MString r(*this); r += v; return r; }
    // Lets a C string stand on the left of +.
    friend MString operator+(const char* a, const MString& b) { return MString(a) + b; }

    bool operator==(const MString& o) const { return s_ == o.s_; }
    bool operator==(const char* o) const { return s_ == (o ? o : ""); }
    bool operator!=(const MString& o) const { return s_ != o.s_; }
    bool operator!=(const char* o) const { return !(*this == o); }
    // Plain character order, not numeric: "10" sorts before "9".
    bool operator<(const MString& o) const { return s_ < o.s_; }

    // Characters [start, end] inclusive, as the host counts them.
    MString substring(int start, int end) const;
    int index(char c) const;
    int rindex(char c) const;

    // Set from a number, as the host's set(double, precision).
    MString& set(double value, int precision = 6);
    MString& set(const char* s) { s_ = s ? s : ""; return *this; }

    int asInt() const;
    double asDouble() const;
    bool isInt() const;
    bool isDouble() const;

    const std::string& str() const { return s_; }

private:
    std::string s_;
};

std::ostream& operator<<(std::ostream& os, const MString& s);
