/*
 * Implements rotations stored as three angles in radians plus the order in which the axes are
 * applied. Composition and change of order go through a quaternion or matrix and come back through
 * decompose(), which picks one of the many angle triples for the same rotation. The cut and
 * solution methods then choose among those triples, for instance to stay near a previous pose.
 * axesOf() supplies the axis order to both the conversions and decompose(), so they must agree on
 * its meaning.
 */
#include <maya/MEulerRotation.h>

#include <maya/MMatrix.h>
#include <maya/MQuaternion.h>

#include <cmath>
#include <ostream>

const MEulerRotation MEulerRotation::identity;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;

struct Axes {
    int i, j, k;   // first, second and third axis applied
    double parity; // +1 for the cyclic orders, -1 for the others
};

// Cyclic orders follow X to Y to Z to X and get parity +1. kXZY, for example, gives axes 0, 2, 1
// and parity -1, which flips the sine terms in decompose(). An unknown order is treated as kXYZ.
Axes axesOf(MEulerRotation::RotationOrder ord)
{
    switch (ord) {
    case MEulerRotation::kYZX: return {1, 2, 0, 1.0};
    case MEulerRotation::kZXY: return {2, 0, 1, 1.0};
    case MEulerRotation::kXZY: return {0, 2, 1, -1.0};
    case MEulerRotation::kYXZ: return {1, 0, 2, -1.0};
    case MEulerRotation::kZYX: return {2, 1, 0, -1.0};
    case MEulerRotation::kXYZ:
    default: return {0, 1, 2, 1.0};
    }
}

const MVector& axisVector(int a)
{
    return a == 0 ? MVector::xAxis : a == 1 ? MVector::yAxis : MVector::zAxis;
}

// Brings an angle into [-pi, pi]: 1.5 pi becomes -0.5 pi, for example.
double wrap(double a)
{
    return std::remainder(a, kTwoPi);
}

// a moved by whole turns to lie nearest target.
double nearestCut(double a, double target)
{
    // With a = 0.1 and target = 6.3 the quotient is about 0.99, which rounds to one turn and gives
    // about 6.383.
    return a + kTwoPi * std::round((target - a) / kTwoPi);
}

double distance2(const MEulerRotation& a, const MEulerRotation& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The order with first and last axes exchanged, as inverse() needs.
MEulerRotation::RotationOrder reversed(MEulerRotation::RotationOrder ord)
{
    switch (ord) {
    case MEulerRotation::kXYZ: return MEulerRotation::kZYX;
    case MEulerRotation::kYZX: return MEulerRotation::kXZY;
    case MEulerRotation::kZXY: return MEulerRotation::kYXZ;
    case MEulerRotation::kXZY: return MEulerRotation::kYZX;
    case MEulerRotation::kYXZ: return MEulerRotation::kZXY;
    case MEulerRotation::kZYX:
    default: return MEulerRotation::kXYZ;
    }
}

}  // namespace

MEulerRotation& MEulerRotation::operator=(const MQuaternion& q)
{
    // The object's current order is kept: the incoming rotation is expressed in it, not the other
    // way round.
    const RotationOrder ord = order;
    *this = decompose(q.asMatrix(), ord);
    return *this;
}

MEulerRotation& MEulerRotation::operator=(const MMatrix& m)
{
    const RotationOrder ord = order;
    *this = decompose(m, ord);
    return *this;
}

// Replaces the angles only; order stays as it was, unlike setValue() with a vector, which also
// sets it.
MEulerRotation& MEulerRotation::operator=(const MVector& v)
{
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
}

MEulerRotation& MEulerRotation::setValue(const MVector& v, RotationOrder ord)
{
    return setValue(v.x, v.y, v.z, ord);
}

MEulerRotation& MEulerRotation::setValue(double xx, double yy, double zz, RotationOrder ord)
{
    x = xx;
    y = yy;
    z = zz;
    order = ord;
    return *this;
}

MEulerRotation& MEulerRotation::setValue(const MQuaternion& q)
{
    return *this = q;
}

// The factors stand in the order of application, first axis leftmost, matching the matrix product
// in asMatrix().
MQuaternion MEulerRotation::asQuaternion() const
{
    const Axes a = axesOf(order);
    return MQuaternion((*this)[a.i], axisVector(a.i)) * MQuaternion((*this)[a.j], axisVector(a.j)) *
           MQuaternion((*this)[a.k], axisVector(a.k));
}

MMatrix MEulerRotation::asMatrix() const
{
    // Elementary row-vector rotations, multiplied in order.
    MMatrix r[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double c = std::cos((*this)[axis]);
        const double s = std::sin((*this)[axis]);
        // u and v are the two axes that turn. For axis 0 they are 1 and 2, so a positive angle
        // carries the row vector Y towards Z. The remaining entries keep the identity values set
        // by the MMatrix constructor.
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        r[axis].matrix[u][u] = c;
        r[axis].matrix[u][v] = s;
        r[axis].matrix[v][u] = -s;
        r[axis].matrix[v][v] = c;
    }
    const Axes a = axesOf(order);
    return r[a.i] * r[a.j] * r[a.k];
}

// The two operands may use different orders, since each is converted by its own; the result takes
// the left one's. Whole turns in the inputs are lost, because decompose() returns angles within
// one turn.
MEulerRotation MEulerRotation::operator*(const MEulerRotation& r) const
{
    return decompose((asQuaternion() * r.asQuaternion()).asMatrix(), order);
}

MEulerRotation MEulerRotation::operator*(const MQuaternion& q) const
{
    return decompose((asQuaternion() * q).asMatrix(), order);
}

// Compares the stored angles, not the rotations they describe: 0 and 2 pi about the same axis are
// not equivalent here, nor are equal angles in different orders.
bool MEulerRotation::isEquivalent(const MEulerRotation& o, double tolerance) const
{
    return order == o.order && std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
           std::fabs(z - o.z) <= tolerance;
}

bool MEulerRotation::isZero(double tolerance) const
{
    return std::fabs(x) <= tolerance && std::fabs(y) <= tolerance && std::fabs(z) <= tolerance;
}

MEulerRotation MEulerRotation::inverse() const
{
    // Undoing a sequence means undoing its last step first, so the angles are negated and the
    // order is reversed too. The result therefore has a different order from this object.
    return MEulerRotation(-x, -y, -z, reversed(order));
}

MEulerRotation& MEulerRotation::invertIt()
{
    return *this = inverse();
}

MEulerRotation MEulerRotation::reorder(RotationOrder ord) const
{
    // Returning early keeps the angles exactly, including whole turns. Otherwise decompose() loses
    // them, and closestSolution() picks the triple nearest the original angles.
    if (ord == order) return *this;
    return decompose(asMatrix(), ord).closestSolution(*this);
}

MEulerRotation& MEulerRotation::reorderIt(RotationOrder ord)
{
    return *this = reorder(ord);
}

MEulerRotation MEulerRotation::bound() const
{
    return MEulerRotation(wrap(x), wrap(y), wrap(z), order);
}

MEulerRotation& MEulerRotation::boundIt()
{
    return *this = bound();
}

// Uses the identity that (a + pi, pi - b, c + pi) is the same rotation as (a, b, c), where b
// belongs to the middle axis. In kXYZ, (0.1, 0.2, 0.3) becomes about (-3.042, 2.942, -2.842) after
// bound().
MEulerRotation MEulerRotation::alternateSolution() const
{
    const Axes a = axesOf(order);
    MEulerRotation r(*this);
    r[a.i] = (*this)[a.i] + kPi;
    r[a.j] = kPi - (*this)[a.j];
    r[a.k] = (*this)[a.k] + kPi;
    return r.bound();
}

MEulerRotation& MEulerRotation::setToAlternateSolution()
{
    return *this = alternateSolution();
}

MEulerRotation MEulerRotation::closestCut(const MEulerRotation& dst) const
{
    return MEulerRotation(nearestCut(x, dst.x), nearestCut(y, dst.y), nearestCut(z, dst.z), order);
}

MEulerRotation& MEulerRotation::setToClosestCut(const MEulerRotation& dst)
{
    return *this = closestCut(dst);
}

MEulerRotation MEulerRotation::closestSolution(const MEulerRotation& dst) const
{
    const MEulerRotation a = closestCut(dst);
    const MEulerRotation b = alternateSolution().closestCut(dst);
    // Both candidates are first shifted by whole turns towards dst, so the distances are
    // comparable. A tie keeps the original solution.
    return distance2(b, dst) < distance2(a, dst) ? b : a;
}

MEulerRotation& MEulerRotation::setToClosestSolution(const MEulerRotation& dst)
{
    return *this = closestSolution(dst);
}

MEulerRotation MEulerRotation::decompose(const MMatrix& m, RotationOrder ord)
{
    // c: the column-vector rotation (transpose of the host's row-vector
    // block), rows normalised to drop scale. With axes i, j, k and parity s,
    // c = Rk(gamma) Rj(beta) Ri(alpha), so
    //   c[k][i] = -s sin(beta),  c[k][j] = s cos(beta) sin(alpha),
    //   c[k][k] = cos(beta) cos(alpha),  c[j][i] = s sin(gamma) cos(beta),
    //   c[i][i] = cos(gamma) cos(beta).
    double c[3][3];
    for (int r = 0; r < 3; ++r) {
        const double n = std::sqrt(m.matrix[r][0] * m.matrix[r][0] + m.matrix[r][1] * m.matrix[r][1] +
                                   m.matrix[r][2] * m.matrix[r][2]);
        // Writing to c[col][r] does the transposition. A row of zero length has no direction, so
        // the identity row stands in for it and no division by zero occurs.
        for (int col = 0; col < 3; ++col) c[col][r] = n > 0.0 ? m.matrix[r][col] / n : (r == col ? 1.0 : 0.0);
    }
    const Axes a = axesOf(ord);
    const double s = a.parity;
    const int i = a.i, j = a.j, k = a.k;
    const double cosBeta = std::sqrt(c[i][i] * c[i][i] + c[j][i] * c[j][i]);
    // cosBeta is a square root and so not negative, which confines beta to [-pi/2, pi/2]. The
    // triple with beta beyond that range is the one alternateSolution() gives.
    const double beta = std::atan2(-s * c[k][i], cosBeta);
    double alpha, gamma;
    // Near zero, both arguments of each atan2 below would vanish and the angles would be noise.
    if (cosBeta > 1.0e-12) {
        alpha = std::atan2(s * c[k][j], c[k][k]);
        gamma = std::atan2(s * c[j][i], c[i][i]);
    } else {
        // Gimbal lock: only alpha + gamma (or alpha - gamma) is defined.
        alpha = std::atan2(-s * c[j][k], c[j][j]);
        // Fixing gamma at 0 puts the whole remaining turn into alpha, which is why alpha is read
        // from row j, where beta does not appear.
        gamma = 0.0;
    }
    MEulerRotation e(0.0, 0.0, 0.0, ord);
    e[i] = alpha;
    e[j] = beta;
    e[k] = gamma;
    return e;
}

std::ostream& operator<<(std::ostream& os, const MEulerRotation& e)
{
    return os << '[' << e.x << ", " << e.y << ", " << e.z << " order " << static_cast<int>(e.order) << ']';
}
