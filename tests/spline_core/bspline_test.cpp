// Tests of the clamped uniform B-spline: knots, spans, evaluation against an
// independent recursive Cox-de Boor definition and against Bezier curves.
#include "spline_core/bezier.h"
#include "spline_core/bspline.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ref::pt;

// The textbook recursive definition of N_{i,p}(u) on a knot vector, with the
// usual 0/0 = 0 and the last interval closed at u = 1.
double recursiveBasis(const std::vector<double>& knots, int i, int p, double u)
{
    // Degree zero is 1 on one knot interval and 0 elsewhere. The intervals are half-open, so a u
    // on an interior knot belongs only to the interval it starts, and repeated knots give empty
    // intervals that contribute nothing.
    if (p == 0) {
        int last = static_cast<int>(knots.size()) - 1;
        // At the last knot no half-open interval contains u, so without this branch all weights
        // would be 0 there. With knots 0 0 0 0.25 0.5 0.75 1 1 1 only i = 5, the interval from
        // 0.75 to 1, returns 1.
        if (u == knots[last])  // closing the final non-empty interval
            return (knots[i] < knots[i + 1] && knots[i + 1] == knots[last]) ? 1.0 : 0.0;
        return knots[i] <= u && u < knots[i + 1] ? 1.0 : 0.0;
    }
    double a = 0.0, b = 0.0;
    double d1 = knots[i + p] - knots[i], d2 = knots[i + p + 1] - knots[i + 1];
    // The repeated end knots make some denominators 0, and the term then keeps its initial 0. On
    // the nine knots above, i = 0 and p = 2 has d1 = 0 and d2 = 0.25, so only the second term
    // counts.
    if (d1 > 0.0)
        a = (u - knots[i]) / d1 * recursiveBasis(knots, i, p - 1, u);
    if (d2 > 0.0)
        b = (knots[i + p + 1] - u) / d2 * recursiveBasis(knots, i + 1, p - 1, u);
    return a + b;
}

std::vector<point> wigglyPoints(int n)
{
    std::vector<point> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(pt(i, std::sin(1.3 * i), 0.5 * std::cos(0.7 * i) + 0.1 * i * i));
    return pts;
}

TEST(BSpline, KnotVectorIsClampedAndUniform)
{
    std::vector<point> pts = wigglyPoints(6);
    bspline c{};
    ASSERT_EQ(bspline_init(&c, pts.data(), 6, 2), STATUS_OK);
    // n + p + 1 = 6 + 2 + 1 knots: p + 1 equal ones at each end, and the interior ones 1 / (n - p)
    // = 1/4 apart.
    ASSERT_EQ(c.num_knots, 9);
    const double expected[9] = {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1};
    for (int k = 0; k < 9; ++k)
        EXPECT_DOUBLE_EQ(c.knots[k], expected[k]) << k;
    EXPECT_EQ(c.num_control_points, 6);
    EXPECT_EQ(c.degree, 2);
    EXPECT_NE(c.control_points, pts.data());  // its own copy
    bspline_free(&c);
    EXPECT_EQ(c.knots, nullptr);
    EXPECT_EQ(c.control_points, nullptr);
    bspline_free(&c);  // harmless twice
}

TEST(BSpline, DegreeThreeOnFourPointsIsTheBezier)
{
    point pts[4] = {pt(0, 0, 0), pt(1, 2, -1), pt(3, 2, 0.5), pt(4, -1, 2)};
    bspline c{};
    // With n = p + 1 there is no interior knot, so the single span covers 0 to 1 and the basis
    // reduces to the Bernstein polynomials of a Bezier segment.
    ASSERT_EQ(bspline_init(&c, pts, 4, 3), STATUS_OK);
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(c.knots[k], knots[k]);
    bezier b{};
    blue_haired_lawyer(&b, &pts[0], &pts[1], &pts[2], &pts[3]);
    for (int k = 0; k <= 20; ++k) {
        double u = k / 20.0;
        vec3 got;
        ASSERT_EQ(bspline_eval(&got, &c, u), STATUS_OK);
        point expect;
        lionel_hutz(&expect, &b, u);
        vec3 indep = ref::eval(b, u);
        EXPECT_NEAR(got.x, expect.x, 1e-12);
        EXPECT_NEAR(got.y, expect.y, 1e-12);
        EXPECT_NEAR(got.z, expect.z, 1e-12);
        EXPECT_NEAR(got.x, indep.x, 1e-12);
        EXPECT_NEAR(got.z, indep.z, 1e-12);
    }
    bspline_free(&c);
}

TEST(BSpline, DegreeOneIsThePolylineAtUniformKnots)
{
    std::vector<point> pts = wigglyPoints(5);
    bspline c{};
    ASSERT_EQ(bspline_init(&c, pts.data(), 5, 1), STATUS_OK);
    for (int j = 0; j < 4; ++j)
        for (double f : {0.0, 0.3, 0.5}) {
            // Five points at degree 1 put the knots at quarters, so u lies in span j at local
            // fraction f. For j = 2 and f = 0.3, u is 0.575, three tenths of the way from pts[2]
            // to pts[3].
            double u = (j + f) / 4.0;
            vec3 got;
            ASSERT_EQ(bspline_eval(&got, &c, u), STATUS_OK);
            EXPECT_NEAR(got.x, pts[j].x + f * (pts[j + 1].x - pts[j].x), 1e-12);
            EXPECT_NEAR(got.y, pts[j].y + f * (pts[j + 1].y - pts[j].y), 1e-12);
            EXPECT_NEAR(got.z, pts[j].z + f * (pts[j + 1].z - pts[j].z), 1e-12);
        }
    bspline_free(&c);
}

class BSplineDegree : public ::testing::TestWithParam<int> {};

TEST_P(BSplineDegree, MatchesTheRecursiveDefinition)
{
    int p = GetParam();
    // Four more points than the degree gives four non-empty spans at each degree, with interior
    // knots at 0.25, 0.5 and 0.75. The step of 1/40 below lands on them at k = 10, 20 and 30.
    int n = p + 4;
    std::vector<point> pts = wigglyPoints(n);
    bspline c{};
    ASSERT_EQ(bspline_init(&c, pts.data(), n, p), STATUS_OK);
    // The reference runs on the curve's own knots, so this test covers evaluation only; the knot
    // values have their own test.
    std::vector<double> knots(c.knots, c.knots + c.num_knots);
    for (int k = 0; k <= 40; ++k) {
        double u = k / 40.0;
        vec3 got;
        ASSERT_EQ(bspline_eval(&got, &c, u), STATUS_OK) << u;
        double x = 0, y = 0, z = 0, sum = 0;
        for (int i = 0; i < n; ++i) {
            double w = recursiveBasis(knots, i, p, u);
            sum += w;
            x += w * pts[i].x;
            y += w * pts[i].y;
            z += w * pts[i].z;
        }
        // The weights must sum to 1 for any u in range. A failure here points to the knots or to
        // recursiveBasis, not to bspline_eval.
        EXPECT_NEAR(sum, 1.0, 1e-12);
        EXPECT_NEAR(got.x, x, 1e-10) << "u " << u;
        EXPECT_NEAR(got.y, y, 1e-10) << "u " << u;
        EXPECT_NEAR(got.z, z, 1e-10) << "u " << u;
    }
    bspline_free(&c);
}

INSTANTIATE_TEST_SUITE_P(Degrees, BSplineDegree, ::testing::Values(0, 1, 2, 3, 5, 11));

TEST(BSpline, EndsAndParametersOutsideTheKnotRange)
{
    std::vector<point> pts = wigglyPoints(7);
    bspline c{};
    ASSERT_EQ(bspline_init(&c, pts.data(), 7, 3), STATUS_OK);
    int span = -1;
    ASSERT_EQ(bspline_find_span(&span, &c, 1.0), STATUS_OK);
    EXPECT_EQ(span, 6);  // n - 1
    ASSERT_EQ(bspline_find_span(&span, &c, 0.0), STATUS_OK);
    EXPECT_EQ(span, 3);  // p: the first non-empty span
    vec3 out{9, 9, 9};
    ASSERT_EQ(bspline_eval(&out, &c, 1.0), STATUS_OK);
    EXPECT_NEAR(out.x, pts[6].x, 1e-12);
    EXPECT_NEAR(out.y, pts[6].y, 1e-12);
    EXPECT_NEAR(out.z, pts[6].z, 1e-12);
    ASSERT_EQ(bspline_eval(&out, &c, 0.0), STATUS_OK);
    EXPECT_NEAR(out.y, pts[0].y, 1e-12);

    vec3 untouched{9, 9, 9};
    // The range check has no tolerance: even the next double above 1 is refused. NaN compares
    // false with everything, so it needs a check that fails unless u is proved to be inside.
    for (double u : {1.0000001, std::nextafter(1.0, 2.0), -1e-12, -1.0, 2.0,
                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        out = untouched;
        EXPECT_EQ(bspline_eval(&out, &c, u), STATUS_BSPLINE_PARAM_OUT_OF_RANGE) << u;
        EXPECT_EQ(out.x, 9.0);
        EXPECT_EQ(bspline_find_span(&span, &c, u), STATUS_BSPLINE_PARAM_OUT_OF_RANGE);
    }
    bspline_free(&c);
}

TEST(BSpline, UnusableDegreeOrTooFewPointsIsRefused)
{
    std::vector<point> pts = wigglyPoints(14);
    // Too few points for the degree (3 for 3, 1 for 1), a degree above 11 although 14 points would
    // be enough for 12, a negative degree, and no points at all.
    struct {
        int n, p;
    } cases[] = {{3, 3}, {1, 1}, {14, 12}, {5, -1}, {0, 0}};
    for (auto k : cases) {
        bspline c{};
        EXPECT_EQ(bspline_init(&c, pts.data(), k.n, k.p), STATUS_DEGENERATE_INPUT) << k.n << " " << k.p;
        // A refused init leaves both pointers null, so evaluating such a curve reports a status
        // and freeing it is allowed.
        EXPECT_EQ(c.knots, nullptr);
        EXPECT_EQ(c.control_points, nullptr);
        vec3 out;
        EXPECT_EQ(bspline_eval(&out, &c, 0.5), STATUS_BSPLINE_PARAM_OUT_OF_RANGE);
        bspline_free(&c);
    }
    // The smallest curve of each degree works: n = p + 1.
    bspline c{};
    ASSERT_EQ(bspline_init(&c, pts.data(), 12, 11), STATUS_OK);
    vec3 out;
    EXPECT_EQ(bspline_eval(&out, &c, 0.37), STATUS_OK);
    bspline_free(&c);
}

}  // namespace
