/*
 * Implements homogeneous points with x, y, z and a weight w. Differences and vector offsets first
 * bring copies of their operands to w = 1, while matrix products use all four components and do
 * not divide afterwards. Distance and equivalence are built on the point difference, so they
 * compare places and not raw components.
 */
#include <maya/MPoint.h>

#include <maya/MMatrix.h>

#include <cmath>
#include <ostream>

// An extra member or padding would stop the build here.
static_assert(sizeof(MPoint) == 4 * sizeof(double), "points must pack as four doubles");

const MPoint MPoint::origin(0.0, 0.0, 0.0, 1.0);

namespace {

MPoint cartesian(const MPoint& p)
{
    MPoint c(p);
    c.cartesianize();
    return c;
}

}  // namespace

MStatus MPoint::get(double dest[4]) const
{
    dest[0] = x;
    dest[1] = y;
    dest[2] = z;
    dest[3] = w;
    return MS::kSuccess;
}

MStatus MPoint::get(float dest[4]) const
{
    dest[0] = static_cast<float>(x);
    dest[1] = static_cast<float>(y);
    dest[2] = static_cast<float>(z);
    dest[3] = static_cast<float>(w);
    return MS::kSuccess;
}

// Turns (2, 4, 6, 2) into (1, 2, 3, 1). With w = 0 there is nothing to divide by, so the point is
// left as it is.
MPoint& MPoint::cartesianize()
{
    if (w != 0.0 && w != 1.0) {
        x /= w;
        y /= w;
        z /= w;
        w = 1.0;
    }
    return *this;
}

// Divides but keeps w: (2, 4, 6, 2) becomes (1, 2, 3, 2). A second call would divide again.
MPoint& MPoint::rationalize()
{
    if (w != 0.0 && w != 1.0) {
        x /= w;
        y /= w;
        z /= w;
    }
    return *this;
}

// Undoes rationalize, taking (1, 2, 3, 2) back to (2, 4, 6, 2).
MPoint& MPoint::homogenize()
{
    x *= w;
    y *= w;
    z *= w;
    return *this;
}

MVector MPoint::operator-(const MPoint& o) const
{
    if (w == 1.0 && o.w == 1.0) return MVector(x - o.x, y - o.y, z - o.z);
    const MPoint a = cartesian(*this);
    const MPoint b = cartesian(o);
    return MVector(a.x - b.x, a.y - b.y, a.z - b.z);
}

MPoint MPoint::operator+(const MVector& v) const
{
    const MPoint a = cartesian(*this);
    return MPoint(a.x + v.x, a.y + v.y, a.z + v.z, a.w);
}

MPoint MPoint::operator-(const MVector& v) const
{
    const MPoint a = cartesian(*this);
    return MPoint(a.x - v.x, a.y - v.y, a.z - v.z, a.w);
}

MPoint& MPoint::operator+=(const MVector& v)
{
    *this = *this + v;
    return *this;
}

MPoint& MPoint::operator-=(const MVector& v)
{
    *this = *this - v;
    return *this;
}

// Treats the point as a row, so row 3 of the matrix holds the translation, scaled by w.
MPoint MPoint::operator*(const MMatrix& m) const
{
    const auto& a = m.matrix;
    return MPoint(x * a[0][0] + y * a[1][0] + z * a[2][0] + w * a[3][0],
                  x * a[0][1] + y * a[1][1] + z * a[2][1] + w * a[3][1],
                  x * a[0][2] + y * a[1][2] + z * a[2][2] + w * a[3][2],
                  x * a[0][3] + y * a[1][3] + z * a[2][3] + w * a[3][3]);
}

MPoint& MPoint::operator*=(const MMatrix& m)
{
    *this = *this * m;
    return *this;
}

// Treats the point as a column, which equals multiplying the row by the transposed matrix.
MPoint operator*(const MMatrix& m, const MPoint& p)
{
    const auto& a = m.matrix;
    return MPoint(a[0][0] * p.x + a[0][1] * p.y + a[0][2] * p.z + a[0][3] * p.w,
                  a[1][0] * p.x + a[1][1] * p.y + a[1][2] * p.z + a[1][3] * p.w,
                  a[2][0] * p.x + a[2][1] * p.y + a[2][2] * p.z + a[2][3] * p.w,
                  a[3][0] * p.x + a[3][1] * p.y + a[3][2] * p.z + a[3][3] * p.w);
}

double MPoint::distanceTo(const MPoint& other) const
{
    return (*this - other).length();
}

bool MPoint::isEquivalent(const MPoint& other, double tolerance) const
{
    return (*this - other).isEquivalent(MVector::zero, tolerance);
}

std::ostream& operator<<(std::ostream& os, const MPoint& p)
{
    return os << '[' << p.x << ", " << p.y << ", " << p.z << ", " << p.w << ']';
}
