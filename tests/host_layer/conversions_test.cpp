/*
 * Checks the helpers that carry matrices, vectors and axis codes between the host's row-vector
 * form and the core's column-vector types. A host matrix maps a point as p * M with its
 * translation in row 3, while a transform maps it as R p + t, so one path must transpose the 3x3
 * block and the frame path must not. Entries are small distinct integers compared exactly, so a
 * swapped index shows at once. The remaining tests pin the edge cases: unknown axis codes, a zero
 * projection target, matrices without an inverse and long strings.
 */
#include "host_layer/conversions.h"

#include <maya/MMatrix.h>
#include <maya/MPoint.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

// Row i is the image of axis i, so the point (1, 0, 0) lands on (0, 1, 0) + (1, 2, 3) = (1, 3, 3).
MMatrix rotZ90WithTranslation()
{
    // 90 degrees about Z in the host's row form, translated by (1, 2, 3).
    const double m[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    return MMatrix(m);
}

TEST(Conversions, TransformFromMatrixTransposesAndTakesRowThree)
{
    const transform T = transformFromMatrix(rotZ90WithTranslation());
    const double expected[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(T.rotation_matrix.m[r][c], expected[r][c]) << r << "," << c;
    EXPECT_EQ(T.translation.x, 1.0);
    EXPECT_EQ(T.translation.y, 2.0);
    EXPECT_EQ(T.translation.z, 3.0);

    // R p + t agrees with the host's p * M for a point.
    const MPoint hostImage = MPoint(1.0, 0.0, 0.0) * rotZ90WithTranslation();
    // R p takes column 0 of the transposed block, (0, 1, 0); adding t gives (1, 3, 3), the same as
    // the host.
    vec3 p{1.0, 0.0, 0.0}, Rp;
    mat3_mul_vec(&Rp, &T.rotation_matrix, &p);
    EXPECT_DOUBLE_EQ(Rp.x + T.translation.x, hostImage.x);
    EXPECT_DOUBLE_EQ(Rp.y + T.translation.y, hostImage.y);
    EXPECT_DOUBLE_EQ(Rp.z + T.translation.z, hostImage.z);
}

TEST(Conversions, RoundTripKeepsMatrixAndResetsColumnThree)
{
    const double m[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    EXPECT_EQ(matrixFromTransform(transformFromMatrix(MMatrix(m))), MMatrix(m));

    // A transform has no place for column 3, so the sevens are lost and the way back writes 0, 0,
    // 0, 1 there.
    const double p[4][4] = {{1, 2, 3, 7}, {4, 5, 6, 7}, {7, 8, 9, 7}, {10, 11, 12, 7}};
    const MMatrix back = matrixFromTransform(transformFromMatrix(MMatrix(p)));
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(back(r, 3), r == 3 ? 1.0 : 0.0);
    EXPECT_EQ(back(1, 2), 6.0);
    EXPECT_EQ(back(3, 1), 11.0);
}

TEST(Conversions, ThreeByThreeAndTranslationBlocks)
{
    const double m[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    mat3 b;
    matrixTo3x3(&b, MMatrix(m));
    // The block is transposed: b.m[0][1] is the host's m[1][0], which is 4.
    EXPECT_EQ(b.m[0][1], 4.0);
    EXPECT_EQ(b.m[1][0], 2.0);
    EXPECT_EQ(b.m[2][0], 3.0);
    EXPECT_EQ(b.m[2][2], 9.0);

    double t[3];
    // Takes the sixteen doubles as one flat run, row after row, so row 3 starts at element 12.
    matrixTranslation(t, &m[0][0]);
    EXPECT_EQ(t[0], 10.0);
    EXPECT_EQ(t[1], 11.0);
    EXPECT_EQ(t[2], 12.0);

    double c[3];
    copyVector3(c, t);
    EXPECT_EQ(c[2], 12.0);
}

TEST(Conversions, FrameRowsCrossWithoutTranspose)
{
    const double m[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    frame f;
    // Set before the conversion to show that only the three axes are overwritten.
    f.spline_param = 0.25;
    matrixToRows3x3(&f, &m[0][0]);
    EXPECT_EQ(f.spline_param, 0.25);
    EXPECT_EQ(f.tangent.y, 2.0);
    EXPECT_EQ(f.normal.x, 4.0);
    EXPECT_EQ(f.binormal.z, 9.0);

    const MMatrix back = rows3x3ToMatrix(f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(back(r, c), m[r][c]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back(3, i), i == 3 ? 1.0 : 0.0);
        EXPECT_EQ(back(i, 3), i == 3 ? 1.0 : 0.0);
    }
}

struct AxisCase {
    int code;
    double x, y, z;
};

class AxisVectorTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisVectorTest, UnitVectorOfCode)
{
    const AxisCase c = GetParam();
    const vec3 v = axisVector(c.code);
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.y, c.y);
    EXPECT_EQ(v.z, c.z);
}

// Codes 0 to 2 are the positive axes, 3 and 4 the negative x and y. Every other code tried here,
// negative or large, gives negative z just as 5 does.
INSTANTIATE_TEST_SUITE_P(Conversions, AxisVectorTest,
                         ::testing::Values(AxisCase{0, 1, 0, 0}, AxisCase{1, 0, 1, 0}, AxisCase{2, 0, 0, 1},
                                           AxisCase{3, -1, 0, 0}, AxisCase{4, 0, -1, 0},
                                           AxisCase{5, 0, 0, -1}, AxisCase{6, 0, 0, -1},
                                           AxisCase{-1, 0, 0, -1}, AxisCase{1000, 0, 0, -1}));

TEST(Conversions, ProjectVectorOntoB)
{
    // The dot product is 8 and b's squared length 4, so the result is 2 * (0, 2, 0) = (0, 4, 0).
    const vec3 p = projectVector(vec3{3, 4, 5}, vec3{0, 2, 0});
    EXPECT_DOUBLE_EQ(p.x, 0.0);
    EXPECT_DOUBLE_EQ(p.y, 4.0);
    EXPECT_DOUBLE_EQ(p.z, 0.0);
    // A zero b has no guard: the division by its squared length gives a value that is not finite,
    // not a zero vector.
    const vec3 q = projectVector(vec3{1, 0, 0}, vec3{0, 0, 0});
    EXPECT_FALSE(isfinite(q.x));
}

TEST(Conversions, MatrixInvertibleRefusesOnlyMatricesWithoutInverse)
{
    auto scaled = [](double sx, double sy, double sz) {
        MMatrix m;
        m[0][0] = sx;
        m[1][1] = sy;
        m[2][2] = sz;
        m[3][0] = 5.0;
        return m;
    };
    MMatrix repeatedRow = scaled(1, 1, 1);
    repeatedRow[1][0] = 1.0;
    repeatedRow[1][1] = 0.0;  // row 1 = row 0
    MMatrix notNumber;
    notNumber[2][1] = NAN;
    EXPECT_TRUE(matrixInvertible(MMatrix()));
    // The determinant is only 1e-24, yet the matrix has an inverse, so smallness alone must not
    // refuse it.
    EXPECT_TRUE(matrixInvertible(scaled(1e-8, 1e-8, 1e-8)));
    EXPECT_TRUE(matrixInvertible(scaled(3, -2, 0.5)));
    EXPECT_FALSE(matrixInvertible(scaled(1, 0, 1)));
    EXPECT_FALSE(matrixInvertible(scaled(0, 0, 0)));
    EXPECT_FALSE(matrixInvertible(repeatedRow));
    EXPECT_FALSE(matrixInvertible(notNumber));
}

TEST(Conversions, FormatMString)
{
    EXPECT_EQ(std::string(formatMString("%s %d %.2f", "bone", 3, 1.5).asChar()), "bone 3 1.50");
    // Long output must come back whole, not cut to a fixed buffer.
    EXPECT_EQ(std::string(formatMString("%s", std::string(5000, 'x').c_str()).asChar()).size(), 5000u);
}

}  // namespace
