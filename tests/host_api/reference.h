// Hand-written references for the value-type tests: plain 4x4 arrays and
// the elementary row-vector rotations, independent of the stand-in's maths.
#pragma once

#include <maya/MMatrix.h>

#include <cmath>

namespace ref {

// Builds expected matrices by hand for the tests to compare with MMatrix results. Vectors are rows
// throughout, so mul(a, b) applies a first and a translation lies in row 3. Tests chain the
// builders with mul, pass the result to toHost when they need an MMatrix as input, and hold
// maxDiff against a tolerance. Angles are in radians.
constexpr double kPi = 3.141592653589793;

struct M4 {
    double m[4][4];
};

inline M4 identity()
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

inline M4 mul(const M4& a, const M4& b)
{
    // Must start at zero, as the loops add into it.
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Row-vector rotations: row i is the image of axis i.
inline M4 rotX(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
}
inline M4 rotY(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    // The minus sign sits in row 0, unlike in rotX and rotZ, because a positive turn about Y takes
    // Z to X: at 90 degrees row 2 is (1, 0, 0).
    return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
}
inline M4 rotZ(double a)
{
    const double c = std::cos(a), s = std::sin(a);
    return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}
inline M4 rotAxis(int axis, double a)
{
    // 0 is X and 1 is Y; every other value falls through to Z, so callers must pass 0 to 2.
    return axis == 0 ? rotX(a) : axis == 1 ? rotY(a) : rotZ(a);
}
inline M4 translate(double x, double y, double z)
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}
inline M4 scale(double x, double y, double z)
{
    return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}};
}
// x' = x + xy*y + xz*z, y' = y + yz*z.
inline M4 shear(double xy, double xz, double yz)
{
    return {{{1, 0, 0, 0}, {xy, 1, 0, 0}, {xz, yz, 1, 0}, {0, 0, 0, 1}}};
}

inline MMatrix toHost(const M4& a)
{
    return MMatrix(a.m);
}

inline double maxDiff(const MMatrix& a, const M4& b)
{
    // Keeps the largest absolute difference over the 16 elements, not a sum, so a bound on it
    // holds for each element.
    double d = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) d = std::fmax(d, std::fabs(a.matrix[i][j] - b.m[i][j]));
    return d;
}

inline double maxDiff(const MMatrix& a, const MMatrix& b)
{
    double d = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) d = std::fmax(d, std::fabs(a.matrix[i][j] - b.matrix[i][j]));
    return d;
}

}  // namespace ref
