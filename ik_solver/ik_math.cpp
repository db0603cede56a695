/*
 * Solves a two-bone chain in closed form and supplies the matrix work around it.
 * updateChainMatrices folds the intervening transforms into two products, which
 * computeChainPositions combines with the joint transforms to place the three joints in the space
 * of the first joint's parent. solveTwoBoneIk turns those points, a target and a pole direction
 * into a bend and an aim rotation, and the two rotate functions apply such rotations to the
 * joints. Matrices follow the row-vector convention, so the leftmost factor acts first, and the
 * two products must be current before positions or pivots are read.
 */
#include "ik_solver/ik_math.h"

#include "spline_core/bezier.h"
#include "spline_core/exports.h"
#include "spline_core/geometry.h"

#include <maya/MGlobal.h>
#include <maya/MSpace.h>

#include <algorithm>
#include <cmath>

namespace {

const double kParallelTol = 1e-10;

bool finiteQuaternion(const MQuaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A unit-free test for "no usable direction": |v|^2 below the coincidence
// limit, or the cross product of two vectors negligible against their lengths.
bool isZero(const MVector& v) { return !(v * v >= kIkCoincidentSq); }

// True when the sine of the angle between a and b is at most 1e-10, whatever their lengths. The
// negated comparison also makes a zero vector or a NaN count as negligible, so callers fall
// through to their next choice of axis.
bool crossNegligible(const MVector& cross, const MVector& a, const MVector& b)
{
    const double scale = (a * a) * (b * b);
    return !(cross * cross > 1e-20 * scale);
}

// Some vector perpendicular to a (a not zero).
MVector anyPerpendicular(const MVector& a)
{
    // Crossing with the axis of a's smallest component keeps the two from being parallel. For a =
    // (0, 0, 5) the x axis is chosen and the result is (0, 5, 0).
    const double ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    const MVector other = (ax <= ay && ax <= az) ? MVector::xAxis
                          : (ay <= az)           ? MVector::yAxis
                                                 : MVector::zAxis;
    return a ^ other;
}

// v scaled so that its largest component is +-1: the same direction, with
// squares that cannot overflow (a pole 1e300 away). Zero or non-finite v is
// returned as it is.
MVector directionScaled(const MVector& v)
{
    const double m = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    return m > 0.0 && std::isfinite(m) ? v / m : v;
}

}  // namespace

// The bend turns the second bone about p2 first, then the aim turns the whole bent chain about p1.
// Returns false with both rotations left at identity when a bone has no length or the result is
// not finite.
bool solveTwoBoneIk(MQuaternion& aimOut, MQuaternion& bendOut, const MPoint& p1, const MPoint& p2,
                    const MPoint& p3, const MPoint& target, const MVector& poleVectorIn, double twist)
{
    // Only the pole's direction counts.
    const MVector poleVector = directionScaled(poleVectorIn);
    aimOut = MQuaternion();
    bendOut = MQuaternion();

    const MVector a = p2 - p1;
    const MVector b = p3 - p2;
    const MVector t = target - p1;
    const MVector c = p3 - p1;
    if (isZero(a) || isZero(b)) return false;
    // A target on the first joint: the chain folds, with no direction to aim
    // at, so neither the aim, the pole alignment nor the twist turns it.
    const bool targetAtRoot = isZero(t);

    // The first bone's part perpendicular to the root-to-end line (the whole
    // bone when the chain is folded back onto its root).
    const double cc = c * c;
    const MVector aPerp = isZero(c) ? a : a - ((a * c) / cc) * c;

    const double phi0 = a.angle(b);
    const double lenA = a.length();
    const double lenB = b.length();
    const double lenT = t.length();
    const double lenT2 = lenT * lenT;
    // Law of cosines for the angle between the bone directions, which is 0 for a straight chain.
    // Bones 3 and 4 with a target at 5 give (25 - 9 - 16) / 24 = 0, a right angle. A target at 10
    // gives 3.125, clamped to 1, so the chain straightens and falls short; a target too close
    // clamps to -1 and folds it.
    double cosPhi = (lenT2 - lenA * lenA - lenB * lenB) / (2.0 * lenA * lenB);
    if (cosPhi > 1.0) cosPhi = 1.0;
    if (cosPhi < -1.0) cosPhi = -1.0;

    // Bend about the bone plane's normal; a straight (or folded) chain has
    // no plane, so bend it towards the pole, or in any plane without one.
    MVector bendAxis = a ^ b;
    if (crossNegligible(bendAxis, a, b)) {
        bendAxis = poleVector ^ a;
        if (crossNegligible(bendAxis, poleVector, a)) bendAxis = anyPerpendicular(a);
    }
    // The chain already has the angle phi0, so the rotation covers just the difference.
    const MQuaternion qBend(std::acos(cosPhi) - phi0, bendAxis);

    const MVector bBent = b.rotateBy(qBend);
    const MVector end = a + bBent;
    const MQuaternion qAim = (targetAtRoot || isZero(end)) ? MQuaternion() : MQuaternion(end, t);

    MVector aAimed = a.rotateBy(qAim);
    // A first bone lying along the target line has no side to turn towards the pole, so its
    // perpendicular part from before the bend stands in for it.
    if (!targetAtRoot && aAimed.isParallel(t, kParallelTol)) aAimed = aPerp.rotateBy(qAim);

    MQuaternion qPole;
    if (!targetAtRoot && !poleVector.isParallel(t, kParallelTol) && !aAimed.isParallel(t, kParallelTol) &&
        lenT2 != 0.0) {
        // Both vectors lose their part along t, which leaves the roll about the target line. With
        // t = (2, 0, 0), bone (1, 1, 0) and pole (3, 0, 5), they become (0, 1, 0) and (0, 0, 5), a
        // quarter turn about x.
        const MVector aP = aAimed - ((aAimed * t) / lenT2) * t;
        const MVector vP = poleVector - ((poleVector * t) / lenT2) * t;
        if (!isZero(aP) && !isZero(vP)) {
            const double cosPsi = (aP * vP) / (aP.length() * vP.length());
            // Opposite vectors have no unique rotation axis between them. Naming t as the axis
            // keeps the end of the chain on the target line during the half turn.
            if (std::fabs(cosPsi + 1.0) < 0.0001)
                qPole = MQuaternion(kPi, t);
            else
                qPole = MQuaternion(aP, vP);
        }
    }

    const MQuaternion qTwist = targetAtRoot ? MQuaternion() : MQuaternion(twist, t);
    // Applied left to right: aim, pole roll, twist. The last two turn about t, so they leave the
    // end where the aim put it.
    const MQuaternion aim = qAim * qPole * qTwist;
    if (!finiteQuaternion(aim) || !finiteQuaternion(qBend)) return false;
    bendOut = qBend;
    aimOut = aim;
    return true;
}

// Finds the curve parameter at x, then takes the height of the curve there. A non-zero status is
// passed on with *yOut unwritten.
int evalBezierYAtX(double* yOut, const MPoint& c0, const MPoint& c1, const MPoint& c2,
                   const MPoint& c3, double x)
{
    bezier curve{};
    vec3_set(&curve.p1, c0.x, c0.y, c0.z);
    vec3_set(&curve.p2, c1.x, c1.y, c1.z);
    vec3_set(&curve.p3, c2.x, c2.y, c2.z);
    vec3_set(&curve.p4, c3.x, c3.y, c3.z);
    double u = 0.0;
    const int status = bezier_param_at_x(&u, &curve, x, 1e-6);
    if (status != 0) return status;
    point p{};
    lionel_hutz(&p, &curve, u);
    *yOut = p.y;
    return 0;
}

// Returns the factor for both bones' lengths from r, the target distance divided by the chain
// length. A smoothStretch of 1 blends between r = 0.625 and r = 1.15; at 0 the band is empty and
// stretching starts abruptly at r = 1. A chain of length 10 with its target at 14 gives 1.4.
double computeAutostretchFactor(double smoothStretch, const MPoint& p1, const MPoint& p2,
                                const MPoint& p3, const MPoint& target, int* status)
{
    if (status) *status = 0;
    const double chain = (p2 - p3).length() + (p1 - p2).length();
    if (!(chain > 0.0)) return 1.0;
    const double r = (target - p1).length() / chain;
    const double lower = smoothStretch * -0.375 + 1.0;
    const double upper = smoothStretch * 0.15 + 1.0;
    if (lower < r && r < upper) {
        double y = 1.0;
        // The curve leaves (lower, 1) flat and arrives at (upper, upper) with slope 1, so it joins
        // the constant 1 and the line y = r without a kink.
        const int s = evalBezierYAtX(&y, MPoint(lower, 1.0, 0.0), MPoint(1.0, 1.0, 0.0),
                                     MPoint(1.0, 1.0, 0.0), MPoint(upper, upper, 0.0), r);
        if (s != 0) {
            MGlobal::displayError("Error calculating IK autostretch");
            if (status) *status = s;
            return 1.0;
        }
        return y;
    }
    return r > lower ? r : 1.0;
}

MTransformationMatrix makeJointTransform(const MVector& translation, const MQuaternion& rotation,
                                         const double scale[3], const MPoint& rotatePivot,
                                         const MVector& rotatePivotTranslation,
                                         const MQuaternion& rotationOrientation,
                                         const MPoint& scalePivot,
                                         const MVector& scalePivotTranslation,
                                         const double shear[3])
{
    MTransformationMatrix m;
    m.setTranslation(translation, MSpace::kTransform);
    m.setRotationQuaternion(rotation.x, rotation.y, rotation.z, rotation.w, MSpace::kTransform);
    m.setScale(scale, MSpace::kTransform);
    // Passing false stores the pivot without adjusting the pivot translation to compensate, since
    // the caller supplies that translation itself.
    m.setScalePivot(scalePivot, MSpace::kTransform, false);
    m.setScalePivotTranslation(scalePivotTranslation, MSpace::kTransform);
    m.setRotatePivot(rotatePivot, MSpace::kTransform, false);
    m.setRotatePivotTranslation(rotatePivotTranslation, MSpace::kTransform);
    m.setRotationOrientation(rotationOrientation);
    m.setShear(shear, MSpace::kTransform);
    return m;
}

MTransformationMatrix makeTranslationTransform(const MVector& translation)
{
    MTransformationMatrix m;
    m.setTranslation(translation, MSpace::kTransform);
    return m;
}

MMatrix multiplyMatrixRange(const std::vector<MMatrix>& matrices, int lo, int hi)
{
    MMatrix m;
    const int n = static_cast<int>(matrices.size());
    // Bounds are inclusive and clamped to the vector. Higher indices lie deeper in the chain and
    // go on the left: 1 to 3 gives m3 * m2 * m1. An empty range, such as 0 to -1, gives the
    // identity.
    const int last = n > hi ? hi : n - 1;
    const int first = lo < 0 ? 0 : lo;
    for (int i = last; i >= first; --i) m = m * matrices[static_cast<size_t>(i)];
    return m;
}

// A transformType other than 0 or 1 adds no matrix, so split matches positions in out only when
// the list holds just those two types.
void buildInterveningMatrices(std::vector<MMatrix>& out,
                              const std::vector<InterveningTransform>& transforms,
                              unsigned int split, double firstStretch, double secondStretch)
{
    out.clear();
    out.reserve(transforms.size());
    const double noScale[3] = {1.0, 1.0, 1.0};
    const double noShear[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < transforms.size(); ++i) {
        const InterveningTransform& it = transforms[i];
        if (it.transformType == 1) {
            // With split 2, entries 0 and 1 take the first stretch and later ones the second.
            // Stretch lengthens the bone's translation instead of scaling, so nothing below it is
            // scaled: length 5 along x at 1.2 becomes (6, 0, 0).
            const double s = static_cast<unsigned int>(i) < split ? firstStretch : secondStretch;
            const MVector translation = s * (it.boneLength * it.boneAxis);
            out.push_back(makeJointTransform(translation, it.boneRotation, noScale, MPoint(),
                                             MVector(), MQuaternion(), MPoint(), MVector(), noShear)
                              .asMatrix());
        } else if (it.transformType == 0) {
            out.push_back(it.transformMatrix);
        }
    }
}

int clampSplit(int split, int count)
{
    if (split < 0) return 0;
    return split > count ? count : split;
}

void updateChainMatrices(IkChainTransforms& chain, const std::vector<InterveningTransform>& transforms,
                         int split, double firstStretch, double secondStretch)
{
    std::vector<MMatrix> matrices;
    split = clampSplit(split, static_cast<int>(transforms.size()));
    buildInterveningMatrices(matrices, transforms, static_cast<unsigned int>(split), firstStretch,
                             secondStretch);
    const int n = static_cast<int>(matrices.size());
    // A split of 0 leaves this product at identity, and a split equal to the count does the same
    // for the next one.
    chain.firstToSecond = multiplyMatrixRange(matrices, 0, split - 1);
    chain.secondToThird = multiplyMatrixRange(matrices, split, n - 1);
}

void computeChainPositions(MPoint& p1, MPoint& p2, MPoint& p3, const IkChainTransforms& chain)
{
    const MMatrix m1 = chain.first.asMatrix();
    // The deepest transform stands on the left, so a point in the second joint's space passes
    // through the transforms in between and then the first joint.
    const MMatrix m12 = chain.second.asMatrix() * chain.firstToSecond * m1;
    const MMatrix m3 = chain.third.asMatrix() * chain.secondToThird * m12;
    p1 = chain.first.rotatePivot(MSpace::kTransform) * m1;
    p2 = chain.second.rotatePivot(MSpace::kTransform) * m12;
    p3 = MPoint() * m3;
}

MPoint rotatePivotInParent(const MTransformationMatrix& transform)
{
    return transform.rotatePivot(MSpace::kTransform) * transform.asMatrix();
}

MPoint secondJointPivotInChainSpace(const IkChainTransforms& chain)
{
    return chain.second.rotatePivot(MSpace::kTransform) *
           (chain.second.asMatrix() * chain.firstToSecond * chain.first.asMatrix());
}

namespace {

MTransformationMatrix rotationAbout(const MPoint& pivot, const MQuaternion& rotation)
{
    MTransformationMatrix r;
    r.rotateTo(rotation);
    // With false the pivot really becomes the fixed point. Compensation would leave the matrix
    // turning about the origin. A quarter turn about z with pivot (1, 0, 0) takes (2, 0, 0) to (1,
    // 1, 0).
    r.setRotatePivot(pivot, MSpace::kTransform, false);
    return r;
}

}  // namespace

void rotateTransformAboutPivot(MTransformationMatrix& transform, const MQuaternion& rotation)
{
    const MTransformationMatrix r = rotationAbout(rotatePivotInParent(transform), rotation);
    // Multiplying on the right turns the joint in its parent's space. The result is rebuilt from a
    // plain matrix, which cannot carry a separate pivot, so anything needing the joint's rotate
    // pivot must read it beforehand.
    transform = MTransformationMatrix(transform.asMatrix() * r.asMatrix());
}

void rotateSecondJointAboutPivot(IkChainTransforms& chain, const MQuaternion& rotation)
{
    const MTransformationMatrix r = rotationAbout(secondJointPivotInChainSpace(chain), rotation);
    const MMatrix parent = chain.firstToSecond * chain.first.asMatrix();
    // Carries the joint into the space of the first joint's parent, rotates it there and brings it
    // back, which needs an invertible parent matrix. The bend from solveTwoBoneIk is measured
    // before the aim, so it belongs here while chain.first is still unaimed.
    chain.second = MTransformationMatrix(chain.second.asMatrix() * parent * r.asMatrix() * parent.inverse());
}

bool hasNonUniformScaleOrShear(const MTransformationMatrix& transform)
{
    double s[3], sh[3];
    transform.getScale(s, MSpace::kTransform);
    transform.getShear(sh, MSpace::kTransform);
    // Comparing y and z against x covers all three axes: scale (2, 2, 2) passes as uniform, while
    // (2, 2, 3) or a non-zero shear is reported.
    return !approx_equal(s[0], s[1]) || !approx_equal(s[0], s[2]) || !approx_equal(sh[0], 0.0) ||
           !approx_equal(sh[1], 0.0) || !approx_equal(sh[2], 0.0);
}

bool matrixHasNonUniformScaleOrShear(const MMatrix& matrix)
{
    return hasNonUniformScaleOrShear(MTransformationMatrix(matrix));
}
