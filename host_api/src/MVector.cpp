/*
 * Implements three-component vector arithmetic: products with matrices, rotation, length, angle
 * and comparison. A vector on the left of a matrix is a row and uses just the 3x3 block, so
 * translation does not affect it. The rotateBy overloads turn their argument into a matrix, some
 * by way of a quaternion, and end in that product. Normalising leaves a zero vector as it is, and
 * callers can test for that.
 */
#include <maya/MVector.h>

#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>

#include <cmath>
#include <ostream>

const MVector MVector::zero(0.0, 0.0, 0.0);
const MVector MVector::one(1.0, 1.0, 1.0);
const MVector MVector::xAxis(1.0, 0.0, 0.0);
const MVector MVector::yAxis(0.0, 1.0, 0.0);
const MVector MVector::zAxis(0.0, 0.0, 1.0);
const MVector MVector::xNegAxis(-1.0, 0.0, 0.0);
const MVector MVector::yNegAxis(0.0, -1.0, 0.0);
const MVector MVector::zNegAxis(0.0, 0.0, -1.0);

// Copies the three coordinates as they are, with no division by the w of the point.
MVector::MVector(const MPoint& p) : x(p.x), y(p.y), z(p.z) {}

MVector MVector::operator*(const MMatrix& m) const
{
    const auto& a = m.matrix;
    return MVector(x * a[0][0] + y * a[1][0] + z * a[2][0],
                   x * a[0][1] + y * a[1][1] + z * a[2][1],
                   x * a[0][2] + y * a[1][2] + z * a[2][2]);
}

MVector& MVector::operator*=(const MMatrix& m)
{
    *this = *this * m;
    return *this;
}

// The column product, which equals the row product with the transposed matrix. transformAsNormal
// depends on this difference.
MVector operator*(const MMatrix& m, const MVector& v)
{
    const auto& a = m.matrix;
    return MVector(a[0][0] * v.x + a[0][1] * v.y + a[0][2] * v.z,
                   a[1][0] * v.x + a[1][1] * v.y + a[1][2] * v.z,
                   a[2][0] * v.x + a[2][1] * v.y + a[2][2] * v.z);
}

MVector MVector::rotateBy(const MQuaternion& q) const
{
    return *this * q.asMatrix();
}

MVector MVector::rotateBy(const MEulerRotation& e) const
{
    return *this * e.asMatrix();
}

MVector MVector::rotateBy(double qx, double qy, double qz, double qw) const
{
    return rotateBy(MQuaternion(qx, qy, qz, qw));
}

// An axis outside the three cases returns the vector unrotated.
MVector MVector::rotateBy(Axis axis, double angle) const
{
    switch (axis) {
    case kXaxis: return rotateBy(MQuaternion(angle, xAxis));
    case kYaxis: return rotateBy(MQuaternion(angle, yAxis));
    case kZaxis: return rotateBy(MQuaternion(angle, zAxis));
    default: return *this;
    }
}

MQuaternion MVector::rotateTo(const MVector& target) const
{
    return MQuaternion(*this, target);
}

double MVector::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

MVector MVector::normal() const
{
    MVector v(*this);
    v.normalize();
    return v;
}

// Reports success for a zero vector too, so the status does not show whether the result has unit
// length.
MStatus MVector::normalize()
{
    const double len = length();
    if (len > 0.0) {
        x /= len;
        y /= len;
        z /= len;
    }
    return MS::kSuccess;
}

// Gives 0 when either vector is zero. For (1, 0, 0) and (-1, 0, 0) the cross length is 0 and the
// dot product -1, which gives pi.
double MVector::angle(const MVector& other) const
{
    // atan2 of |a x b| and a . b keeps precision near 0 and pi.
    const double c = (*this ^ other).length();
    const double d = *this * other;
    if (c == 0.0 && d == 0.0) return 0.0;
    return std::atan2(c, d);
}

// The tolerance applies to each component separately, not to the distance between the vectors.
bool MVector::isEquivalent(const MVector& o, double tolerance) const
{
    return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
           std::fabs(z - o.z) <= tolerance;
}

// Opposite directions count as parallel, and a zero vector is parallel to nothing. The tolerance
// is on the cosine: 0.01 accepts angles up to about 8 degrees.
bool MVector::isParallel(const MVector& other, double tolerance) const
{
    const double la = length();
    const double lb = other.length();
    if (la == 0.0 || lb == 0.0) return false;
    const double c = (*this * other) / (la * lb);
    return std::fabs(c) >= 1.0 - tolerance;
}

// For a scale of (2, 1, 1), the normal (1, 1, 0) becomes (0.5, 1, 0) before it is brought to unit
// length.
MVector MVector::transformAsNormal(const MMatrix& m) const
{
    // A normal maps by the inverse transpose; as a row vector that is
    // the inverse taken as a column product.
    return (m.inverse() * *this).normal();
}

std::ostream& operator<<(std::ostream& os, const MVector& v)
{
    return os << '[' << v.x << ", " << v.y << ", " << v.z << ']';
}
