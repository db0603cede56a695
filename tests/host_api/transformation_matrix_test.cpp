// MTransformationMatrix: composition in the host's order and decomposition
// of matrices back into components.
#include "reference.h"

#include <maya/MEulerRotation.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MQuaternion.h>
#include <maya/MTransformationMatrix.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tests check MTransformationMatrix against products of elementary matrices from ref::, so the
// expected order of factors is spelled out here and not taken from the class under test. Full
// holds one set of components and yields both sides of the comparison: build() feeds the setters,
// while scalePart(), rotatePart() and all() multiply the reference factors. The Decompose cases go
// the other way, from a known product back to scale, shear, angles and translation. Points are row
// vectors throughout, so the leftmost factor of a product acts first.
constexpr double kTol = 1e-12;
using TM = MTransformationMatrix;

// Array form of ref::translate, so that the three-element fields of Full can be passed whole to
// chain().
ref::M4 translate(const double v[3])
{
    return ref::translate(v[0], v[1], v[2]);
}

// Multiplies from left to right, starting at the identity, so the first matrix listed is the first
// to act on a row vector. An empty list gives the identity.
ref::M4 chain(std::initializer_list<ref::M4> ms)
{
    ref::M4 r = ref::identity();
    for (const ref::M4& m : ms) r = ref::mul(r, m);
    return r;
}

// Every component set, with the reference matrix built from hand-written
// factors in the documented order.
struct Full {
    // The scale is non-uniform and the angles differ per axis, so exchanging two factors generally
    // changes the product and shows up in the comparison.
    double sp[3] = {1, 2, 3}, s[3] = {2, 3, 0.5}, sh[3] = {0.3, -0.2, 0.1}, spt[3] = {0.5, 0, -1};
    double rp[3] = {-1, 0.5, 2}, ro[3] = {0.1, 0.2, 0.3}, r[3] = {0.4, -0.5, 0.6}, rpt[3] = {0.2, 0.3, 0.4};
    double t[3] = {5, 6, 7};

    TM build() const
    {
        TM m;
        m.setScale(s, MSpace::kTransform);
        m.setShear(sh, MSpace::kTransform);
        // With balancing off, the pivot is stored without adjusting the pivot translation. The
        // result therefore depends only on the values given, as the reference product requires.
        m.setScalePivot(MPoint(sp[0], sp[1], sp[2]), MSpace::kTransform, false);
        m.setScalePivotTranslation(MVector(spt), MSpace::kTransform);
        m.setRotatePivot(MPoint(rp[0], rp[1], rp[2]), MSpace::kTransform, false);
        m.setRotatePivotTranslation(MVector(rpt), MSpace::kTransform);
        // The orientation is always built in XYZ order, separately from the order of the main
        // rotation, and rotatePart() multiplies its factors the same way.
        m.setRotationOrientation(MEulerRotation(ro[0], ro[1], ro[2], MEulerRotation::kXYZ).asQuaternion());
        // The angles in r are indexed by axis, not by turn. With kZXY the turns are r[2] about Z,
        // then r[0] about X, then r[1] about Y.
        m.setRotation(r, TM::kZXY);
        m.setTranslation(MVector(t), MSpace::kTransform);
        return m;
    }
    ref::M4 scalePart() const
    {
        // Scale and shear act about the pivot, and the pivot translation follows. The pivot (1, 2,
        // 3) goes to the origin, stays there under scale and shear, returns to (1, 2, 3), and spt
        // moves it to (1.5, 2, 2).
        const double nsp[3] = {-sp[0], -sp[1], -sp[2]};
        return chain({translate(nsp), ref::scale(s[0], s[1], s[2]), ref::shear(sh[0], sh[1], sh[2]), translate(sp),
                      translate(spt)});
    }
    ref::M4 rotatePart() const
    {
        // The orientation comes before the rotation, both about the rotate pivot. The pivot (-1,
        // 0.5, 2) itself is unaffected by the turns and ends at (-0.8, 0.8, 2.4) once rpt is
        // added.
        const double nrp[3] = {-rp[0], -rp[1], -rp[2]};
        const ref::M4 orient = chain({ref::rotX(ro[0]), ref::rotY(ro[1]), ref::rotZ(ro[2])});
        const ref::M4 rot = chain({ref::rotZ(r[2]), ref::rotX(r[0]), ref::rotY(r[1])});
        return chain({translate(nrp), orient, rot, translate(rp), translate(rpt)});
    }
    // The main translation is in neither part, so it is appended last and is not scaled or turned.
    ref::M4 all() const { return chain({scalePart(), rotatePart(), translate(t)}); }
};

}  // namespace

TEST(MTransformationMatrix, DefaultIsIdentity)
{
    EXPECT_EQ(TM().asMatrix(), MMatrix::identity);
    double s[3], sh[3];
    TM().getScale(s, MSpace::kTransform);
    TM().getShear(sh, MSpace::kTransform);
    EXPECT_EQ(s[0] * s[1] * s[2], 1.0);
    EXPECT_EQ(sh[0] + sh[1] + sh[2], 0.0);
    EXPECT_EQ(TM().rotationOrder(), TM::kXYZ);
}

TEST(MTransformationMatrix, ComposesInTheHostsOrder)
{
    const Full f;
    const TM m = f.build();
    EXPECT_LT(ref::maxDiff(m.asMatrix(), f.all()), kTol);
    // The partial matrices include their own pivots and pivot translations, and the rotate matrix
    // includes the orientation as well. Neither contains the main translation.
    EXPECT_LT(ref::maxDiff(m.asScaleMatrix(), f.scalePart()), kTol);
    EXPECT_LT(ref::maxDiff(m.asRotateMatrix(), f.rotatePart()), kTol);
    // The bound is looser than kTol because the rounding of the inversion and of the extra product
    // both enter here.
    EXPECT_LT(ref::maxDiff(m.asMatrixInverse() * m.asMatrix(), ref::identity()), 1e-10);
}

TEST(MTransformationMatrix, PivotsAndShearMovePointsAsExpected)
{
    // Turn 90 degrees about Z around the pivot (1, 0, 0).
    TM r;
    r.setRotatePivot(MPoint(1, 0, 0), MSpace::kTransform, false);
    r.rotateTo(MQuaternion(ref::kPi / 2, MVector::zAxis));
    // Relative to the pivot the point is (1, 0, 0), the turn makes it (0, 1, 0), and adding the
    // pivot back gives (1, 1, 0). The next check confirms that the pivot itself stays put.
    EXPECT_TRUE((MPoint(2, 0, 0) * r.asMatrix()).isEquivalent(MPoint(1, 1, 0)));
    EXPECT_TRUE((MPoint(1, 0, 0) * r.asMatrix()).isEquivalent(MPoint(1, 0, 0)));
    // Scale by 2 around (1, 1, 1).
    TM s;
    const double two[3] = {2, 2, 2};
    s.setScale(two, MSpace::kTransform);
    s.setScalePivot(MPoint(1, 1, 1), MSpace::kTransform, false);
    EXPECT_TRUE((MPoint(1, 1, 1) * s.asMatrix()).isEquivalent(MPoint(1, 1, 1)));
    // The offset from the pivot is (1, 0, 0). It doubles to (2, 0, 0), which lands on (3, 1, 1).
    EXPECT_TRUE((MPoint(2, 1, 1) * s.asMatrix()).isEquivalent(MPoint(3, 1, 1)));
    // Shear xy moves x by y.
    TM h;
    const double xy[3] = {1, 0, 0};
    h.setShear(xy, MSpace::kTransform);
    EXPECT_TRUE((MPoint(0, 1, 0) * h.asMatrix()).isEquivalent(MPoint(1, 1, 0)));
}

// The components must be ones that decomposition can return unchanged. The same rotation has a
// second set of angles, with the outer two shifted by pi and the middle one replaced by pi minus
// itself, so each case keeps its middle angle within a quarter turn. For kYZX that is the Z angle,
// 1.0. A zero scale would not fit either, since it erases a row.
struct DecomposeCase {
    const char* name;
    double s[3], sh[3], r[3];
    TM::RotationOrder order;
};

class Decompose : public ::testing::TestWithParam<DecomposeCase> {};

TEST_P(Decompose, RoundTripsScaleShearRotationTranslation)
{
    const DecomposeCase c = GetParam();
    const ref::M4 rot = [&] {
        // The two enums list the orders in the same sequence but start at different numbers:
        // TM::kXYZ is 1 and MEulerRotation::kXYZ is 0, hence the minus one.
        const MEulerRotation e(c.r[0], c.r[1], c.r[2], static_cast<MEulerRotation::RotationOrder>(c.order - 1));
        ref::M4 m;
        e.asMatrix().get(m.m);
        return m;
    }();
    // There are no pivots or orientation here, since a plain matrix cannot give them back
    // separately.
    const ref::M4 m = chain({ref::scale(c.s[0], c.s[1], c.s[2]), ref::shear(c.sh[0], c.sh[1], c.sh[2]), rot,
                             ref::translate(-3, 4, 0.5)});
    TM d;
    const double zero[3] = {0, 0, 0};
    // Assigning a matrix keeps the rotation order already set, so the order has to be chosen
    // first. Otherwise the angles would be reported in the default kXYZ and the order check below
    // would fail for the other cases.
    d.setRotation(zero, c.order);
    d = ref::toHost(m);
    EXPECT_LT(ref::maxDiff(d.asMatrix(), m), 1e-12);
    double s[3], sh[3], r[3];
    TM::RotationOrder order;
    d.getScale(s, MSpace::kTransform);
    d.getShear(sh, MSpace::kTransform);
    d.getRotation(r, order);
    EXPECT_EQ(order, c.order);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s[i], c.s[i], 1e-12) << i;
        EXPECT_NEAR(sh[i], c.sh[i], 1e-12) << i;
        // Angles get a wider bound than scale and shear, because recovering them magnifies
        // rounding as the middle angle nears a quarter turn, as with 1.2 in the zyx case.
        EXPECT_NEAR(r[i], c.r[i], 1e-10) << i;
    }
    EXPECT_TRUE(d.getTranslation(MSpace::kTransform).isEquivalent(MVector(-3, 4, 0.5)));
}

// Each of the six rotation orders appears once. The mirrored case has a negative determinant, 2 *
// 1 * -3, and fixes the convention that the reflection comes back as a negative Z scale with the
// other two positive. The name becomes part of the test name, so it must be unique and contain
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decompose,
    ::testing::Values(DecomposeCase{"plain", {1, 1, 1}, {0, 0, 0}, {0.4, -0.5, 0.6}, TM::kXYZ},
                      DecomposeCase{"scaled", {2, 0.5, 3}, {0, 0, 0}, {-2.0, 0.2, 1.0}, TM::kYZX},
                      DecomposeCase{"sheared", {2, 0.5, 3}, {0.3, -0.2, 0.1}, {0.4, -0.5, 0.6}, TM::kZXY},
                      DecomposeCase{"mirrored", {2, 1, -3}, {0.1, 0.2, -0.3}, {0.1, 0.2, 0.3}, TM::kXZY},
                      DecomposeCase{"yxz", {1, 2, 3}, {0, 0.5, 0}, {0.7, 0.1, -0.4}, TM::kYXZ},
                      DecomposeCase{"zyx", {0.25, 4, 1}, {-0.5, 0, 0.25}, {-0.3, 1.2, 0.9}, TM::kZYX}),
    [](const ::testing::TestParamInfo<DecomposeCase>& info) { return std::string(info.param.name); });

TEST(MTransformationMatrix, DecomposingFoldsPivotsAndOrientationIntoTheResult)
{
    const Full f;
    const MMatrix m = f.build().asMatrix();
    const TM d(m);
    EXPECT_LT(ref::maxDiff(d.asMatrix(), m), 1e-12);
    // A 4x4 matrix does not record where its pivots were. Their effect moves into the translation,
    // and the orientation merges into the rotation, so these components come back neutral while
    // the product stays the same.
    EXPECT_EQ(d.rotatePivot(MSpace::kTransform), MPoint::origin);
    EXPECT_EQ(d.scalePivot(MSpace::kTransform), MPoint::origin);
    EXPECT_EQ(d.rotationOrientation(), MQuaternion::identity);
}

TEST(MTransformationMatrix, CollapsedAxisStillReproducesTheMatrix)
{
    // Zero scale on X empties the first row, so the rotation cannot be read from that row
    // directly.
    const ref::M4 m = chain({ref::scale(0, 2, 1), ref::rotZ(0.5), ref::translate(1, 2, 3)});
    const TM d(ref::toHost(m));
    EXPECT_LT(ref::maxDiff(d.asMatrix(), m), 1e-12);
    // Two empty rows leave the turn about the remaining axis undetermined. For this reason only
    // the recomposed matrix is compared, not the angles.
    const ref::M4 flat = chain({ref::scale(1, 0, 0), ref::rotY(0.5)});
    EXPECT_LT(ref::maxDiff(TM(ref::toHost(flat)).asMatrix(), flat), 1e-12);
}

TEST(MTransformationMatrix, BalancedPivotsKeepTheMatrix)
{
    const Full f;
    TM m = f.build();
    const MMatrix before = m.asMatrix();
    // With balancing on, the pivot translation takes up the shift that the new pivot would cause,
    // so the whole matrix stays as it was.
    m.setRotatePivot(MPoint(4, -2, 1), MSpace::kTransform, true);
    m.setScalePivot(MPoint(-3, 0, 2), MSpace::kTransform, true);
    EXPECT_LT(ref::maxDiff(m.asMatrix(), before), 1e-12);
    EXPECT_EQ(m.rotatePivot(MSpace::kTransform), MPoint(4, -2, 1));

    // Without balancing only the pivot changes.
    TM u = f.build();
    u.setRotatePivot(MPoint(4, -2, 1), MSpace::kTransform, false);
    EXPECT_EQ(u.rotatePivotTranslation(MSpace::kTransform), MVector(f.rpt));
    // A lower bound proves that the unbalanced pivot really moved the result, so the balanced
    // check above cannot pass merely because pivots have no effect.
    EXPECT_GT(ref::maxDiff(u.asMatrix(), before), 1e-3);
}

TEST(MTransformationMatrix, RotationAccessors)
{
    TM m;
    const MQuaternion q(0.8, MVector(1, 2, -1));
    m.setRotationQuaternion(q.x, q.y, q.z, q.w);
    // Rotations are compared as matrices because q and -q describe the same rotation, and a
    // comparison of components would reject a sign change.
    EXPECT_LT(ref::maxDiff(m.rotation().asMatrix(), q.asMatrix()), kTol);
    double x, y, z, w;
    m.getRotationQuaternion(x, y, z, w);
    EXPECT_LT(ref::maxDiff(MQuaternion(x, y, z, w).asMatrix(), q.asMatrix()), kTol);
    EXPECT_LT(ref::maxDiff(m.eulerRotation().asMatrix(), q.asMatrix()), kTol);

    // Reordering keeps the rotation.
    EXPECT_EQ(m.reorderRotation(TM::kZYX), MS::kSuccess);
    EXPECT_EQ(m.rotationOrder(), TM::kZYX);
    EXPECT_EQ(m.eulerRotation().order, MEulerRotation::kZYX);
    EXPECT_LT(ref::maxDiff(m.asMatrix(), q.asMatrix()), kTol);

    // rotateBy: transform space appends, pre-transform prepends.
    const MQuaternion z90(ref::kPi / 2, MVector::zAxis);
    // Both copies start from the same rotation q. In row-vector terms the appended turn acts after
    // q and the prepended one before it.
    TM a = m, b = m;
    a.rotateBy(z90, MSpace::kTransform);
    b.rotateBy(z90, MSpace::kPreTransform);
    EXPECT_LT(ref::maxDiff(a.asMatrix(), q.asMatrix() * z90.asMatrix()), kTol);
    EXPECT_LT(ref::maxDiff(b.asMatrix(), z90.asMatrix() * q.asMatrix()), kTol);
}

TEST(MTransformationMatrix, InvalidSpaceOrOrderIsRefused)
{
    TM m;
    const double v[3] = {2, 2, 2};
    EXPECT_EQ(m.setScale(v, MSpace::kInvalid), MS::kInvalidParameter);
    EXPECT_EQ(m.setRotation(v, TM::kInvalid), MS::kInvalidParameter);
    // kLast is the end marker after the valid orders, so it checks the upper edge of the range as
    // kInvalid checks the lower.
    EXPECT_EQ(m.setRotation(v, TM::kLast), MS::kInvalidParameter);
    MStatus status;
    m.getTranslation(MSpace::kInvalid, &status);
    EXPECT_EQ(status, MS::kInvalidParameter);
    // The refused calls carried non-neutral values, so an identity here shows that none of them
    // was partly applied.
    EXPECT_EQ(m.asMatrix(), MMatrix::identity);
}
