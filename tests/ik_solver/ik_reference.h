// ik_reference.h: independent references for the IK tests: vector rotation
// by a quaternion's components (v' = q v q*), elementary rotation matrices
// and euler composition in the host's row-vector convention, written
// without the host stand-in's maths.
#pragma once

#include <array>
#include <cmath>

namespace ikref {

using V3 = std::array<double, 3>;
using M4 = std::array<std::array<double, 4>, 4>;

inline V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 mul(V3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(V3 a, V3 b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double len(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 unit(V3 a) { return mul(a, 1.0 / len(a)); }

// Right-handed rotation of v by the unit quaternion (x, y, z, w).
inline V3 rotate(V3 v, double x, double y, double z, double w)
{
    const V3 u = {x, y, z};
    const V3 t = mul(cross(u, v), 2.0);
    return add(add(v, mul(t, w)), cross(u, t));
}

// Rodrigues: v rotated by angle about the unit axis k.
inline V3 rotateAxis(V3 v, V3 k, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return add(add(mul(v, c), mul(cross(k, v), s)), mul(k, dot(k, v) * (1.0 - c)));
}

inline M4 identity()
{
    M4 m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
    return m;
}

inline M4 product(const M4& a, const M4& b)
{
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Row-vector elementary rotations: p * R turns p right-handedly about the axis.
inline M4 rotX(double a)
{
    M4 m = identity();
    m[1][1] = std::cos(a); m[1][2] = std::sin(a);
    m[2][1] = -std::sin(a); m[2][2] = std::cos(a);
    return m;
}
inline M4 rotY(double a)
{
    M4 m = identity();
    m[0][0] = std::cos(a); m[0][2] = -std::sin(a);
    m[2][0] = std::sin(a); m[2][2] = std::cos(a);
    return m;
}
inline M4 rotZ(double a)
{
    M4 m = identity();
    m[0][0] = std::cos(a); m[0][1] = std::sin(a);
    m[1][0] = -std::sin(a); m[1][1] = std::cos(a);
    return m;
}
inline M4 translation(V3 t)
{
    M4 m = identity();
    m[3][0] = t[0]; m[3][1] = t[1]; m[3][2] = t[2];
    return m;
}

// Euler rotation in order 0 xyz .. 5 zyx (xyz: X acts first).
inline M4 euler(double x, double y, double z, int order)
{
    const M4 X = rotX(x), Y = rotY(y), Z = rotZ(z);
    switch (order) {
    case 0: return product(product(X, Y), Z);
    case 1: return product(product(Y, Z), X);
    case 2: return product(product(Z, X), Y);
    case 3: return product(product(X, Z), Y);
    case 4: return product(product(Y, X), Z);
    default: return product(product(Z, Y), X);
    }
}

inline V3 apply(V3 p, const M4& m)
{
    V3 r;
    for (int j = 0; j < 3; ++j) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    return r;
}

}  // namespace ikref
