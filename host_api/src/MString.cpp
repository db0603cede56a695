/*
 * Implements number formatting, parsing and searching for a string class that wraps std::string.
 */
#include <maya/MString.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

MString& MString::operator+=(double v)
{
    char buf[64];
    // Six significant digits at most: 1234567.0 is appended as 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%g", v);
    s_ += buf;
    return *this;
}

// Both ends are inclusive and clamped to the string: 1 to 3 of "hello" is "ell". An empty range
// gives an empty string.
MString MString::substring(int start, int end) const
{
    const int n = static_cast<int>(s_.size());
    if (start < 0) start = 0;
    if (end >= n) end = n - 1;
    if (start > end) return MString();
    return MString(s_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)));
}

int MString::index(char c) const
{
    const size_t p = s_.find(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int MString::rindex(char c) const
{
    const size_t p = s_.rfind(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

MString& MString::set(double value, int precision)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", precision, value);
    s_ = buf;
    return *this;
}

// Text that does not start with a number gives 0, so call isInt first to tell it from a real zero.
int MString::asInt() const { return std::atoi(s_.c_str()); }
double MString::asDouble() const { return std::atof(s_.c_str()); }

bool MString::isInt() const
{
    if (s_.empty()) return false;
    char* end = nullptr;
    std::strtol(s_.c_str(), &end, 10);
    // The whole string must be used up, so "12a" is refused.
    return *end == '\0';
}

bool MString::isDouble() const
{
    if (s_.empty()) return false;
    char* end = nullptr;
    std::strtod(s_.c_str(), &end);
    return *end == '\0';
}

std::ostream& operator<<(std::ostream& os, const MString& s) { return os << s.str(); }
