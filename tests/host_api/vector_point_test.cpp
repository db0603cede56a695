// Vectors and points: products with matrices in the row-vector convention,
// homogeneous differences, angles and parallel tests.
#include "reference.h"

#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MVector.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// These checks fix the conventions of MVector and MPoint: a vector on the left of a matrix is a
// row and ignores translation, while a point also carries w through the product. Most expected
// values are small hand-worked numbers, and ref:: supplies the matrices. Products leave w as
// computed, whereas differences, distances and equivalence divide by w first.
constexpr double kTol = 1e-12;

void expectVec(const MVector& v, double x, double y, double z)
{
    EXPECT_NEAR(v.x, x, kTol);
    EXPECT_NEAR(v.y, y, kTol);
    EXPECT_NEAR(v.z, z, kTol);
}

}  // namespace

TEST(MVector, CrossDotAndLength)
{
    expectVec(MVector::xAxis ^ MVector::yAxis, 0, 0, 1);
    expectVec(MVector(1, 2, 3) ^ MVector(4, 5, 6), -3, 6, -3);
    EXPECT_EQ(MVector(1, 2, 3) * MVector(4, -5, 6), 12.0);
    EXPECT_EQ(MVector(3, 4, 12).length(), 13.0);
    expectVec(MVector(0, 3, 4).normal(), 0, 0.6, 0.8);
    // A zero vector has no direction, and its normal is zero again instead of a division by zero.
    expectVec(MVector::zero.normal(), 0, 0, 0);
    expectVec(2.0 * MVector(1, -1, 0.5) - MVector(1, 1, 1) / 2.0, 1.5, -2.5, 0.5);
}

TEST(MVector, AngleCoversZeroToPi)
{
    struct Case {
        MVector a, b;
        double angle;
    };
    // The table covers both ends of the range, where the cosine is 1 or -1. A zero vector is
    // defined to have angle 0 with anything it is paired with here.
    const Case cases[] = {
        {MVector(1, 0, 0), MVector(2, 0, 0), 0.0},
        {MVector(1, 0, 0), MVector(0, 3, 0), ref::kPi / 2},
        {MVector(1, 0, 0), MVector(-1, 0, 0), ref::kPi},
        {MVector(1, 0, 0), MVector(1, 1, 0), ref::kPi / 4},
        {MVector(1, 0, 0), MVector(-1, std::sqrt(3.0), 0), 2 * ref::kPi / 3},
        {MVector(0, 0, 0), MVector(1, 0, 0), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.a.angle(c.b), c.angle, kTol) << c.a << c.b;
}

TEST(MVector, ParallelMeansSameOrOppositeDirection)
{
    EXPECT_TRUE(MVector(1, 2, 3).isParallel(MVector(2, 4, 6)));
    EXPECT_TRUE(MVector(1, 2, 3).isParallel(MVector(-1, -2, -3)));
    EXPECT_FALSE(MVector(1, 0, 0).isParallel(MVector(1, 1e-3, 0)));
    // The directions are about 1e-3 radians apart, yet a tolerance of 1e-5 accepts them, so it
    // does not bound the angle itself. One minus the cosine is only about 5e-7 here.
    EXPECT_TRUE(MVector(1, 0, 0).isParallel(MVector(1, 1e-3, 0), 1e-5));
    EXPECT_FALSE(MVector::zero.isParallel(MVector::xAxis));
    // The default tolerance lies between 1e-11 and 1e-9, as this pair of checks shows.
    EXPECT_TRUE(MVector(1, 0, 0).isEquivalent(MVector(1 + 1e-11, 0, 0)));
    EXPECT_FALSE(MVector(1, 0, 0).isEquivalent(MVector(1 + 1e-9, 0, 0)));
}

TEST(MVector, RowVectorTimesMatrixIgnoresTranslation)
{
    const MMatrix m = ref::toHost(ref::mul(ref::rotZ(ref::kPi / 2), ref::translate(5, 6, 7)));
    expectVec(MVector::xAxis * m, 0, 1, 0);
    expectVec(MVector::yAxis * m, -1, 0, 0);
    // Column product: M * v uses the transpose of the row product.
    expectVec(m * MVector::xAxis, 0, -1, 0);
    MVector v(0, 0, 2);
    v *= m;
    expectVec(v, 0, 0, 2);
}

TEST(MVector, RotateByAxis)
{
    expectVec(MVector::xAxis.rotateBy(MVector::kZaxis, ref::kPi / 2), 0, 1, 0);
    expectVec(MVector::zAxis.rotateBy(MVector::kYaxis, ref::kPi / 2), 1, 0, 0);
    expectVec(MVector::yAxis.rotateBy(MVector::kXaxis, ref::kPi / 2), 0, 0, 1);
}

TEST(MVector, RotateToIsTheShortestArcOntoTheTarget)
{
    struct Case {
        MVector from, to;
        ref::M4 rotation;  // row-vector rotation about from x to, by their angle
    };
    const Case cases[] = {
        {MVector::xAxis, MVector::yAxis, ref::rotZ(ref::kPi / 2)},
        {MVector::yAxis, MVector::zAxis, ref::rotX(ref::kPi / 2)},
        {MVector::zAxis, MVector::xAxis, ref::rotY(ref::kPi / 2)},
        {MVector(2, 0, 0), MVector(3, 3, 0), ref::rotZ(ref::kPi / 4)},  // lengths play no part
        {MVector(0, 0, 2), MVector(0, -1, 0), ref::rotX(ref::kPi / 2)},
    };
    for (const Case& c : cases) {
        const MQuaternion q = c.from.rotateTo(c.to);
        // Many rotations carry one direction onto another. Comparing the whole matrix pins down
        // the one about the perpendicular axis, which the image check below could not do alone.
        EXPECT_LT(ref::maxDiff(q.asMatrix(), c.rotation), kTol) << c.from << " to " << c.to;
        const MVector image = c.from.rotateBy(q);
        // Rotation keeps the length, so the target direction is scaled to the length of the
        // source. From (2, 0, 0) towards (3, 3, 0) the image is about (1.414, 1.414, 0).
        const MVector want = c.to.normal() * c.from.length();
        expectVec(image, want.x, want.y, want.z);
    }
}

TEST(MPoint, TimesMatrixIsHomogeneousRowProduct)
{
    const MMatrix t = ref::toHost(ref::translate(1, 2, 3));
    const MPoint p = MPoint(1, 1, 1) * t;
    EXPECT_EQ(p, MPoint(2, 3, 4, 1));
    EXPECT_EQ(MPoint::origin * t, MPoint(1, 2, 3, 1));
    // A projective column 3 leaves w as the product gives it.
    ref::M4 proj = ref::identity();
    proj.m[2][3] = 1.0;  // w' = z + w
    // The new w is 1 + 1 = 2, and x, y and z are not divided by it.
    const MPoint q = MPoint(2, 4, 1) * ref::toHost(proj);
    EXPECT_EQ(q, MPoint(2, 4, 1, 2));
    // Column product M * p.
    EXPECT_EQ(t * MPoint(1, 1, 1), MPoint(1, 1, 1, 7));
}

TEST(MPoint, DifferenceCartesianisesWhenWIsNotOne)
{
    expectVec(MPoint(5, 7, 9) - MPoint(1, 2, 3), 4, 5, 6);
    // The first point stands for (2, 3, 4), and subtracting (1, 1, 1) leaves (1, 2, 3).
    expectVec(MPoint(4, 6, 8, 2) - MPoint(1, 1, 1), 1, 2, 3);
    expectVec(MPoint(2, 2, 2) - MPoint(3, 3, 3, 3), 1, 1, 1);
    EXPECT_NEAR(MPoint(2, 4, 6, 2).distanceTo(MPoint(1, 2, 3 + 5)), 5.0, kTol);
    EXPECT_TRUE(MPoint(2, 4, 6, 2).isEquivalent(MPoint(1, 2, 3)));
    EXPECT_FALSE(MPoint(2, 4, 6, 2).isEquivalent(MPoint(1, 2, 3.001)));
}

TEST(MPoint, HomogeneousForms)
{
    MPoint p(2, 4, 6, 2);
    p.cartesianize();
    EXPECT_EQ(p, MPoint(1, 2, 3, 1));
    MPoint r(2, 4, 6, 2);
    // Rationalizing divides x, y and z by w but keeps w, so homogenizing can multiply them back.
    r.rationalize();
    EXPECT_EQ(r, MPoint(1, 2, 3, 2));
    r.homogenize();
    EXPECT_EQ(r, MPoint(2, 4, 6, 2));
    MPoint atInfinity(1, 2, 3, 0);
    // With w = 0 there is nothing to divide by, and the point is left unchanged.
    atInfinity.cartesianize();
    EXPECT_EQ(atInfinity, MPoint(1, 2, 3, 0));
    EXPECT_EQ(MPoint(1, 2, 3) + MVector(1, 1, 1), MPoint(2, 3, 4));
    EXPECT_EQ(MPoint(2, 4, 6, 2) + MVector(1, 1, 1), MPoint(2, 3, 4));
    EXPECT_EQ(MPoint(MVector(1, 2, 3)), MPoint(1, 2, 3, 1));
}

TEST(MVector, NormalsTransformByTheInverseTranspose)
{
    // The plane x + y = 0 stretched by 2 along X becomes x / 2 + y = 0.
    const MMatrix stretch = ref::toHost(ref::mul(ref::scale(2, 1, 1), ref::translate(3, 0, 0)));
    // The inverse transpose halves x, giving (0.5, 1, 0) with length sqrt(1.25), and the result is
    // normalized. Transforming it as an ordinary vector would give (2, 1, 0), which is not
    // perpendicular to the stretched plane. The translation has no influence.
    expectVec(MVector(1, 1, 0).transformAsNormal(stretch), 0.5 / std::sqrt(1.25), 1 / std::sqrt(1.25), 0);
}
