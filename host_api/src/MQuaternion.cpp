/*
 * Implements rotations as quaternions, with conversions to and from axis and angle, matrices and
 * Euler angles. The conventions match row vectors: in a product the left rotation acts first, as
 * it does with matrices. Axis and angle input goes through setAxisAngle, and Euler output goes
 * through asMatrix. Components are not forced to unit length, so the methods that need it
 * normalise or divide by the squared length themselves.
 */
#include <maya/MQuaternion.h>

#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>

#include <cmath>
#include <ostream>

const MQuaternion MQuaternion::identity;

namespace {

constexpr double kPi = 3.141592653589793;

// Below this |a x b| (unit vectors) the from-to axis is taken as undefined.
constexpr double kParallelSine = 1.0e-12;

// A unit vector perpendicular to the unit vector u.
MVector perpendicular(const MVector& u)
{
    const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    // Crossing with the axis where u is smallest keeps the product well away from zero. For u =
    // (1, 0, 0) the y axis is picked, giving (0, 0, 1).
    const MVector& other = (ax <= ay && ax <= az) ? MVector::xAxis
                         : (ay <= az)             ? MVector::yAxis
                                                  : MVector::zAxis;
    return (u ^ other).normal();
}

MQuaternion fromTo(const MVector& a, const MVector& b, double factor)
{
    const double la = a.length();
    const double lb = b.length();
    if (la == 0.0 || lb == 0.0) return MQuaternion();
    const MVector ua = a / la;
    const MVector ub = b / lb;
    MVector axis = ua ^ ub;
    const double s = axis.length();
    const double c = ua * ub;
    // Equal directions need no turn. Opposite ones need a half turn, for which any perpendicular
    // axis will do, as the cross product gives no usable one.
    if (s <= kParallelSine) {
        if (c > 0.0) return MQuaternion();
        axis = perpendicular(ua);
    }
    // atan2 stays accurate near 0 and pi, where acos of the dot product would not. The axis need
    // not be unit length because setAxisAngle divides by its length.
    return MQuaternion(std::atan2(s, c) * factor, axis);
}

}  // namespace

MQuaternion::MQuaternion(const MVector& a, const MVector& b)
{
    *this = fromTo(a, b, 1.0);
}

MQuaternion::MQuaternion(const MVector& a, const MVector& b, double angleFactor)
{
    *this = fromTo(a, b, angleFactor);
}

MQuaternion::MQuaternion(double angle, const MVector& axis)
{
    setAxisAngle(axis, angle);
}

MQuaternion& MQuaternion::operator=(const MMatrix& m)
{
    // r: the rotation rows, each normalised to drop scale.
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        const double n = std::sqrt(m.matrix[i][0] * m.matrix[i][0] + m.matrix[i][1] * m.matrix[i][1] +
                                   m.matrix[i][2] * m.matrix[i][2]);
        // A zero row is replaced by the identity row, which avoids dividing by zero.
        for (int j = 0; j < 3; ++j) r[i][j] = n > 0.0 ? m.matrix[i][j] / n : (i == j ? 1.0 : 0.0);
    }
    // r is the transpose of the column-vector rotation; pick the largest
    // of w, x, y, z to divide by.
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // For a rotation, trace + 1 is 4w², so s is 4w. A quarter turn about z has trace 1, s = 2.828,
    // and w = z = 0.7071.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        w = 0.25 * s;
        x = (r[1][2] - r[2][1]) / s;
        y = (r[2][0] - r[0][2]) / s;
        z = (r[0][1] - r[1][0]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        // Here s is 4x. A half turn about x has the diagonal (1, -1, -1), so s = 4, x = 1 and w =
        // 0; the trace branch would have divided by zero.
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
        w = (r[1][2] - r[2][1]) / s;
        x = 0.25 * s;
        y = (r[1][0] + r[0][1]) / s;
        z = (r[2][0] + r[0][2]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
        w = (r[2][0] - r[0][2]) / s;
        x = (r[1][0] + r[0][1]) / s;
        y = 0.25 * s;
        z = (r[2][1] + r[1][2]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
        w = (r[0][1] - r[1][0]) / s;
        x = (r[2][0] + r[0][2]) / s;
        y = (r[2][1] + r[1][2]) / s;
        z = 0.25 * s;
    }
    return *this;
}

MQuaternion& MQuaternion::operator=(const MEulerRotation& e)
{
    *this = e.asQuaternion();
    return *this;
}

MStatus MQuaternion::get(double dest[4]) const
{
    dest[0] = x;
    dest[1] = y;
    dest[2] = z;
    dest[3] = w;
    return MS::kSuccess;
}

// Dividing by the squared length makes a scaled quaternion give the same pure rotation. Row 3 and
// column 3 keep their identity values. For a quarter turn about z, a[0][1] is 1 and a[1][0] is -1.
MMatrix MQuaternion::asMatrix() const
{
    MMatrix m;
    const double n2 = x * x + y * y + z * z + w * w;
    if (n2 == 0.0) return m;
    const double s = 2.0 / n2;
    auto& a = m.matrix;
    a[0][0] = 1.0 - s * (y * y + z * z);
    a[0][1] = s * (x * y + w * z);
    a[0][2] = s * (x * z - w * y);
    a[1][0] = s * (x * y - w * z);
    a[1][1] = 1.0 - s * (x * x + z * z);
    a[1][2] = s * (y * z + w * x);
    a[2][0] = s * (x * z + w * y);
    a[2][1] = s * (y * z - w * x);
    a[2][2] = 1.0 - s * (x * x + y * y);
    return m;
}

MEulerRotation MQuaternion::asEulerRotation() const
{
    return MEulerRotation::decompose(asMatrix(), MEulerRotation::kXYZ);
}

// The axis may have any length; a zero axis resets to the identity. Sine and cosine take half the
// angle.
MQuaternion& MQuaternion::setAxisAngle(const MVector& axis, double theta)
{
    const double n = axis.length();
    if (n == 0.0) {
        *this = MQuaternion();
        return *this;
    }
    const double s = std::sin(0.5 * theta) / n;
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(0.5 * theta);
    return *this;
}

bool MQuaternion::getAxisAngle(MVector& axis, double& theta) const
{
    const MQuaternion q = normal();
    const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // s is not negative, so the angle lies between 0 and 2 pi.
    theta = 2.0 * std::atan2(s, q.w);
    // No axis can be recovered here, so x stands in. The angle is reset because w = -1 would
    // otherwise report 2 pi.
    if (s == 0.0) {
        axis = MVector::xAxis;
        theta = 0.0;
    } else {
        axis = MVector(q.x / s, q.y / s, q.z / s);
    }
    return true;
}

MQuaternion& MQuaternion::setToXAxis(double theta) { return setAxisAngle(MVector::xAxis, theta); }
MQuaternion& MQuaternion::setToYAxis(double theta) { return setAxisAngle(MVector::yAxis, theta); }
MQuaternion& MQuaternion::setToZAxis(double theta) { return setAxisAngle(MVector::zAxis, theta); }

MQuaternion MQuaternion::operator*(const MQuaternion& r) const
{
    // The Hamilton product r (x) this: this rotation acts first.
    return MQuaternion(r.w * x + w * r.x + (r.y * z - r.z * y),
                       r.w * y + w * r.y + (r.z * x - r.x * z),
                       r.w * z + w * r.z + (r.x * y - r.y * x),
                       r.w * w - (r.x * x + r.y * y + r.z * z));
}

MQuaternion& MQuaternion::operator*=(const MQuaternion& r)
{
    *this = *this * r;
    return *this;
}

// Compares component by component, so q and -q differ although they stand for the same rotation.
bool MQuaternion::isEquivalent(const MQuaternion& o, double tolerance) const
{
    return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
           std::fabs(z - o.z) <= tolerance && std::fabs(w - o.w) <= tolerance;
}

MQuaternion& MQuaternion::scaleIt(double s)
{
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
}

MQuaternion MQuaternion::normal() const
{
    MQuaternion q(*this);
    return q.normalizeIt();
}

MQuaternion& MQuaternion::normalizeIt()
{
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion stays zero.
    if (n > 0.0) scaleIt(1.0 / n);
    return *this;
}

MQuaternion& MQuaternion::conjugateIt()
{
    *this = conjugate();
    return *this;
}

// Also right for lengths other than one: (0, 0, 0, 2) gives (0, 0, 0, 0.5). Zero has no inverse
// and gives zero, not the identity.
MQuaternion MQuaternion::inverse() const
{
    const double n2 = x * x + y * y + z * z + w * w;
    if (n2 == 0.0) return MQuaternion(0.0, 0.0, 0.0, 0.0);
    return (1.0 / n2) * conjugate();
}

MQuaternion& MQuaternion::invertIt()
{
    *this = inverse();
    return *this;
}

MQuaternion& MQuaternion::negateIt()
{
    return scaleIt(-1.0);
}

// Puts the axis times half the angle in x, y, z and the log of the length in w. A quarter turn
// about z gives z = 0.7854 and w = 0.
MQuaternion MQuaternion::log() const
{
    const double s = std::sqrt(x * x + y * y + z * z);
    const double n = std::sqrt(s * s + w * w);
    if (s == 0.0) return MQuaternion(0.0, 0.0, 0.0, n > 0.0 ? std::log(n) : 0.0);
    const double half = std::atan2(s, w) / s;
    return MQuaternion(x * half, y * half, z * half, std::log(n));
}

MQuaternion MQuaternion::exp() const
{
    const double s = std::sqrt(x * x + y * y + z * z);
    const double e = std::exp(w);
    // The general formula would compute 0/0 here.
    if (s == 0.0) return MQuaternion(0.0, 0.0, 0.0, e);
    const double k = e * std::sin(s) / s;
    return MQuaternion(x * k, y * k, z * k, e * std::cos(s));
}

MQuaternion slerp(const MQuaternion& p, const MQuaternion& qIn, double t, short spin)
{
    MQuaternion q(qIn);
    double c = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    // q and -q are the same rotation; flipping the sign picks the shorter arc.
    if (c < 0.0) {
        c = -c;
        q.negateIt();
    }
    // Rounding can push the dot product just past 1, where acos gives NaN.
    if (c > 1.0) c = 1.0;
    // Each unit of spin adds a half turn to the arc.
    const double theta = std::acos(c) + spin * kPi;
    const double s = std::sin(theta);
    double a, b;
    // The sine is too small to divide by, so the weights become linear. The final normalising
    // restores unit length.
    if (std::fabs(s) < 1.0e-12) {
        a = 1.0 - t;
        b = t;
    } else {
        a = std::sin((1.0 - t) * theta) / s;
        b = std::sin(t * theta) / s;
    }
    MQuaternion r(a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z, a * p.w + b * q.w);
    return r.normalizeIt();
}

std::ostream& operator<<(std::ostream& os, const MQuaternion& q)
{
    return os << '[' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ']';
}
