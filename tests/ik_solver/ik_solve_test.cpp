// The two-bone solve against closed-form two-bone IK, and autostretch
// against its closed form.
#include "ik_solver/ik_math.h"
#include "ik_reference.h"

#include "testing/host_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using ikref::V3;

namespace {

MPoint mp(V3 v) { return MPoint(v[0], v[1], v[2]); }

struct Posed {
    V3 elbow, end;
    bool solved;
};

// Positions after the solve, rebuilt from the quaternions' components:
// the bend turns the second bone, then the aim turns both about p1.
Posed solve(V3 p1, V3 p2, V3 p3, V3 target, V3 pole, double twist = 0.0)
{
    MQuaternion aim, bend;
    const bool ok = solveTwoBoneIk(aim, bend, mp(p1), mp(p2), mp(p3), mp(target),
                                   MVector(pole[0], pole[1], pole[2]), twist);
    const V3 a = ikref::sub(p2, p1), b = ikref::sub(p3, p2);
    const V3 bBent = ikref::rotate(b, bend.x, bend.y, bend.z, bend.w);
    const V3 a2 = ikref::rotate(a, aim.x, aim.y, aim.z, aim.w);
    const V3 b2 = ikref::rotate(bBent, aim.x, aim.y, aim.z, aim.w);
    return {ikref::add(p1, a2), ikref::add(ikref::add(p1, a2), b2), ok};
}

void expectNear(V3 got, V3 want, double tol = 1e-9)
{
    EXPECT_NEAR(got[0], want[0], tol);
    EXPECT_NEAR(got[1], want[1], tol);
    EXPECT_NEAR(got[2], want[2], tol);
}

struct ReachCase {
    const char* name;
    V3 p1, p2, p3;  // bones of length 3 and 4
    V3 direction;   // towards the target, at distance 5
    V3 pole;        // pole vector (from p1)
};

class TwoBoneClosedForm : public testing::TestWithParam<ReachCase> {};

// |a| = 3, |b| = 4, |t| = 5: the elbow lies 1.8 along the target direction
// and 2.4 towards the pole (the law of cosines), the end on the target.
TEST_P(TwoBoneClosedForm, ElbowAtLawOfCosinesTowardsPole)
{
    const ReachCase& c = GetParam();
    const V3 d = ikref::unit(c.direction);
    const V3 target = ikref::add(c.p1, ikref::mul(d, 5.0));
    const V3 n = ikref::unit(ikref::sub(c.pole, ikref::mul(d, ikref::dot(c.pole, d))));
    const Posed r = solve(c.p1, c.p2, c.p3, target, c.pole);
    ASSERT_TRUE(r.solved);
    expectNear(r.elbow, ikref::add(c.p1, ikref::add(ikref::mul(d, 1.8), ikref::mul(n, 2.4))));
    expectNear(r.end, target);
    EXPECT_NEAR(ikref::len(ikref::sub(r.elbow, c.p1)), 3.0, 1e-12);
    EXPECT_NEAR(ikref::len(ikref::sub(r.end, r.elbow)), 4.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, TwoBoneClosedForm,
    testing::Values(
        ReachCase{"BentPoleOutOfPlane", {0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {1, 0, 0}, {0, 0, 1}},
        ReachCase{"BentPoleOpposite", {0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {1, 0, 0}, {0, -1, 0}},
        ReachCase{"StraightChain", {0, 0, 0}, {3, 0, 0}, {7, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        ReachCase{"StraightChainObliqueTarget", {0, 0, 0}, {3, 0, 0}, {7, 0, 0}, {1, 2, 2}, {0, 1, -1}},
        ReachCase{"FoldedChain", {0, 0, 0}, {3, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        ReachCase{"OffsetRoot", {1, 2, 3}, {1, 2, 6}, {1, 6, 6}, {-2, 1, 0.5}, {0.3, -1, 2}}),
    [](const testing::TestParamInfo<ReachCase>& info) { return info.param.name; });

TEST(TwoBoneSolve, TargetBeyondReachStraightensTowardsIt)
{
    const V3 target = {0, 0, 10};
    const Posed r = solve({0, 0, 0}, {0, 3, 0}, {4, 3, 0}, target, {1, 0, 0});
    ASSERT_TRUE(r.solved);
    expectNear(r.elbow, {0, 0, 3});
    expectNear(r.end, {0, 0, 7});
}

TEST(TwoBoneSolve, TargetAtExactReachGivesStraightChain)
{
    const Posed r = solve({0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {7, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(r.solved);
    expectNear(r.elbow, {3, 0, 0});
    expectNear(r.end, {7, 0, 0});
}

TEST(TwoBoneSolve, TargetTooNearFoldsChain)
{
    // |t| = |b| - |a| = 1: folded, the end one unit along t, the elbow behind.
    const Posed r = solve({0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(r.solved);
    expectNear(r.elbow, {-3, 0, 0}, 1e-7);
    expectNear(r.end, {1, 0, 0}, 1e-7);
}

TEST(TwoBoneSolve, TwistTurnsElbowAboutRootTargetLine)
{
    const V3 p1 = {0, 0, 0}, target = {3, 4, 0};
    const V3 axis = ikref::unit(target);
    const Posed base = solve(p1, {0, 3, 0}, {4, 3, 0}, target, {0, 0, 1});
    for (double twist : {0.7, -1.9, 3.0}) {
        const Posed r = solve(p1, {0, 3, 0}, {4, 3, 0}, target, {0, 0, 1}, twist);
        expectNear(r.elbow, ikref::rotateAxis(base.elbow, axis, twist));
        expectNear(r.end, target);
    }
}

TEST(TwoBoneSolve, PoleAlongTargetSkipsPoleAlignment)
{
    // No pole plane: the chain keeps its own bend plane (XY) and reaches.
    const Posed r = solve({0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {5, 0, 0}, {2, 0, 0});
    ASSERT_TRUE(r.solved);
    expectNear(r.end, {5, 0, 0});
    EXPECT_NEAR(r.elbow[2], 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(r.elbow[1]), 2.4, 1e-9);
}

// Bones (0,3,0) and (4,0,0), target (5,0,0): no bend is needed (cos 0) and
// the aim turns the chain about -Z, putting the elbow at (1.8, 2.4, 0). A
// pole at angle pi - d from +Y (about X) is within the snap when
// 1 - cos d < 1e-4 (d < 0.01414): a half turn about the target direction puts
// the elbow at (1.8, -2.4, 0); beyond it the elbow turns onto the pole.
TEST(TwoBoneSolve, NearlyOppositePoleSnapsToHalfTurn)
{
    const struct {
        double d;
        bool snaps;
    } cases[] = {{0.0, true}, {0.01, true}, {0.014, true}, {0.0142, false}, {0.02, false}, {0.3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        const Posed r = solve({0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {5, 0, 0}, {0, -std::cos(c.d), std::sin(c.d)});
        ASSERT_TRUE(r.solved);
        const double d = c.snaps ? 0.0 : c.d;
        expectNear(r.elbow, {1.8, -2.4 * std::cos(d), 2.4 * std::sin(d)});
        expectNear(r.end, {5, 0, 0});
    }
}

// Beyond reach the chain is straight along the target, and its roll comes
// from the first bone's part perpendicular to the old root-to-end line c:
// aPerp of a = (0,3,0) against c = (4,3,0) is (-1.44, 1.92, 0). The bend
// straightens b onto +Y, the aim turns +Y onto the target's +Z (a quarter
// turn about X: aPerp becomes (-1.44, 0, 1.92)), and the pole alignment turns
// about Z until aPerp's XY part (length 1.44) points along the pole (1,1,0).
TEST(TwoBoneSolve, StraightenedChainRollsItsBendTowardsPole)
{
    MQuaternion aim, bend;
    ASSERT_TRUE(solveTwoBoneIk(aim, bend, MPoint(0, 0, 0), MPoint(0, 3, 0), MPoint(4, 3, 0), MPoint(0, 0, 10),
                               MVector(1, 1, 0), 0.0));
    const V3 rolled = ikref::rotate({-1.44, 1.92, 0}, aim.x, aim.y, aim.z, aim.w);
    expectNear(rolled, {1.44 / std::sqrt(2.0), 1.44 / std::sqrt(2.0), 1.92});
    expectNear(ikref::rotate({0, 3, 0}, aim.x, aim.y, aim.z, aim.w), {0, 0, 3});
}

TEST(TwoBoneSolve, DegenerateChainsReportNoSolution)
{
    struct Case {
        V3 p1, p2, p3, target, pole;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {4, 3, 0}, {5, 0, 0}, {0, 0, 1}},  // zero first bone
        {{0, 0, 0}, {0, 3, 0}, {0, 3, 0}, {5, 0, 0}, {0, 0, 1}},  // zero second bone
    };
    for (const Case& c : cases) {
        MQuaternion aim(1, 2, 3, 4), bend(1, 2, 3, 4);
        EXPECT_FALSE(solveTwoBoneIk(aim, bend, mp(c.p1), mp(c.p2), mp(c.p3), mp(c.target),
                                    MVector(c.pole[0], c.pole[1], c.pole[2]), 0.3));
        EXPECT_EQ(aim, MQuaternion());
        EXPECT_EQ(bend, MQuaternion());
    }
}

// A target on the first joint folds the chain (cos phi clamped to -1): the
// second bone turns about the bone plane's normal until it lies back along
// the first, b' = -4 * (0, 1, 0). With no target direction the aim, the pole
// and the twist leave it there: elbow (1, 4, 1), end (1, 0, 1).
TEST(TwoBoneSolve, TargetAtFirstJointFoldsChain)
{
    for (double twist : {0.0, 0.3}) {
        SCOPED_TRACE(twist);
        MQuaternion aim, bend;
        ASSERT_TRUE(solveTwoBoneIk(aim, bend, MPoint(1, 1, 1), MPoint(1, 4, 1), MPoint(5, 4, 1), MPoint(1, 1, 1),
                                   MVector(0, 0, 1), twist));
        EXPECT_EQ(aim, MQuaternion());
        const Posed r = solve({1, 1, 1}, {1, 4, 1}, {5, 4, 1}, {1, 1, 1}, {0, 0, 1}, twist);
        expectNear(r.elbow, {1, 4, 1}, 1e-12);
        expectNear(r.end, {1, 0, 1}, 1e-12);
    }
}

TEST(TwoBoneSolve, ChainFoldedOntoItsRootSolves)
{
    // p3 == p1: no root-to-end line and no bone plane.
    const Posed r = solve({0, 0, 0}, {3, 0, 0}, {0, 0, 0}, {0, 5, 0}, {0, 0, 1});
    ASSERT_TRUE(r.solved);
    expectNear(r.end, {0, 5, 0});
    EXPECT_NEAR(ikref::len(r.elbow), 3.0, 1e-12);
    EXPECT_NEAR(ikref::len(ikref::sub(r.end, r.elbow)), 3.0, 1e-12);
    EXPECT_NEAR(r.elbow[1], 2.5, 1e-9);
    EXPECT_NEAR(r.elbow[2], std::sqrt(9.0 - 6.25), 1e-9);
}

TEST(TwoBoneSolve, ZeroPoleVectorStillSolves)
{
    const Posed r = solve({0, 0, 0}, {3, 0, 0}, {7, 0, 0}, {0, 5, 0}, {0, 0, 0});
    ASSERT_TRUE(r.solved);
    expectNear(r.end, {0, 5, 0});
    EXPECT_NEAR(ikref::len(r.elbow), 3.0, 1e-12);
}

// Only the pole's direction counts, however far away it is: bones 3 and 4,
// target 5 along X, so the elbow lies 1.8 along X and 2.4 towards the pole's
// part perpendicular to X. Squaring these poles' components overflows.
TEST(TwoBoneSolve, FarPoleAlignsLikeNearOne)
{
    const double h = 2.4 / std::sqrt(2.0);
    const struct {
        V3 pole, elbow;
    } cases[] = {
        {{0, 0, 1e300}, {1.8, 0, 2.4}},
        {{-1e300, 1e300, 1e300}, {1.8, h, h}},
        {{1e300, -1e300, 0}, {1.8, -2.4, 0}},
    };
    for (const auto& c : cases) {
        const Posed r = solve({0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {5, 0, 0}, c.pole);
        ASSERT_TRUE(r.solved);
        expectNear(r.elbow, c.elbow);
        expectNear(r.end, {5, 0, 0});
    }
}

// ---- autostretch -----------------------------------------------------------

// y at x of the smooth-zone curve, by bisection on x(u) (x increases in u).
double referenceBlend(double lower, double upper, double r)
{
    auto bx = [&](double u) {
        const double s = 1.0 - u;
        return lower * s * s * s + 3.0 * u * s * s + 3.0 * u * u * s + upper * u * u * u;
    };
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (bx(mid) < r ? lo : hi) = mid;
    }
    const double u = 0.5 * (lo + hi), s = 1.0 - u;
    return s * s * s + 3.0 * u * s * s + 3.0 * u * u * s + upper * u * u * u;
}

// Chain p1 (0,0,0), p2 (3,0,0), p3 (3,4,0): total bone length 7.
double factorAt(double smooth, double r)
{
    return computeAutostretchFactor(smooth, MPoint(0, 0, 0), MPoint(3, 0, 0), MPoint(3, 4, 0),
                                    MPoint(0, 7.0 * r, 0));
}

TEST(Autostretch, WithoutSmoothZoneIsDistanceRatioBeyondReach)
{
    EXPECT_DOUBLE_EQ(factorAt(0.0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(factorAt(0.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(factorAt(0.0, 1.5), 1.5);
}

TEST(Autostretch, SmoothZoneFollowsItsBezier)
{
    // smoothStretch 2: zone (0.25, 1.3).
    EXPECT_DOUBLE_EQ(factorAt(2.0, 0.25), 1.0);
    EXPECT_DOUBLE_EQ(factorAt(2.0, 1.3), 1.3);
    EXPECT_DOUBLE_EQ(factorAt(2.0, 2.0), 2.0);
    double previous = 1.0;
    for (double r = 0.3; r < 1.3; r += 0.05) {
        const double f = factorAt(2.0, r);
        EXPECT_NEAR(f, referenceBlend(0.25, 1.3, r), 2e-6) << "r " << r;
        EXPECT_GE(f, previous);
        previous = f;
    }
}

TEST(Autostretch, BlendFailureIsReportedAndStretchesNothing)
{
    hosttest::clearMessages();
    int status = 0;
    // A smooth zone so wide that its curve's Newton search cannot settle.
    testing::internal::CaptureStdout();
    const double f = computeAutostretchFactor(1.7e308, MPoint(0, 0, 0), MPoint(1, 0, 0),
                                              MPoint(1, 1, 0), MPoint(2, 0, 0), &status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 22);
    EXPECT_DOUBLE_EQ(f, 1.0);
    EXPECT_EQ(hosttest::messageTexts(hosttest::MessageKind::Error),
              std::vector<std::string>{"Error calculating IK autostretch"});
}

}  // namespace
