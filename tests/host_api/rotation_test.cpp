// Quaternions and euler rotations against hand-written elementary
// rotation matrices.
#include "reference.h"

#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MQuaternion.h>
#include <maya/MVector.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks quaternions and euler rotations by turning both into matrices or applying them to
// vectors, then comparing with the ref builders. The quaternion tests fix the direction of turn,
// the order of products, and the results for zero and opposite vectors. The EulerOrder tests run
// once for each of the six axis orders and go both ways, from angles to a matrix and back. Two
// angle sets or quaternions can stand for one rotation, so the tests compare matrices where either
// answer is right. kTol is the usual bound on rounding error.
constexpr double kTol = 1e-12;
// Sine and cosine of 45 degrees. A quaternion stores half the angle, so a 90 degree turn has this
// value both in w and along its axis.
const double kHalf = std::sqrt(0.5);

::testing::AssertionResult vecNear(const MVector& a, const MVector& b)
{
    if (a.isEquivalent(b, kTol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b;
}

}  // namespace

TEST(MQuaternion, AxisAngleMapsAxesAsTheRightHandRule)
{
    // Each case turns `from` by `angle` about `axis` and expects `to`. The turn of 120 degrees
    // about (1, 1, 1) moves X to Y, Y to Z and Z to X.
    struct Case {
        MVector axis;
        double angle;
        MVector from, to;
    };
    const Case cases[] = {
        {MVector::zAxis, ref::kPi / 2, MVector::xAxis, MVector::yAxis},
        {MVector::xAxis, ref::kPi / 2, MVector::yAxis, MVector::zAxis},
        {MVector::yAxis, ref::kPi / 2, MVector::zAxis, MVector::xAxis},
        {MVector(0, 0, 5), -ref::kPi / 2, MVector::xAxis, MVector::yNegAxis},  // axis length ignored
        {MVector(1, 1, 1), 2 * ref::kPi / 3, MVector::xAxis, MVector::yAxis},
        {MVector::yAxis, ref::kPi, MVector::xAxis, MVector::xNegAxis},
    };
    for (const Case& c : cases) {
        const MQuaternion q(c.angle, c.axis);
        // The same turn is applied by quaternion and by matrix, so the two must agree on the
        // direction.
        EXPECT_TRUE(vecNear(c.from.rotateBy(q), c.to)) << c.axis << " " << c.angle;
        EXPECT_TRUE(vecNear(c.from * q.asMatrix(), c.to));
    }
    const MQuaternion z90(ref::kPi / 2, MVector::zAxis);
    EXPECT_TRUE(z90.isEquivalent(MQuaternion(0, 0, kHalf, kHalf)));
    EXPECT_LT(ref::maxDiff(z90.asMatrix(), ref::rotZ(ref::kPi / 2)), kTol);
}

TEST(MQuaternion, ZeroAxisIsIdentity)
{
    // A zero axis gives no direction to turn about, so the angle of 1.0 is dropped.
    EXPECT_EQ(MQuaternion(1.0, MVector::zero), MQuaternion::identity);
    EXPECT_EQ(MQuaternion(), MQuaternion(0, 0, 0, 1));
}

TEST(MQuaternion, LeftFactorActsFirst)
{
    const MQuaternion qx(ref::kPi / 2, MVector::xAxis);
    const MQuaternion qz(ref::kPi / 2, MVector::zAxis);
    // X about X stays X, then about Z becomes Y.
    EXPECT_TRUE(vecNear(MVector::xAxis.rotateBy(qx * qz), MVector::yAxis));
    // About Z first: X -> Y, then about X: Y -> Z.
    EXPECT_TRUE(vecNear(MVector::xAxis.rotateBy(qz * qx), MVector::zAxis));
    // A quaternion product and a matrix product read in the same order, so one can replace the
    // other without swapping factors.
    EXPECT_LT(ref::maxDiff((qx * qz).asMatrix(), ref::mul(ref::rotX(ref::kPi / 2), ref::rotZ(ref::kPi / 2))), kTol);
    MQuaternion q = qx;
    // Multiplies on the right, so qz is applied after the turn already in q.
    q *= qz;
    EXPECT_TRUE(q.isEquivalent(qx * qz));
}

TEST(MQuaternion, FromToTakesOneDirectionOntoTheOther)
{
    struct Case {
        MVector a, b;
    };
    const Case cases[] = {
        {MVector(1, 0, 0), MVector(0, 1, 0)},
        {MVector(1, 0, 0), MVector(0, 0, 3)},
        {MVector(1, 2, 3), MVector(-2, 0.5, 1)},
        {MVector(1, 0, 0), MVector(-1, 0, 0)},  // opposite
        {MVector(0, 1, 1), MVector(0, -2, -2)}, // opposite
        {MVector(1, 1, 0), MVector(2, 2, 0)},   // same direction
    };
    for (const Case& c : cases) {
        const MQuaternion q(c.a, c.b);
        // Only directions are compared, since a rotation cannot change length: (1, 0, 0) onto (0,
        // 0, 3) gives (0, 0, 1).
        EXPECT_TRUE(vecNear(c.a.normal().rotateBy(q), c.b.normal())) << c.a << c.b;
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, kTol);
    }
    // Shortest arc: about the common perpendicular, 90 degrees.
    EXPECT_TRUE(MQuaternion(MVector::xAxis, MVector::yAxis).isEquivalent(MQuaternion(0, 0, kHalf, kHalf)));
    // Half the angle with a factor of 0.5.
    EXPECT_TRUE(MQuaternion(MVector::xAxis, MVector::yAxis, 0.5).isEquivalent(MQuaternion(ref::kPi / 4, MVector::zAxis)));
    // The opposite case turns about an axis perpendicular to a.
    const MQuaternion opposite(MVector::xAxis, MVector::xNegAxis);
    // A half turn has w = cos(90 degrees) = 0, and x is 0 because the axis is perpendicular to X.
    // Which perpendicular axis is chosen is left open.
    EXPECT_NEAR(opposite.w, 0.0, kTol);
    EXPECT_NEAR(opposite.x, 0.0, kTol);
    // A zero vector has no direction, so there is nothing to turn onto.
    EXPECT_EQ(MQuaternion(MVector::zero, MVector::xAxis), MQuaternion::identity);
}

TEST(MQuaternion, ConjugateInverseAndNormal)
{
    const MQuaternion q(0.9, MVector(1, -2, 0.5));
    EXPECT_TRUE((q * q.inverse()).isEquivalent(MQuaternion::identity));
    // True because q has unit length; for other lengths the inverse must also divide by the
    // squared length.
    EXPECT_TRUE(q.conjugate().isEquivalent(q.inverse()));
    // The squared length of s is 9, so its conjugate alone would not undo it.
    const MQuaternion s = 3.0 * q;
    EXPECT_TRUE((s * s.inverse()).isEquivalent(MQuaternion::identity));
    EXPECT_TRUE(s.normal().isEquivalent(q));
    // asMatrix of a scaled quaternion is the same rotation.
    EXPECT_LT(ref::maxDiff(s.asMatrix(), q.asMatrix()), kTol);
    MVector axis;
    double angle = 0.0;
    EXPECT_TRUE(q.getAxisAngle(axis, angle));
    // The angle comes back in radians and the axis with length 1, whatever length was passed in.
    EXPECT_NEAR(angle, 0.9, kTol);
    EXPECT_TRUE(vecNear(axis, MVector(1, -2, 0.5).normal()));
}

TEST(MQuaternion, FromMatrixRoundTrip)
{
    // Cover each branch of the extraction: small angle, and half turns
    // about X, Y and Z.
    const MQuaternion cases[] = {
        MQuaternion(0.3, MVector(1, 2, 3)), MQuaternion(3.0, MVector(1, 0.1, 0.1)),
        MQuaternion(3.0, MVector(0.1, 1, 0.2)), MQuaternion(3.0, MVector(0.2, 0.1, 1)),
    };
    for (const MQuaternion& q : cases) {
        MQuaternion r;
        r = q.asMatrix();
        // q and -q give the same matrix, so the sign is lost on the way and has to be aligned
        // before comparing. At 3.0 radians w is only about 0.07, where the extraction cannot
        // divide by w without losing accuracy.
        if (r.w * q.w < 0) r.negateIt();
        EXPECT_TRUE(r.isEquivalent(q, 1e-12)) << q << r;
    }
    // Scale in the matrix is ignored.
    MQuaternion r;
    // The scale comes first, so it multiplies the rows of the rotation, giving them lengths 2, 3
    // and 4.
    r = ref::toHost(ref::mul(ref::scale(2, 3, 4), ref::rotZ(ref::kPi / 2)));
    EXPECT_TRUE(r.isEquivalent(MQuaternion(0, 0, kHalf, kHalf)));
}

TEST(MQuaternion, SlerpHalfwayIsHalfTheAngle)
{
    const MQuaternion z90(ref::kPi / 2, MVector::zAxis);
    // Halfway to 90 degrees is 45; a factor of 0 gives back the first argument.
    EXPECT_TRUE(slerp(MQuaternion::identity, z90, 0.5).isEquivalent(MQuaternion(ref::kPi / 4, MVector::zAxis)));
    EXPECT_TRUE(slerp(MQuaternion::identity, z90, 0.0).isEquivalent(MQuaternion::identity));
    // -q is the same rotation: still the short way.
    EXPECT_TRUE(slerp(MQuaternion::identity, -z90, 0.5).isEquivalent(MQuaternion(ref::kPi / 4, MVector::zAxis)));
}

// Euler orders: axis sequence applied first to last.
struct OrderCase {
    // The three numbers are axes, 0 for X to 2 for Z, and must spell the same sequence as the
    // enumerator: kZXY goes with 2, 0, 1.
    MEulerRotation::RotationOrder order;
    int first, second, third;
};

class EulerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(EulerOrder, MatrixIsProductOfElementaryRotations)
{
    const OrderCase c = GetParam();
    // Indexed by axis, not by turn. With kZXY the first turn is about Z and uses angles[2] = 1.1.
    const double angles[3] = {0.3, -0.7, 1.1};
    const MEulerRotation e(angles[0], angles[1], angles[2], c.order);
    const ref::M4 expected = ref::mul(ref::mul(ref::rotAxis(c.first, angles[c.first]), ref::rotAxis(c.second, angles[c.second])),
                                      ref::rotAxis(c.third, angles[c.third]));
    EXPECT_LT(ref::maxDiff(e.asMatrix(), expected), kTol);
    // The angles reach a matrix directly, through asQuaternion and through assignment to a
    // quaternion; all three must agree.
    EXPECT_LT(ref::maxDiff(e.asQuaternion().asMatrix(), expected), kTol);
    MQuaternion q;
    q = e;
    EXPECT_LT(ref::maxDiff(q.asMatrix(), expected), kTol);
}

TEST_P(EulerOrder, DecomposeRecoversAngles)
{
    const OrderCase c = GetParam();
    // -2.5 and 3.0 lie beyond a quarter turn, so an order with one of them in the middle gives
    // back other angles for the same matrix.
    const double sets[][3] = {{0.3, -0.7, 1.1}, {-2.5, 1.2, 3.0}, {0.0, 0.0, 0.0}, {1.0, -1.5, -0.2}};
    for (const auto& a : sets) {
        const MEulerRotation e(a[0], a[1], a[2], c.order);
        const MEulerRotation d = MEulerRotation::decompose(e.asMatrix(), c.order);
        EXPECT_LT(ref::maxDiff(d.asMatrix(), e.asMatrix()), 1e-12);
        // Limiting the middle angle to a quarter turn either way is what makes the choice between
        // the two solutions definite.
        EXPECT_LE(std::fabs(d[c.second]), ref::kPi / 2);
        // The angles themselves come back when the middle one is in range.
        if (std::fabs(a[c.second]) < ref::kPi / 2) {
            EXPECT_TRUE(d.isEquivalent(e, 1e-10)) << e << " -> " << d;
        }
        // Scale in the matrix is ignored.
        const MMatrix scaled = ref::toHost(ref::scale(2, 0.5, 3)) * e.asMatrix();
        EXPECT_TRUE(MEulerRotation::decompose(scaled, c.order).isEquivalent(d, 1e-10));
    }
}

TEST_P(EulerOrder, GimbalLockStillReproducesTheMatrix)
{
    const OrderCase c = GetParam();
    double a[3] = {0.4, 0.4, 0.4};
    // At a quarter turn in the middle the first and third axes line up, so the matrix fixes only a
    // combination of the two outer angles.
    a[c.second] = ref::kPi / 2;
    const MEulerRotation e(a[0], a[1], a[2], c.order);
    const MEulerRotation d = MEulerRotation::decompose(e.asMatrix(), c.order);
    EXPECT_LT(ref::maxDiff(d.asMatrix(), e.asMatrix()), 1e-10);
    // The whole outer turn goes into the first angle and the third is set to exactly 0, so the
    // original 0.4 and 0.4 do not come back.
    EXPECT_EQ(d[c.third], 0.0);
}

TEST_P(EulerOrder, ReorderKeepsTheRotation)
{
    const OrderCase c = GetParam();
    const MEulerRotation e(0.3, -0.7, 1.1, MEulerRotation::kXYZ);
    const MEulerRotation r = e.reorder(c.order);
    // Reordering computes new angles for the new order; changing the order field alone would give
    // another rotation.
    EXPECT_EQ(r.order, c.order);
    EXPECT_LT(ref::maxDiff(r.asMatrix(), e.asMatrix()), 1e-12);
    MEulerRotation back = r;
    back.reorderIt(MEulerRotation::kXYZ);
    EXPECT_TRUE(back.isEquivalent(e, 1e-10));
}

TEST_P(EulerOrder, AlternateSolutionAndInverse)
{
    const OrderCase c = GetParam();
    const MEulerRotation e(0.3, -0.7, 1.1, c.order);
    const MEulerRotation alt = e.alternateSolution();
    // Every rotation has a second set of angles in the same order, with the outer two half a turn
    // away. The angles must differ while the matrix stays the same.
    EXPECT_FALSE(alt.isEquivalent(e, 1e-3));
    EXPECT_LT(ref::maxDiff(alt.asMatrix(), e.asMatrix()), 1e-12);
    // Starting from the other solution, the search must find its way back to the angles of e, the
    // reference passed in.
    EXPECT_TRUE(alt.closestSolution(e).isEquivalent(e, 1e-10));
    EXPECT_LT(ref::maxDiff(e.asMatrix() * e.inverse().asMatrix(), ref::identity()), 1e-12);
}

// Runs the five EulerOrder tests for each of the six orders, 30 runs in all.
INSTANTIATE_TEST_SUITE_P(AllOrders, EulerOrder,
                         ::testing::Values(OrderCase{MEulerRotation::kXYZ, 0, 1, 2},
                                           OrderCase{MEulerRotation::kYZX, 1, 2, 0},
                                           OrderCase{MEulerRotation::kZXY, 2, 0, 1},
                                           OrderCase{MEulerRotation::kXZY, 0, 2, 1},
                                           OrderCase{MEulerRotation::kYXZ, 1, 0, 2},
                                           OrderCase{MEulerRotation::kZYX, 2, 1, 0}));

TEST(MEulerRotation, OrderNumbersAreTheHostsRotateOrders)
{
    // Maya stores a rotate order as one of these integers, so a changed value would silently
    // select another order.
    EXPECT_EQ(static_cast<int>(MEulerRotation::kXYZ), 0);
    EXPECT_EQ(static_cast<int>(MEulerRotation::kYZX), 1);
    EXPECT_EQ(static_cast<int>(MEulerRotation::kZXY), 2);
    EXPECT_EQ(static_cast<int>(MEulerRotation::kXZY), 3);
    EXPECT_EQ(static_cast<int>(MEulerRotation::kYXZ), 4);
    EXPECT_EQ(static_cast<int>(MEulerRotation::kZYX), 5);
}

TEST(MEulerRotation, ReorderPrefersTheSolutionNearTheOriginalAngles)
{
    // A turn about Z alone beyond pi keeps its winding when reordered.
    const MEulerRotation e(0.0, 0.0, 3.5, MEulerRotation::kXYZ);
    // 3.5 is above pi, so the matrix alone would give 3.5 - 2 pi, about -2.78. Reordering has to
    // pick the solution nearest the old angles.
    const MEulerRotation r = e.reorder(MEulerRotation::kZYX);
    EXPECT_TRUE(r.isEquivalent(MEulerRotation(0.0, 0.0, 3.5, MEulerRotation::kZYX), 1e-10)) << r;
    // bound() shifts each angle by full turns into -pi to pi: 7.0 becomes about 0.717, -4.0 about
    // 2.283, and 0.5 stays.
    EXPECT_TRUE(MEulerRotation(7.0, -4.0, 0.5).bound().isEquivalent(
        MEulerRotation(7.0 - 2 * ref::kPi, -4.0 + 2 * ref::kPi, 0.5), 1e-12));
}

TEST(MEulerRotation, QuaternionToEulerIsXYZ)
{
    const MEulerRotation e(0.2, 0.4, -0.6);
    // The middle angle of 0.4 is under a quarter turn, so the same angles come back and not the
    // alternate set.
    const MEulerRotation back = e.asQuaternion().asEulerRotation();
    EXPECT_TRUE(back.isEquivalent(e, 1e-12)) << back;
    EXPECT_TRUE(vecNear(MVector::xAxis.rotateBy(MEulerRotation(0, 0, ref::kPi / 2)), MVector::yAxis));
}
