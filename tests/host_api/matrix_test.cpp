// MMatrix: product order, general inverse, determinants.
#include "reference.h"

#include <maya/MMatrix.h>
#include <maya/MPoint.h>

#include <gtest/gtest.h>

// Checks MMatrix against products, determinants and inverses worked out by hand or built by the
// ref helpers. Vectors are rows, so the left factor of a product acts first and a translation sits
// in row 3. Comparisons are exact where the values are small integers and use a tolerance where
// rounding can enter. Each test builds its own matrices, so the order of the tests does not
// matter.
TEST(MMatrix, DefaultIsIdentityAndIndexingIsRowColumn)
{
    MMatrix m;
    EXPECT_EQ(m, MMatrix::identity);
    m(3, 0) = 5.0;
    m[1][2] = 7.0;
    EXPECT_EQ(m.matrix[3][0], 5.0);
    EXPECT_EQ(m.matrix[1][2], 7.0);
    EXPECT_EQ(m.transpose().matrix[0][3], 5.0);
    m.setToIdentity();
    EXPECT_EQ(m, MMatrix::identity);
    double out[4][4];
    ref::toHost(ref::translate(1, 2, 3)).get(out);
    EXPECT_EQ(out[3][2], 3.0);
}

TEST(MMatrix, LeftFactorActsFirstOnRowVectors)
{
    // Rotate 90 degrees about Z, then translate by (1, 0, 0): X -> Y -> (1, 1, 0).
    const MMatrix r = ref::toHost(ref::rotZ(ref::kPi / 2));
    const MMatrix t = ref::toHost(ref::translate(1, 0, 0));
    EXPECT_TRUE((MPoint(1, 0, 0) * (r * t)).isEquivalent(MPoint(1, 1, 0)));
    // The other order translates first: (2, 0, 0) -> (0, 2, 0).
    EXPECT_TRUE((MPoint(1, 0, 0) * (t * r)).isEquivalent(MPoint(0, 2, 0)));
    // A hand-multiplied product of two general matrices.
    const double a[4][4] = {{1, 2, 0, 0}, {0, 1, 3, 0}, {4, 0, 1, 0}, {0, 0, 0, 2}};
    // Each row of the product mixes the rows of b by a row of a: row 0 is 1 * (0, 1, 0, 0) + 2 *
    // (1, 0, 0, 0) = (2, 1, 0, 0).
    const double b[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 1}};
    const double ab[4][4] = {{2, 1, 0, 0}, {1, 0, 3, 3}, {0, 4, 1, 1}, {0, 0, 0, 2}};
    EXPECT_EQ(MMatrix(a) * MMatrix(b), MMatrix(ab));
    MMatrix c(a);
    c *= MMatrix(b);
    EXPECT_EQ(c, MMatrix(ab));
}

TEST(MMatrix, InverseTimesOriginalIsIdentity)
{
    const double affine[4][4] = {{2, 0.5, 0, 0}, {-1, 3, 0.25, 0}, {0.5, 0, -4, 0}, {7, -8, 9, 1}};
    const double projective[4][4] = {{1, 2, 3, 4}, {0, 1, 5, 6}, {2, 0, 1, 7}, {3, 1, 0, 1}};
    // Needs a row exchange: the leading element is 0.
    const double pivoting[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 3, 0}};
    // Both orders of the product are checked, for a matrix with a last column of (0, 0, 0, 1) and
    // for two without that form.
    for (const auto* m : {affine, projective, pivoting}) {
        const MMatrix a(m);
        EXPECT_LT(ref::maxDiff(a * a.inverse(), ref::identity()), 1e-12);
        EXPECT_LT(ref::maxDiff(a.inverse() * a, ref::identity()), 1e-12);
        EXPECT_FALSE(a.isSingular());
    }
}

TEST(MMatrix, SingularInverseIsIdentity)
{
    // Row 1 is twice row 0, so no inverse exists; the result is then the identity, and callers
    // must ask isSingular() to tell the cases apart.
    const double singular[4][4] = {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_TRUE(MMatrix(singular).isSingular());
    EXPECT_EQ(MMatrix(singular).inverse(), MMatrix::identity);
    EXPECT_EQ(MMatrix(singular).det4x4(), 0.0);
}

TEST(MMatrix, Determinants)
{
    struct Case {
        double m[4][4];
        double det4, det3;
    };
    // det3x3 uses the upper left block alone: the first case gives 2 * 3 * 4 = 24, and det4x4
    // multiplies by the 5 to get 120. The 9s lie below the diagonal and add nothing.
    const Case cases[] = {
        {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {9, 9, 9, 5}}, 120, 24},
        // One row exchange of the identity.
        {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, -1, -1},
        // Expanded by hand along row 1.
        {{{1, 2, 0, 1}, {0, 1, 0, 0}, {3, 0, 1, 0}, {0, 0, 0, 2}}, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MMatrix(c.m).det4x4(), c.det4, 1e-12);
        EXPECT_NEAR(MMatrix(c.m).det3x3(), c.det3, 1e-12);
    }
    EXPECT_NEAR(ref::toHost(ref::rotX(0.7)).det4x4(), 1.0, 1e-12);
}

TEST(MMatrix, AdjointIsDeterminantTimesInverse)
{
    const double m[4][4] = {{1, 2, 3, 4}, {0, 1, 5, 6}, {2, 0, 1, 7}, {3, 1, 0, 1}};
    const MMatrix a(m);
    // The determinant here is -83, which scales up the rounding error of the inverse, hence a
    // wider bound than for the inverse itself.
    EXPECT_LT(ref::maxDiff(a.adjoint(), a.inverse() * a.det4x4()), 1e-10);
}

TEST(MMatrix, Equivalence)
{
    MMatrix a;
    // 1e-11 is inside the default tolerance and 1e-9 is outside it, while == accepts no difference
    // at all.
    a(2, 1) = 1e-11;
    EXPECT_TRUE(a.isEquivalent(MMatrix::identity));
    EXPECT_FALSE(a == MMatrix::identity);
    a(2, 1) = 1e-9;
    EXPECT_FALSE(a.isEquivalent(MMatrix::identity));
}
