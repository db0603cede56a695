// MQuaternion: a rotation as a unit quaternion (x, y, z, w), w the scalar.
//
// Host order: in a product q1 * q2 the rotation q1 acts first, matching
// row-vector matrices (q1 * q2).asMatrix() == q1.asMatrix() * q2.asMatrix().
// Angles are radians; positive angles turn counter-clockwise looking down
// the axis (90 degrees about +Z takes +X onto +Y).
#pragma once

#include <maya/MStatus.h>
#include <maya/MVector.h>

#include <iosfwd>

class MMatrix;
class MEulerRotation;

#define MQuaternion_kTol 1.0e-10

class MQuaternion {
public:
    // The identity.
    MQuaternion() = default;
    MQuaternion(const MQuaternion&) = default;
    MQuaternion(double xx, double yy, double zz, double ww) : x(xx), y(yy), z(zz), w(ww) {}
    MQuaternion(const double q[4]) : x(q[0]), y(q[1]), z(q[2]), w(q[3]) {}
    // The shortest rotation taking direction a onto direction b, about a ^ b.
    // Opposite directions: a half turn about an axis perpendicular to a.
    // Either vector zero: the identity.
    MQuaternion(const MVector& a, const MVector& b);
    // As above, with the angle scaled by angleFactor.
    MQuaternion(const MVector& a, const MVector& b, double angleFactor);
    // Rotation by angle about axis (normalised); a zero axis gives the identity.
    MQuaternion(double angle, const MVector& axis);
    MQuaternion& operator=(const MQuaternion&) = default;
    // From the rotation in the matrix's upper-left 3x3 (rows normalised).
    MQuaternion& operator=(const MMatrix& m);
    MQuaternion& operator=(const MEulerRotation& e);

    // Components 0 to 3 (x, y, z, w); a larger index reads w.
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    MStatus get(double dest[4]) const;

    // Row-vector rotation matrix (no translation). Non-unit quaternions are
    // normalised first.
    MMatrix asMatrix() const;
    // Euler angles in order XYZ.
    MEulerRotation asEulerRotation() const;

    MQuaternion& setAxisAngle(const MVector& axis, double theta);
    // Axis (unit) and angle in [0, 2 pi]; the identity gives axis +X, angle 0.
    bool getAxisAngle(MVector& axis, double& theta) const;
    MQuaternion& setToXAxis(double theta);
    MQuaternion& setToYAxis(double theta);
    MQuaternion& setToZAxis(double theta);

    // Host product: this rotation first, then r.
    MQuaternion operator*(const MQuaternion& r) const;
    MQuaternion& operator*=(const MQuaternion& r);
    MQuaternion operator+(const MQuaternion& r) const { return MQuaternion(x + r.x, y + r.y, z + r.z, w + r.w); }
    MQuaternion operator-(const MQuaternion& r) const { return MQuaternion(x - r.x, y - r.y, z - r.z, w - r.w); }
    MQuaternion operator-() const { return MQuaternion(-x, -y, -z, -w); }
    friend MQuaternion operator*(double s, const MQuaternion& q) { return MQuaternion(s * q.x, s * q.y, s * q.z, s * q.w); }

    // Exact comparison.
    bool operator==(const MQuaternion& r) const { return x == r.x && y == r.y && z == r.z && w == r.w; }
    bool operator!=(const MQuaternion& r) const { return !(*this == r); }
    // Component-wise within tolerance (q and -q are not equivalent).
    bool isEquivalent(const MQuaternion& other, double tolerance = MQuaternion_kTol) const;

    MQuaternion& scaleIt(double s);
    MQuaternion normal() const;
    MQuaternion& normalizeIt();
    MQuaternion conjugate() const { return MQuaternion(-x, -y, -z, w); }
    MQuaternion& conjugateIt();
    // Conjugate over squared norm; a zero quaternion stays zero.
    MQuaternion inverse() const;
    MQuaternion& invertIt();
    MQuaternion& negateIt();
    MQuaternion log() const;
    MQuaternion exp() const;

    static const MQuaternion identity;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

// Spherical interpolation from p (t = 0) to q (t = 1) along the shorter arc;
// spin adds that many extra half turns.
MQuaternion slerp(const MQuaternion& p, const MQuaternion& q, double t, short spin = 0);

std::ostream& operator<<(std::ostream& os, const MQuaternion& q);
