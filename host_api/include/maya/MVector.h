// MVector: a direction or offset of three doubles.
//
// Row-vector convention: v * M applies M's upper-left 3x3 (no translation);
// M * v takes v as a column. Cross product is ^, dot product is *.
// Angles are radians. Default tolerance MVector_kTol.
#pragma once

#include <maya/MStatus.h>

#include <iosfwd>

class MPoint;
class MMatrix;
class MQuaternion;
class MEulerRotation;

#define MVector_kTol 1.0e-10

class MVector {
public:
    enum Axis { kXaxis, kYaxis, kZaxis, kWaxis };

    MVector() = default;
    MVector(const MVector&) = default;
    // x, y and z of the point, w ignored.
    MVector(const MPoint& p);
    MVector(double xx, double yy, double zz = 0.0) : x(xx), y(yy), z(zz) {}
    MVector(const double d[3]) : x(d[0]), y(d[1]), z(d[2]) {}
    MVector(const float d[3]) : x(d[0]), y(d[1]), z(d[2]) {}
    MVector& operator=(const MVector&) = default;

    // Components 0 to 2; a larger index reads z.
    double operator()(unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator()(unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }

    MVector operator^(const MVector& r) const
    {
        return MVector(y * r.z - z * r.y, z * r.x - x * r.z, x * r.y - y * r.x);
    }
    double operator*(const MVector& r) const { return x * r.x + y * r.y + z * r.z; }
    MVector& operator+=(const MVector& r) { x += r.x; y += r.y; z += r.z; return *this; }
    MVector& operator-=(const MVector& r) { x -= r.x; y -= r.y; z -= r.z; return *this; }
    MVector operator+(const MVector& r) const { return MVector(x + r.x, y + r.y, z + r.z); }
    MVector operator-(const MVector& r) const { return MVector(x - r.x, y - r.y, z - r.z); }
    MVector operator-() const { return MVector(-x, -y, -z); }
    MVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    MVector& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
    MVector operator*(double s) const { return MVector(x * s, y * s, z * s); }
    MVector operator/(double s) const { return MVector(x / s, y / s, z / s); }
    friend MVector operator*(double s, const MVector& v) { return v * s; }
    friend MVector operator*(int s, const MVector& v) { return v * static_cast<double>(s); }

    // Row vector times the matrix's upper-left 3x3.
    MVector operator*(const MMatrix& m) const;
    MVector& operator*=(const MMatrix& m);
    // The matrix's upper-left 3x3 times the vector as a column.
    friend MVector operator*(const MMatrix& m, const MVector& v);

    // Exact comparison.
    bool operator==(const MVector& r) const { return x == r.x && y == r.y && z == r.z; }
    bool operator!=(const MVector& r) const { return !(*this == r); }

    // The vector turned by a rotation.
    MVector rotateBy(const MQuaternion& q) const;
    MVector rotateBy(const MEulerRotation& e) const;
    MVector rotateBy(double qx, double qy, double qz, double qw) const;
    MVector rotateBy(Axis axis, double angle) const;
    // The shortest rotation taking this vector onto target.
    MQuaternion rotateTo(const MVector& target) const;

    MStatus get(double dest[3]) const { dest[0] = x; dest[1] = y; dest[2] = z; return MS::kSuccess; }
    double length() const;
    // Unit vector in the same direction; a zero vector stays zero.
    MVector normal() const;
    MStatus normalize();
    // Angle to other in [0, pi]; 0 when either is zero.
    double angle(const MVector& other) const;
    // Every component within tolerance.
    bool isEquivalent(const MVector& other, double tolerance = MVector_kTol) const;
    // Same or opposite direction: |cos| of the angle at least 1 - tolerance.
    // False when either vector is zero.
    bool isParallel(const MVector& other, double tolerance = MVector_kTol) const;
    // Transforms a surface normal by m (the inverse transpose).
    MVector transformAsNormal(const MMatrix& m) const;

    static const MVector zero;
    static const MVector one;
    static const MVector xAxis;
    static const MVector yAxis;
    static const MVector zAxis;
    static const MVector xNegAxis;
    static const MVector yNegAxis;
    static const MVector zNegAxis;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

std::ostream& operator<<(std::ostream& os, const MVector& v);
