// Tests of interpolating Bezier chains and value curves.
#include "spline_core/chain_fit.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ref::pt;

const double kPi = 3.141592653589793;

// EXPECT_NEAR passes when the difference is at most tol, so a tol of 0.0 asks for exact equality.
// The tests use that for coordinates that must be copied and not computed.
void expectVec(const vec3& v, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

vec3 sub(const vec3& a, const vec3& b)
{
    return vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The vector must not be zero: the division has no guard and would give NaN.
vec3 unit(const vec3& v)
{
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return vec3{v.x / l, v.y / l, v.z / l};
}

// The end tangent offset: 2 e0^ + e1^, normalised, mirrored about the chord e0
// (keep the part along e0, flip the rest), a third of the chord long.
vec3 mirroredEndTangent(const vec3& e0, const vec3& e1)
{
    vec3 a = unit(e0), b = unit(e1);
    // The sum of twice one unit vector and another is at least 1 long, even when the second chord
    // turns straight back, so this unit call cannot divide by zero.
    vec3 d = unit(vec3{2 * a.x + b.x, 2 * a.y + b.y, 2 * a.z + b.z});
    double along = d.x * a.x + d.y * a.y + d.z * a.z;
    double s = std::sqrt(e0.x * e0.x + e0.y * e0.y + e0.z * e0.z) / 3;
    return vec3{(2 * along * a.x - d.x) * s, (2 * along * a.y - d.y) * s, (2 * along * a.z - d.z) * s};
}

// A segment whose control points are all -9, a value no fit here produces, so that a test can tell
// whether an output was written.
bezier sentinel()
{
    return ref::seg(pt(-9, -9, -9), pt(-9, -9, -9), pt(-9, -9, -9), pt(-9, -9, -9));
}

TEST(FitBeziers, TwoPointsGiveOneStraightSegment)
{
    point P[2] = {pt(0, 0, 0, 0.5), pt(3, 0, 0, 2)};
    bezier out = sentinel();
    // A stale length, to show that the fit resets it to 0 and does not leave the old value.
    out.length = 4;
    ASSERT_EQ(fit_beziers_through_points(&out, P, 2), STATUS_OK);
    // Two points take a path of their own with the factors 0.333333333 and 0.666666666: 3 times
    // these is 0.999999999 and 1.999999998. The tolerance of 1e-15 would reject exact thirds.
    expectVec(out.p2, 0.999999999, 0, 0, 1e-15);
    expectVec(out.p3, 1.999999998, 0, 0, 1e-15);
    EXPECT_EQ(out.p1.w, 0.5);
    EXPECT_EQ(out.p4.w, 2.0);
    EXPECT_EQ(out.length, 0.0);
    EXPECT_EQ(out.param_table, nullptr);
}

TEST(FitBeziers, CollinearEvenPointsGiveStraightThirds)
{
    point P[3] = {pt(0, 0, 0), pt(1, 0, 0), pt(2, 0, 0)};
    bezier out[2] = {sentinel(), sentinel()};
    ASSERT_EQ(fit_beziers_through_points(out, P, 3), STATUS_OK);
    expectVec(out[0].p2, 1.0 / 3, 0, 0);  // T[0] along the chord, |e0| / 3 long
    // With end offsets of 1/3 the middle one is ((2 - 0) - 1/3 - 1/3) / 4 = 1/3, so the handles
    // lie at 1 - 1/3 and 1 + 1/3.
    expectVec(out[0].p3, 2.0 / 3, 0, 0);
    expectVec(out[1].p2, 4.0 / 3, 0, 0);
    expectVec(out[1].p3, 5.0 / 3, 0, 0);
    expectVec(out[1].p4, 2, 0, 0, 0.0);
}

TEST(FitBeziers, ChainInterpolatesWithContinuousSecondDerivative)
{
    std::vector<point> P = {pt(0, 0, 0), pt(1, 0.5, 0), pt(1.5, 2, 1), pt(3, 2.5, 0.5),
                            pt(4, 1, -1), pt(6, 1, 0)};
    const int n = static_cast<int>(P.size());
    std::vector<bezier> out(n - 1, sentinel());
    ASSERT_EQ(fit_beziers_through_points(out.data(), P.data(), static_cast<int16_t>(n)), STATUS_OK);

    for (int i = 0; i < n - 1; ++i) {
        expectVec(out[i].p1, P[i].x, P[i].y, P[i].z, 0.0);
        expectVec(out[i].p4, P[i + 1].x, P[i + 1].y, P[i + 1].z, 0.0);
        EXPECT_EQ(out[i].length, 0.0);
    }
    for (int i = 1; i < n - 1; ++i) {
        // First derivative: 3 (p4 - p3) of the left equals 3 (p2 - p1) of the right.
        vec3 dl = sub(out[i - 1].p4, out[i - 1].p3), dr = sub(out[i].p2, out[i].p1);
        // The common factor 3 is left out on both sides, as is the 6 in the second derivative
        // below.
        expectVec(dl, dr.x, dr.y, dr.z, 1e-12);
        // Second derivative: 6 (p2 - 2 p3 + p4) of the left at 1, 6 (p1 - 2 p2 + p3) of the right at 0.
        const bezier& l = out[i - 1];
        const bezier& r = out[i];
        expectVec(vec3{l.p2.x - 2 * l.p3.x + l.p4.x, l.p2.y - 2 * l.p3.y + l.p4.y, l.p2.z - 2 * l.p3.z + l.p4.z},
                  r.p1.x - 2 * r.p2.x + r.p3.x, r.p1.y - 2 * r.p2.y + r.p3.y, r.p1.z - 2 * r.p2.z + r.p3.z,
                  1e-12);
    }
    vec3 t0 = mirroredEndTangent(sub(P[1], P[0]), sub(P[2], P[1]));
    vec3 h0 = sub(out[0].p2, out[0].p1);
    expectVec(h0, t0.x, t0.y, t0.z, 1e-12);
    // Both chords point forward along the chain, as at the start; the last one takes the role of
    // e0. The offset is therefore compared with p4 - p3, which also points forward.
    vec3 tn = mirroredEndTangent(sub(P[n - 1], P[n - 2]), sub(P[n - 2], P[n - 3]));
    vec3 hn = sub(out[n - 2].p4, out[n - 2].p3);
    expectVec(hn, tn.x, tn.y, tn.z, 1e-12);
}

TEST(FitBeziers, RightAngleCornerByHand)
{
    // e0 = x, e1 = y: 2x + y mirrored about x is (2, -1) / sqrt 5, a third long.
    point P[3] = {pt(0, 0, 0), pt(1, 0, 0), pt(1, 1, 0)};
    bezier out[2];
    ASSERT_EQ(fit_beziers_through_points(out, P, 3), STATUS_OK);
    const double r5 = std::sqrt(5.0);
    expectVec(sub(out[0].p2, out[0].p1), 2 / (3 * r5), -1 / (3 * r5), 0);
    // End: e0 = y, e1 = x: (1, 2) mirrored about y is (-1, 2).
    expectVec(sub(out[1].p4, out[1].p3), -1 / (3 * r5), 2 / (3 * r5), 0);
    // T1 = ((P2 - P0) - T0 - T2) / 4.
    expectVec(sub(out[0].p4, out[0].p3), (1 - 2 / (3 * r5) + 1 / (3 * r5)) / 4,
              (1 + 1 / (3 * r5) - 2 / (3 * r5)) / 4, 0);
}

// The count is kept apart from the points so that a case can pass a negative count along with a
// valid array.
struct DegenerateCase {
    const char* name;
    std::vector<point> points;
    int count;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the bytes of the struct.
void PrintTo(const DegenerateCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitBeziersDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(FitBeziersDegenerate, Status32AndNothingWritten)
{
    const DegenerateCase& c = GetParam();
    // Eight segments are more than the four that the longest case would fill, so a write past the
    // expected end shows up too.
    std::vector<bezier> out(8, sentinel());
    EXPECT_EQ(fit_beziers_through_points(out.data(), c.points.empty() ? nullptr : c.points.data(),
                                         static_cast<int16_t>(c.count)),
              STATUS_DEGENERATE_INPUT);
    // Comparing with out[0] only proves that all segments are alike; the check of -9 after the
    // loop ties them to the sentinel.
    for (const bezier& b : out)
        EXPECT_EQ(bezier_equal(&b, &out[0]), 1);
    EXPECT_EQ(out[0].p2.x, -9.0);
}

// Each end tangent normalises the two chords nearest its end, so a zero chord among them is
// refused. The last case shows that a length of 0.5e-7 already counts as zero. The names become
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitBeziersDegenerate,
    ::testing::Values(
        DegenerateCase{"OnePoint", {pt(1, 2, 3)}, 1}, DegenerateCase{"NoPoints", {}, 0},
        DegenerateCase{"NegativeCount", {pt(1, 2, 3)}, -4},
        DegenerateCase{"MiddleEqualsFirst", {pt(0, 0, 0), pt(0, 0, 0), pt(1, 0, 0)}, 3},
        DegenerateCase{"LastTwoEqual", {pt(0, 0, 0), pt(1, 0, 0), pt(2, 1, 0), pt(2, 1, 0)}, 4},
        DegenerateCase{"SecondChordFromEndZero",
                       {pt(0, 0, 0), pt(1, 0, 0), pt(2, 1, 0), pt(2, 1, 0), pt(3, 3, 0)}, 5},
        DegenerateCase{"SecondChordNearlyZero", {pt(0, 0, 0), pt(1, 0, 0), pt(1, 0.5e-7, 0)}, 3}),
    [](const ::testing::TestParamInfo<DegenerateCase>& info) { return std::string(info.param.name); });

TEST(FitBeziers, InteriorZeroChordIsNotTested)
{
    // Points 2 and 3 coincide, but the end tangents use only chords 0, 1 and 3, 4. The relation
    // between interior offsets needs differences of points and no chord length, so the fit
    // succeeds and segment 2 starts and ends at the same place.
    point P[6] = {pt(0, 0, 0), pt(1, 0, 0), pt(2, 1, 0), pt(2, 1, 0), pt(3, 3, 0), pt(4, 3, 1)};
    bezier out[5];
    EXPECT_EQ(fit_beziers_through_points(out, P, 6), STATUS_OK);
    expectVec(out[2].p1, 2, 1, 0, 0.0);
    expectVec(out[2].p4, 2, 1, 0, 0.0);
}

// Handles of one value curve.
struct Handles {
    double in_x, in_y, out_x, out_y;  // p3 of the segment before the key, p2 of the one after
};

// Three keys give two segments, and the middle key is the only one with neighbours on both sides,
// so its handles show the slope rule. The status check is an EXPECT because ASSERT macros need a
// function returning void.
Handles middleHandles(point a, point b, point c)
{
    point keys[3] = {a, b, c};
    bezier out[2];
    EXPECT_EQ(build_value_curve(out, keys, 3), STATUS_OK);
    return Handles{out[0].p3.x, out[0].p3.y, out[1].p2.x, out[1].p2.y};
}

TEST(ValueCurve, ExtremumGetsFlatHandles)
{
    Handles h = middleHandles(pt(0, 0, 0), pt(1, 1, 0), pt(2, 0, 0));
    EXPECT_EQ(h.in_y, 1.0);
    EXPECT_EQ(h.out_y, 1.0);
    EXPECT_NEAR(h.in_x, 2.0 / 3, 1e-15);
    EXPECT_NEAR(h.out_x, 4.0 / 3, 1e-15);
    // Equal neighbouring values count as an extremum too.
    h = middleHandles(pt(0, 0, 0), pt(1, 1, 0), pt(2, 1, 0));
    // The key at 1 has the same value as its successor, so the slope is 0 and the handle stays at
    // 1 exactly, without overshoot.
    EXPECT_EQ(h.out_y, 1.0);
}

TEST(ValueCurve, SlopeIsEasedNearANeighboursValue)
{
    // The outer keys give a central slope of (1 - 0) / (2 - 0) = 0.5, and f equals mid_y because
    // the values span 0 to 1. Closer than 0.4 to either neighbour, the slope is scaled by (1 -
    // cos(pi d / 0.4)) / 2, where d is the smaller of f and 1 - f. For 0.3 the factor is about
    // 0.854 and the slope 0.427.
    struct {
        double mid_y;
        double slope;
    } cases[] = {
        {0.5, 0.5},                                       // middle of the range: central slope
        {0.45, 0.5},                                      // f = 0.45, still within 0.4 .. 0.6
        {0.1, 0.5 * (1 - std::cos(kPi * 0.1 / 0.4)) / 2},  // f = 0.1: about 0.0732
        {0.9, 0.5 * (1 - std::cos(kPi * 0.1 / 0.4)) / 2},  // f = 0.9 mirrors it
        {0.3, 0.5 * (1 - std::cos(kPi * 0.3 / 0.4)) / 2},
    };
    for (const auto& c : cases) {
        Handles h = middleHandles(pt(0, 0, 0), pt(1, c.mid_y, 0), pt(2, 1, 0));
        // The handle lies a third of the unit x interval away, so y changes by slope / 3. For
        // mid_y = 0.3 the incoming handle is at about 0.3 - 0.142 = 0.158, still above the
        // neighbour's 0.
        EXPECT_NEAR(h.in_y, c.mid_y - c.slope / 3, 1e-12) << c.mid_y;
        EXPECT_NEAR(h.out_y, c.mid_y + c.slope / 3, 1e-12) << c.mid_y;
    }
    // Decreasing values: the same easing, negative slope.
    Handles h = middleHandles(pt(0, 1, 0), pt(1, 0.9, 0), pt(2, 0, 0));
    // The central slope is -0.5 and the key is 0.1 of the range from its neighbour, so the factor
    // is about 0.146 and the handle lies near 0.9 - 0.0244 = 0.8756.
    EXPECT_NEAR(h.out_y, 0.9 - 0.5 * (1 - std::cos(kPi / 4)) / 2 / 3, 1e-12);
}

TEST(ValueCurve, LinearKeysGiveLinearHandles)
{
    point keys[3] = {pt(0, 0, 5, 3), pt(1, 0.5, 5), pt(2, 1, 5, 4)};
    bezier out[2];
    ASSERT_EQ(build_value_curve(out, keys, 3), STATUS_OK);
    expectVec(out[0].p1, 0, 0, 0, 0.0);  // z forced to 0, w carried
    EXPECT_EQ(out[0].p1.w, 3.0);
    expectVec(out[0].p2, 1.0 / 3, 1.0 / 6, 0);
    expectVec(out[0].p3, 2.0 / 3, 1.0 / 3, 0);
    expectVec(out[0].p4, 1, 0.5, 0, 0.0);
    expectVec(out[1].p1, 1, 0.5, 0, 0.0);
    expectVec(out[1].p2, 4.0 / 3, 2.0 / 3, 0);
    expectVec(out[1].p3, 5.0 / 3, 5.0 / 6, 0);
    expectVec(out[1].p4, 2, 1, 0, 0.0);
    EXPECT_EQ(out[1].p4.w, 4.0);
}

TEST(ValueCurve, EvaluatesThroughItsKeysByX)
{
    std::vector<point> keys = {pt(0, 0, 0), pt(1, 2, 0), pt(2.5, 1, 0), pt(3, 1.2, 0), pt(5, -1, 0)};
    std::vector<bezier> out(keys.size() - 1);
    ASSERT_EQ(build_value_curve(out.data(), keys.data(), static_cast<int16_t>(keys.size())), STATUS_OK);
    for (size_t i = 0; i < out.size(); ++i) {
        // x(t) is linear: handles at the thirds of the segment's own x interval.
        EXPECT_NEAR(out[i].p2.x, keys[i].x + (keys[i + 1].x - keys[i].x) / 3, 1e-12);
        EXPECT_NEAR(out[i].p3.x, keys[i].x + 2 * (keys[i + 1].x - keys[i].x) / 3, 1e-12);
        // Handles at the thirds turn the cubic x(t) into a straight line, so a point 0.4 along the
        // interval must have t = 0.4. For the second segment X = 1 + 0.4 * 1.5 = 1.6.
        double X = keys[i].x + 0.4 * (keys[i + 1].x - keys[i].x), t;
        ASSERT_EQ(bezier_param_at_x(&t, &out[i], X, 1e-9), STATUS_OK);
        EXPECT_NEAR(t, 0.4, 1e-9);
    }
}

TEST(ValueCurve, TwoKeysUseTheNineDigitThirds)
{
    // With two keys z is kept, here 3, whereas longer curves set it to 0.
    point keys[2] = {pt(0, 0, 3), pt(3, 6, 3)};
    bezier out;
    ASSERT_EQ(build_value_curve(&out, keys, 2), STATUS_OK);
    expectVec(out.p2, 0.999999999, 1.999999998, 3, 1e-15);
    expectVec(out.p3, 1.999999998, 3.999999996, 3, 1e-15);
}

TEST(ValueCurve, EqualOuterXWithMonotonicValuesIsStatus32)
{
    point keys[4] = {pt(0, 0, 0), pt(1, 1, 0), pt(1, 2, 0), pt(1, 3, 0)};
    bezier out[3] = {sentinel(), sentinel(), sentinel()};
    // At key 2 both neighbours have x = 1, so the central slope would be (3 - 1) / (1 - 1). Unlike
    // a refused chain fit, this failure comes after part of the output is written, so a caller
    // cannot count on its array being unchanged.
    EXPECT_EQ(build_value_curve(out, keys, 4), STATUS_DEGENERATE_INPUT);
    // Key 1 (slope (2 - 0) / (1 - 0) = 2) was written before key 2 failed.
    expectVec(out[0].p3, 2.0 / 3, 1 - (1.0 / 3) * 2, 0, 1e-12);
    expectVec(out[1].p2, 1, 1, 0, 1e-12);  // a zero-width x interval after it

    point same_x[3] = {pt(2, 0, 0), pt(2, 1, 0), pt(2, 2, 0)};
    EXPECT_EQ(build_value_curve(out, same_x, 3), STATUS_DEGENERATE_INPUT);
}

TEST(ValueCurve, TooFewKeysIsStatus32)
{
    point keys[1] = {pt(0, 0, 0)};
    bezier out = sentinel();
    EXPECT_EQ(build_value_curve(&out, keys, 1), STATUS_DEGENERATE_INPUT);
    EXPECT_EQ(build_value_curve(&out, keys, 0), STATUS_DEGENERATE_INPUT);
    EXPECT_EQ(out.p2.x, -9.0);
}

TEST(ValueCurve, CosineEasing)
{
    EXPECT_EQ(ease_cosine(0.0), 0.0);
    EXPECT_NEAR(ease_cosine(0.5), 0.5, 1e-15);
    EXPECT_EQ(ease_cosine(1.0), 1.0);
    // 0.25 gives (1 - cos(pi / 4)) / 2, about 0.1464. This is the factor used above for f = 0.1,
    // since 0.1 / 0.4 = 0.25.
    EXPECT_NEAR(ease_cosine(0.25), (1 - std::sqrt(0.5)) / 2, 1e-15);
}

}  // namespace
