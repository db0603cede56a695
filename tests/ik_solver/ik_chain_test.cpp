// Joint transforms, intervening matrices with stretch and split, chain
// positions and rotations about pivots, checked against hand-worked values
// and independent elementary matrices.
#include "ik_solver/ik_math.h"
#include "ik_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ikref::V3;

namespace {

const double kHalfPi = 1.5707963267948966;

// Copies entry by entry without a transpose, so the reference matrices must share MMatrix's
// layout: points are row vectors on the left and the translation stands in the last row.
MMatrix toMMatrix(const ikref::M4& m)
{
    MMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = m[i][j];
    return r;
}


void expectMatrixNear(const MMatrix& got, const ikref::M4& want, double tol = 1e-12)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << i << "," << j;
}

void expectPointNear(const MPoint& got, V3 want, double tol = 1e-12)
{
    EXPECT_NEAR(got.x / got.w, want[0], tol);
    EXPECT_NEAR(got.y / got.w, want[1], tol);
    EXPECT_NEAR(got.z / got.w, want[2], tol);
}

// MPoint() is (0, 0, 0, 1), so the result is the matrix's translation row. There is no division by
// w, so m has to be affine.
V3 originThrough(const MMatrix& m)
{
    const MPoint p = MPoint() * m;
    return {p.x, p.y, p.z};
}

// axisSign flips the axis: bone(-1, {0, 1, 0}, 2) points along -Y while its length stays positive.
// The bone rotation keeps its default unless the test sets it afterwards.
InterveningTransform bone(int axisSign, V3 axis, double length)
{
    InterveningTransform t;
    t.transformType = 1;
    t.boneLength = length;
    t.boneAxis = MVector(axis[0], axis[1], axis[2]) * axisSign;
    return t;
}

InterveningTransform plain(const MMatrix& m)
{
    InterveningTransform t;
    t.transformType = 0;
    t.transformMatrix = m;
    return t;
}

// Both ends are inclusive. The expected factors run from the higher index down, so {0, 2} means
// refs[2] * refs[1] * refs[0]: a row-vector point meets the last element first.
struct RangeCase {
    int lo, hi;
    std::vector<int> order;  // factors left to right
};

TEST(MatrixRange, ProductsOnlyWithinTheArray)
{
    // Each factor mixes a rotation about a different axis with a translation, so the products do
    // not commute and a reversed order gives different entries.
    const std::vector<ikref::M4> refs = {ikref::product(ikref::rotZ(0.3), ikref::translation({1, 0, 0})),
                                         ikref::product(ikref::rotX(-0.8), ikref::translation({0, 2, 0})),
                                         ikref::product(ikref::rotY(1.1), ikref::translation({0, 0, 3}))};
    std::vector<MMatrix> matrices;
    for (const auto& r : refs) matrices.push_back(toMMatrix(r));
    const RangeCase cases[] = {
        {0, 1, {1, 0}},  {0, 2, {2, 1, 0}}, {1, 2, {2, 1}}, {0, 9, {2, 1, 0}},  // upper end clamped
        {-4, 1, {1, 0}},                                                      // lower end raised to 0
        {2, 1, {}},      {-3, -1, {}},      {5, 9, {}},                        // empty ranges
    };
    for (const RangeCase& c : cases) {
        ikref::M4 want = ikref::identity();
        for (int i : c.order) want = ikref::product(want, refs[static_cast<size_t>(i)]);
        expectMatrixNear(multiplyMatrixRange(matrices, c.lo, c.hi), want);
    }
    expectMatrixNear(multiplyMatrixRange({}, -1, 3), ikref::identity());
}

TEST(InterveningMatrices, BoneTranslationIsStretchedLengthAlongAxis)
{
    std::vector<MMatrix> out;
    // Index 0 lies below split 1, so the first stretch applies: 2.0 * 1.5 = 3 along -Y. Taking the
    // second stretch of 9 would give -18.
    buildInterveningMatrices(out, {bone(-1, {0, 1, 0}, 2.0)}, 1, 1.5, 9.0);
    ASSERT_EQ(out.size(), 1u);
    expectMatrixNear(out[0], ikref::translation({0, -3, 0}));
}

TEST(InterveningMatrices, BoneRotationAndPlainMatrixKept)
{
    InterveningTransform b = bone(1, {1, 0, 0}, 1.0);
    b.boneRotation = MQuaternion(0.5, MVector(0, 0, 1));
    const ikref::M4 plainRef = ikref::product(ikref::rotX(0.4), ikref::translation({5, 6, 7}));
    std::vector<MMatrix> out;
    // With split 0 both elements come after the second joint. The plain matrix must keep its (5,
    // 6, 7) translation unscaled, since a stretch applies to bones only.
    buildInterveningMatrices(out, {b, plain(toMMatrix(plainRef))}, 0, 4.0, 2.0);
    ASSERT_EQ(out.size(), 2u);
    // rotation then translation 2 along X (second stretch: index 0 >= split 0)
    expectMatrixNear(out[0], ikref::product(ikref::rotZ(0.5), ikref::translation({2, 0, 0})));
    expectMatrixNear(out[1], plainRef);
}

struct SplitCase {
    int split;
    V3 firstToSecond, secondToThird;  // where each product takes the origin
};

class ChainSplit : public testing::TestWithParam<SplitCase> {};

// Elements: bone +X length 1, plain translation (0, 10, 0), bone +Z length 1;
// first stretch 2, second stretch 3.
TEST_P(ChainSplit, StretchAndProductsFollowSplit)
{
    const SplitCase& c = GetParam();
    const std::vector<InterveningTransform> elements = {
        bone(1, {1, 0, 0}, 1.0), plain(toMMatrix(ikref::translation({0, 10, 0}))), bone(1, {0, 0, 1}, 1.0)};
    IkChainTransforms chain;
    // The split decides two things at once: which product an element joins and which stretch a
    // bone gets.
    updateChainMatrices(chain, elements, c.split, 2.0, 3.0);
    const V3 a = originThrough(chain.firstToSecond), b = originThrough(chain.secondToThird);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], c.firstToSecond[i], 1e-12);
        EXPECT_NEAR(b[i], c.secondToThird[i], 1e-12);
    }
}

// For split 1 the X bone gives 1 * 2 = 2 before the second joint, and the plain (0, 10, 0) with
// the Z bone's 1 * 3 gives (0, 10, 3) after it. For split 3 the Z bone takes the first stretch
// instead, hence z = 2, and the empty second product leaves the origin in place.
INSTANTIATE_TEST_SUITE_P(Splits, ChainSplit,
                         testing::Values(SplitCase{-1, {0, 0, 0}, {3, 10, 3}},  // negative acts as 0
                                         SplitCase{0, {0, 0, 0}, {3, 10, 3}},
                                         SplitCase{1, {2, 0, 0}, {0, 10, 3}},
                                         SplitCase{2, {2, 10, 0}, {0, 0, 3}},
                                         SplitCase{3, {2, 10, 2}, {0, 0, 0}},
                                         SplitCase{7, {2, 10, 2}, {0, 0, 0}}));  // above n acts as n

TEST(ChainSplit, ClampKeepsRange)
{
    EXPECT_EQ(clampSplit(-5, 3), 0);
    EXPECT_EQ(clampSplit(2, 3), 2);
    EXPECT_EQ(clampSplit(9, 3), 3);
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit in
    // an int. With no elements, 0 is the one valid split.
    EXPECT_EQ(clampSplit(-2147483647 - 1, 0), 0);
}

// Arguments other than translation, rotation and rotate pivot are neutral, so the expected
// positions can be worked out by hand.
MTransformationMatrix joint(V3 t, const MQuaternion& r, V3 pivot = {0, 0, 0})
{
    const double one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
    return makeJointTransform(MVector(t[0], t[1], t[2]), r, one, MPoint(pivot[0], pivot[1], pivot[2]),
                              MVector(), MQuaternion(), MPoint(), MVector(), zero);
}

TEST(ChainPositions, JointsThroughRotatedParentAndInterveningTransform)
{
    IkChainTransforms chain;
    chain.first = joint({1, 0, 0}, MQuaternion(kHalfPi, MVector(0, 0, 1)));
    chain.second = joint({3, 0, 0}, MQuaternion());
    chain.third = makeTranslationTransform(MVector(4, 0, 0));
    MPoint p1, p2, p3;
    computeChainPositions(p1, p2, p3, chain);
    // The first joint's quarter turn sends its local +X to +Y: the second joint, 3 away, lands at
    // (1, 3, 0), and the third, 4 further, at (1, 7, 0).
    expectPointNear(p1, {1, 0, 0});
    expectPointNear(p2, {1, 3, 0});
    expectPointNear(p3, {1, 7, 0});

    // This matrix acts between the second joint and the first joint's space. Its offset lies along
    // the turn axis, so it arrives as z = 5 unrotated.
    chain.firstToSecond = toMMatrix(ikref::translation({0, 0, 5}));
    computeChainPositions(p1, p2, p3, chain);
    expectPointNear(p2, {1, 3, 5});
    expectPointNear(secondJointPivotInChainSpace(chain), {1, 3, 5});
}

TEST(ChainPositions, FirstJointSitsAtItsRotatePivot)
{
    IkChainTransforms chain;
    chain.first = joint({1, 2, 3}, MQuaternion(), {0, 1, 0});
    MPoint p1, p2, p3;
    computeChainPositions(p1, p2, p3, chain);
    expectPointNear(p1, {1, 3, 3});
    expectPointNear(rotatePivotInParent(chain.first), {1, 3, 3});
}

TEST(PivotRotation, TransformTurnsAboutItsPivot)
{
    MTransformationMatrix t = joint({1, 2, 3}, MQuaternion(), {1, 0, 0});
    rotateTransformAboutPivot(t, MQuaternion(kHalfPi, MVector(0, 0, 1)));
    const MMatrix m = t.asMatrix();
    expectPointNear(MPoint(1, 0, 0) * m, {2, 2, 3});  // the pivot stays
    expectPointNear(MPoint(2, 0, 0) * m, {2, 3, 3});  // +X from the pivot turns to +Y
}

TEST(PivotRotation, SecondJointTurnsInChainSpace)
{
    IkChainTransforms chain;
    chain.first = joint({1, 0, 0}, MQuaternion(kHalfPi, MVector(0, 0, 1)));
    // The second joint has a rotation of its own under a turned parent, so a turn applied in its
    // local space, or on the wrong side of the existing one, would put the third joint elsewhere.
    chain.second = joint({3, 0, 0}, MQuaternion(0.4, MVector(1, 0, 0)));
    chain.third = makeTranslationTransform(MVector(4, 0, 0));
    chain.firstToSecond = toMMatrix(ikref::translation({0, 0, 2}));
    MPoint p1, p2, p3;
    computeChainPositions(p1, p2, p3, chain);
    const V3 axis = ikref::unit({1, 1, 1});
    const double angle = 0.9;
    rotateSecondJointAboutPivot(chain, MQuaternion(angle, MVector(axis[0], axis[1], axis[2])));
    MPoint q1, q2, q3;
    computeChainPositions(q1, q2, q3, chain);
    const V3 c2 = {p2.x, p2.y, p2.z};
    // The expected end is worked out on vectors: the offset from the second to the third joint is
    // turned about the axis and added back to the unmoved second joint.
    const V3 want = ikref::add(c2, ikref::rotateAxis(ikref::sub({p3.x, p3.y, p3.z}, c2), axis, angle));
    expectPointNear(q1, {p1.x, p1.y, p1.z});
    expectPointNear(q2, c2);
    expectPointNear(q3, want);
}

struct UniformCase {
    double scale[3], shear[3];
    bool nonUniform;
};

TEST(NonUniformScale, DetectsScaleAndShearBeyondTolerance)
{
    // Deviations of 5e-8 in scale and 1e-8 in shear must fall below the tolerance, 0.001 above it.
    // Each shear component appears alone, one of them negative, so a check that skips a component
    // or the sign fails a row.
    const UniformCase cases[] = {
        {{2, 2, 2}, {0, 0, 0}, false},
        {{2, 2, 2.00000005}, {0, 0, 0}, false},
        {{1, 1, 1}, {0, 0, 1e-8}, false},
        {{1, 1, 1}, {0.001, 0, 0}, true},
        {{1, 1, 1}, {0, 0.001, 0}, true},
        {{1, 1, 1}, {0, 0, -0.001}, true},
        {{1, 2, 1}, {0, 0, 0}, true},
        {{1, 1, 1.1}, {0, 0, 0}, true},
    };
    for (const UniformCase& c : cases) {
        const MTransformationMatrix t = makeJointTransform(
            MVector(1, 2, 3), MQuaternion(0.3, MVector(0, 1, 0)), c.scale, MPoint(), MVector(),
            MQuaternion(), MPoint(), MVector(), c.shear);
        EXPECT_EQ(hasNonUniformScaleOrShear(t), c.nonUniform)
            << c.scale[0] << " " << c.scale[1] << " " << c.scale[2] << " shear " << c.shear[0]
            << " " << c.shear[1] << " " << c.shear[2];
    }
    EXPECT_TRUE(matrixHasNonUniformScaleOrShear(toMMatrix(
        ikref::product(ikref::translation({0, 0, 0}), [] {
            ikref::M4 s = ikref::identity();
            s[1][1] = 3.0;
            return s;
        }()))));
    EXPECT_FALSE(matrixHasNonUniformScaleOrShear(toMMatrix(ikref::rotY(0.7))));
}

}  // namespace
