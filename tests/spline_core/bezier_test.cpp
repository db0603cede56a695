// Tests of the cubic Bezier segment: evaluation, derivatives, curvature,
// splitting, arc length, the arc-length parameter table and copying.
#include "spline_core/bezier.h"
#include "spline_core/exports.h"
#include "spline_core/pws.h"
#include "spline_core/status.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ref::pt;
using ref::seg;

// Compares x, y and z against an absolute tolerance. A point can be passed as well, but its w is
// then not looked at, so tests that care about w check it separately. A tolerance of 0.0 demands
// exact equality.
void expectVec(const vec3& v, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Evenly spaced control points make x(t) = 3t, so the speed is 3 everywhere, the length is 3, and
// the fraction of arc length equals the parameter. Several tests below rest on this.
bezier straight()
{
    return seg(pt(0, 0, 0), pt(1, 0, 0), pt(2, 0, 0), pt(3, 0, 0));
}

// A non-planar S-shaped segment.
bezier curved()
{
    return seg(pt(0, 0, 0), pt(1, 2, 0), pt(3, -1, 1), pt(4, 0.5, 0));
}

TEST(Bezier, EvaluatesTheBernsteinForm)
{
    bezier b = seg(pt(0, 0, 0), pt(1, 2, 0), pt(3, 2, 1), pt(4, 0, 0));
    // The 42 in w is a marker: evaluation must write x, y and z and leave w as it was.
    point p = pt(0, 0, 0, 42);
    // Traced by coordinate: x = (0 + 3 + 9 + 4) / 8 = 2, y = (6 + 6) / 8 = 1.5, z = 3 / 8 = 0.375.
    lionel_hutz(&p, &b, 0.5);  // (p1 + 3 p2 + 3 p3 + p4) / 8
    expectVec(p, 2, 1.5, 0.375);
    EXPECT_EQ(p.w, 42.0);
    lionel_hutz(&p, &b, 0);
    expectVec(p, 0, 0, 0, 0.0);
    lionel_hutz(&p, &b, 1);
    expectVec(p, 4, 0, 0, 0.0);
    // The parameter is not clamped to [0, 1]. With t = 2 the weights are -1, 6, -12 and 8, so x =
    // 6 - 36 + 32 = 2, y = 12 - 24 = -12 and z = -12.
    lionel_hutz(&p, &b, 2);  // s = -1: -p1 + 6 p2 - 12 p3 + 8 p4
    expectVec(p, 2, -12, -12);

    bezier c = curved();
    for (double t : {0.1, 0.37, 0.5, 0.81, -0.2, 1.3}) {
        lionel_hutz(&p, &c, t);
        vec3 e = ref::eval(c, t);
        expectVec(p, e.x, e.y, e.z, 1e-12);
    }
}

TEST(Bezier, DerivativesMatchFiniteDifferences)
{
    bezier b = curved();
    // The step is a compromise: the second difference divides by h * h = 1e-10, which magnifies
    // rounding error far more than the division by 2h does. That is why the second derivative gets
    // a tolerance of 1e-3 and the first one 1e-7.
    const double h = 1e-5;
    for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        // At t = 0 and t = 1 one of the samples lies just outside the segment. This works because
        // the cubic continues smoothly past its ends.
        vec3 d, dd, a = ref::eval(b, t - h), c = ref::eval(b, t + h), m = ref::eval(b, t);
        bezier_derivative(&d, &b, t);
        expectVec(d, (c.x - a.x) / (2 * h), (c.y - a.y) / (2 * h), (c.z - a.z) / (2 * h), 1e-7);
        bezier_second_derivative(&dd, &b, t);
        expectVec(dd, (c.x - 2 * m.x + a.x) / (h * h), (c.y - 2 * m.y + a.y) / (h * h),
                  (c.z - 2 * m.z + a.z) / (h * h), 1e-3);
    }
}

TEST(Bezier, CurvatureOfAParabola)
{
    // y = x^2 on [-1, 1] as a degree-raised quadratic; x(t) = 2t - 1.
    bezier b = seg(pt(-1, 1, 0), pt(-1.0 / 3, -1.0 / 3, 0), pt(1.0 / 3, -1.0 / 3, 0), pt(1, 1, 0));
    for (double t : {0.5, 0.75, 0.1}) {
        double x = 2 * t - 1;
        // Curvature here is positive, so the starting value -1 exposes a call that returns OK
        // without writing its result.
        double k = -1;
        EXPECT_EQ(bezier_curvature(&k, &b, t), STATUS_OK);
        // For y = x^2 the curvature is 2 / (1 + 4x^2)^1.5. At t = 0.5, x = 0 gives 2; at t = 0.75,
        // x = 0.5 gives 2 / 2^1.5, about 0.707.
        EXPECT_NEAR(k, 2 / std::pow(1 + 4 * x * x, 1.5), 1e-12) << t;
    }
}

TEST(Bezier, CurvatureWithZeroDerivativeIsStatus13)
{
    bezier collapsed = seg(pt(1, 2, 3), pt(1, 2, 3), pt(1, 2, 3), pt(1, 2, 3));
    bezier cusp = seg(pt(0, 0, 0), pt(0, 0, 0), pt(1, 1, 0), pt(2, 0, 0));  // B'(0) = 0
    // The -7 must survive both failing calls: on a zero derivative the output is left untouched.
    // The cusp fails only where its derivative vanishes, so the same segment succeeds at 0.5.
    double k = -7;
    EXPECT_EQ(bezier_curvature(&k, &collapsed, 0.4), STATUS_ZERO_DERIVATIVE);
    EXPECT_EQ(bezier_curvature(&k, &cusp, 0.0), STATUS_ZERO_DERIVATIVE);
    EXPECT_EQ(k, -7.0);
    EXPECT_EQ(bezier_curvature(&k, &cusp, 0.5), STATUS_OK);
}

TEST(Bezier, SplitPiecesTraceTheSource)
{
    bezier s = straight();
    bezier left, right;
    bezier_split(&s, &left, &right, 0.5);
    expectVec(left.p4, 1.5, 0, 0);
    expectVec(right.p1, 1.5, 0, 0);

    bezier b = curved();
    b.p1.w = 3;
    b.p4.w = 4;
    // The false length makes an inherited cache visible: both pieces must come out with no length
    // and no table, since values measured on the whole segment do not hold for a part of it.
    b.length = 99;
    const double t = 0.3;
    bezier_split(&b, &left, &right, t);
    EXPECT_EQ(left.p1.w, 3.0);
    EXPECT_EQ(right.p4.w, 4.0);
    for (const bezier* piece : {&left, &right}) {
        EXPECT_EQ(piece->length, 0.0);
        EXPECT_EQ(piece->param_table, nullptr);
        EXPECT_EQ(piece->param_table_count, 0);
    }
    for (double u : {0.0, 0.25, 0.6, 1.0}) {
        // Parameter u of the left piece corresponds to t * u on the source, and u of the right
        // piece to t + (1 - t) * u. For t = 0.3 and u = 0.25 these are 0.075 and 0.475.
        vec3 l = ref::eval(left, u), el = ref::eval(b, t * u);
        vec3 r = ref::eval(right, u), er = ref::eval(b, t + (1 - t) * u);
        expectVec(l, el.x, el.y, el.z);
        expectVec(r, er.x, er.y, er.z);
    }

    bezier in_place = b;
    // Output and input are the same object here, so the split must not read a source point after
    // overwriting it. The result is compared with the left piece made from an untouched source.
    bezier_split(&in_place, &in_place, &right, t);  // the left piece over its source
    EXPECT_EQ(bezier_equal(&in_place, &left), 1);
}

TEST(BezierLength, StraightSegmentUsesTheTenDigitWeights)
{
    bezier b = straight();
    // With a constant speed of 3 the quadrature returns 3 times the sum of its weights. That sum
    // is 0.9999999998, hence 2.9999999994 instead of 3.
    EXPECT_NEAR(bezier_length(&b), 2.9999999994, 1e-13);
    EXPECT_NEAR(b.length, 2.9999999994, 1e-13);
    b.length = 7.0;  // a cached length is returned as it is
    EXPECT_EQ(bezier_length(&b), 7.0);
    b.length = -1.0;  // not computed: measured and overwritten
    EXPECT_NEAR(bezier_length(&b), 2.9999999994, 1e-13);
    EXPECT_NEAR(b.length, 2.9999999994, 1e-13);

    // Uneven handles on a line: |B'| is a quadratic, which the rule integrates
    // exactly up to its ten-digit weights.
    bezier uneven = seg(pt(0, 0, 0), pt(0, 0.1, 0), pt(0, 2.5, 0), pt(0, 3, 0));
    EXPECT_NEAR(bezier_length(&uneven), 3.0, 1e-9);
}

TEST(BezierLength, CurvedSegmentIsThreePointGaussLegendre)
{
    bezier b = curved();
    double len = bezier_length(&b);
    // The three-node rule with exact weights on finite-difference speeds.
    const double h = 1e-6, nodes[3] = {0.5 - std::sqrt(0.15), 0.5, 0.5 + std::sqrt(0.15)};
    // Nodes and weights are those for the interval [0, 1], so the weights sum to 1. The speed at
    // each node is the distance between the points h before and h after it, divided by 2h.
    const double weights[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
    double gauss = 0;
    for (int i = 0; i < 3; ++i)
        gauss += weights[i] * ref::dist(ref::eval(b, nodes[i] + h), ref::eval(b, nodes[i] - h)) / (2 * h);
    EXPECT_NEAR(len, gauss, 1e-7);
    // ... and a fair approximation of the true length.
    EXPECT_NEAR(len, ref::arc_length(b, 0, 1), 0.02 * len);
}

TEST(BezierLength, PartialLengthCachesNothing)
{
    bezier b = seg(pt(0, 0, 0), pt(1, 0.3, 0), pt(2, 0.6, 0.2), pt(3, 0.5, 0));
    double full = ref::arc_length(b, 0, 1);
    EXPECT_NEAR(bezier_length_to(&b, 0.3), ref::arc_length(b, 0, 0.3), 1e-4 * full);
    EXPECT_NEAR(bezier_length_to(&b, 0.8), ref::arc_length(b, 0, 0.8), 1e-4 * full);
    // This must be checked before the next line, where bezier_length fills the cache. A partial
    // length stored in b.length would later be returned as the length of the whole segment.
    EXPECT_EQ(b.length, 0.0);
    EXPECT_NEAR(bezier_length_to(&b, 1.0), bezier_length(&b), 1e-15);
    EXPECT_EQ(bezier_length_to(&b, 0.0), 0.0);
    bezier s = straight();
    EXPECT_NEAR(bezier_length_to(&s, 0.5), 1.5 * 0.9999999998, 1e-12);
}

TEST(BezierLength, DegenerateSegmentMeasuresZeroEveryTime)
{
    bezier b = seg(pt(1, 1, 1), pt(1, 1, 1), pt(1, 1, 1), pt(1, 1, 1));
    // Starts from a negative, unmeasured length. The measured zero looks the same as a length not
    // yet computed, so the repeated call must arrive at zero again.
    b.length = -2;
    EXPECT_EQ(bezier_length(&b), 0.0);
    EXPECT_EQ(b.length, 0.0);
    EXPECT_EQ(bezier_length(&b), 0.0);
}

TEST(BezierLength, BisectionFindsTheParameterOfAnArcLength)
{
    bezier b = curved();
    double total = bezier_length(&b);
    for (double f : {0.1, 0.5, 0.77}) {
        double t = bezier_param_at_length_bisect(&b, f * total);
        EXPECT_NEAR(bezier_length_to(&b, t), f * total, 1e-7);
    }
    // A target this close to zero counts as reached at the start, so the answer is exactly 0 and
    // not a tiny positive parameter.
    EXPECT_EQ(bezier_param_at_length_bisect(&b, 0.5e-7), 0.0);
    // A target beyond the segment ends the search at the end instead of hanging.
    EXPECT_NEAR(bezier_param_at_length_bisect(&b, 2 * total), 1.0, 1e-12);
}

// A spline over the given segments with a length cache measured by brute
// force (polylines), as the spline record lays it out: 30 entries per segment.
struct TestSpline {
    // The spline record points into both vectors, so neither may grow once the constructor is
    // done, and the object should not be copied.
    std::vector<bezier> segments;
    std::vector<double> lengths;
    _pws spline{};

    explicit TestSpline(std::vector<bezier> s) : segments(std::move(s))
    {
        int n = static_cast<int>(segments.size());
        int size = 30 * n;
        std::vector<double> seg_len;
        for (const bezier& b : segments)
            seg_len.push_back(ref::arc_length(b, 0, 1, 4000));
        // Sample k lies at t = k / (size - 1) over the whole spline, and n * t splits into segment
        // i and local parameter u. With n = 2 and size = 60, k = 30 gives n * t = 1.017, so i = 1
        // and u = 0.017. At k = 59, n * t is 2, and the clamp to n - 1 turns that into i = 1, u =
        // 1.
        for (int k = 0; k < size; ++k) {
            double t = static_cast<double>(k) / (size - 1);
            int i = std::min(static_cast<int>(n * t), n - 1);
            double u = n * t - i, acc = 0;
            for (int j = 0; j < i; ++j)
                acc += seg_len[j];
            lengths.push_back(acc + ref::arc_length(segments[i], 0, u, 4000));
        }
        spline.num_beziers = n;
        spline.beziers = segments.data();
        spline.length_cache_size = size;
        // Taken only after the loop, because push_back can move the vector's storage.
        spline.length_cache = lengths.data();
    }
    // Releases the tables that bezier_build_param_table attached to the segments. A segment that
    // never got one passes through harmlessly.
    ~TestSpline()
    {
        for (bezier& b : segments)
            bezier_free_table(&b);
    }
};

TEST(BezierParamTable, EntriesSitAtEqualArcLengthSteps)
{
    TestSpline ts({curved(), seg(pt(4, 0.5, 0), pt(5, 2, 0), pt(6, 2, 2), pt(7, 0, 1))});
    // Arc length of the spline before the current segment; each pass adds the segment's own
    // length, so the segments must be visited in order.
    double start = 0;
    for (bezier& b : ts.segments) {
        ASSERT_EQ(bezier_build_param_table(&b, &ts.spline, start), STATUS_OK);
        ASSERT_EQ(b.param_table_count, 15);
        ASSERT_NE(b.param_table, nullptr);
        EXPECT_EQ(b.param_table[0], 0.0);
        EXPECT_EQ(b.param_table[14], 1.0);
        double measured = ref::arc_length(b, 0, 1);
        for (int i = 1; i < 14; ++i) {
            EXPECT_GT(b.param_table[i], b.param_table[i - 1]);
            // The table's target is the quadrature length; the cache is linear
            // between its samples, so allow a little of both.
            EXPECT_NEAR(ref::arc_length(b, 0, b.param_table[i]), i * bezier_length(&b) / 14,
                        0.01 * measured)
                << i;
        }
        start += bezier_length(&b);
    }
    // An existing table is kept as it is.
    bezier& first = ts.segments[0];
    // The -5 marks the table: a rebuild in place would overwrite it, and a new allocation would
    // change the pointer.
    double* table = first.param_table;
    first.param_table[3] = -5;
    EXPECT_EQ(bezier_build_param_table(&first, &ts.spline, 0), STATUS_OK);
    EXPECT_EQ(first.param_table, table);
    EXPECT_EQ(first.param_table[3], -5.0);
}

TEST(BezierParamTable, StraightUniformSegmentGivesUniformParameters)
{
    TestSpline ts({straight()});
    bezier& b = ts.segments[0];
    ASSERT_EQ(bezier_build_param_table(&b, &ts.spline, 0), STATUS_OK);
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(b.param_table[i], i / 14.0, 1e-6) << i;
}

TEST(BezierParamTable, LookupInterpolatesTheTable)
{
    bezier b = straight();
    // The squared spacing deliberately disagrees with the straight segment's true parameters, so
    // the results show that the lookup reads the table. The array is on the stack and must not
    // reach bezier_free_table.
    double table[15];
    for (int i = 0; i < 15; ++i)
        table[i] = (i / 14.0) * (i / 14.0);
    b.param_table = table;
    b.param_table_count = 15;
    double L = bezier_length(&b);
    EXPECT_EQ(bezier_param_at_length(&b, 0.0), 0.0);
    EXPECT_EQ(bezier_param_at_length(&b, L), 1.0);
    EXPECT_EQ(bezier_param_at_length(&b, 2 * L), 1.0);
    // Interpolation alone would give about 1e-7 less than 1 here; a length this close to the end
    // is taken as the end exactly.
    EXPECT_EQ(bezier_param_at_length(&b, L * (1 - 0.5e-7)), 1.0);
    // 3.5 steps fall midway between entries 3 and 4: (9 + 16) / 2 / 196, about 0.0638.
    EXPECT_NEAR(bezier_param_at_length(&b, L * 3.5 / 14), (table[3] + table[4]) / 2, 1e-15);
    EXPECT_NEAR(bezier_param_at_length(&b, L * 7 / 14), table[7], 1e-15);
    EXPECT_EQ(bezier_param_at_length(&b, -L), 0.0);  // far below the start: no read before the table

    bezier none = straight();  // no table: the arc-length fraction
    EXPECT_NEAR(bezier_param_at_length(&none, L / 4), 0.25, 1e-15);
    EXPECT_EQ(bezier_param_at_length(&none, 3 * L), 1.0);
}

TEST(BezierParamTable, LookupStaysOnTheSegment)
{
    // Just below the start the first interval would extrapolate below 0.
    bezier b = straight();
    double table[15];
    for (int i = 0; i < 15; ++i)
        table[i] = i / 14.0;
    b.param_table = table;
    b.param_table_count = 15;
    double L = bezier_length(&b);
    // Extrapolating the first interval would give -0.01, which is limited to 0.
    EXPECT_EQ(bezier_param_at_length(&b, -0.01 * L), 0.0);
    // A table handed over from outside with values beyond the segment, or none.
    const double odd[4] = {-0.5, 0.25, 1.75, NAN};
    b.param_table = const_cast<double*>(odd);
    b.param_table_count = 4;
    EXPECT_EQ(bezier_param_at_length(&b, 0.0), 0.0);       // -0.5
    // Four entries make three intervals, so 0.6 * 3 = 1.8 lands 0.8 into the second: 0.25 + 0.8 *
    // 1.5 = 1.45, limited to 1.
    EXPECT_EQ(bezier_param_at_length(&b, 0.6 * L), 1.0);   // 1.45, between 0.25 and 1.75
    // Ordered comparisons with NAN are false, so a plain range limit could let it through; the
    // lookup must still give a parameter on the segment.
    EXPECT_EQ(bezier_param_at_length(&b, L), 0.0);         // NAN
    bezier none = straight();
    none.length = 0.0;
    none.p4 = none.p3 = none.p2 = none.p1;  // no length: 0 / 0
    EXPECT_EQ(bezier_param_at_length(&none, 0.0), 0.0);
}

TEST(Bezier, ParamAtXInvertsValueCurves)
{
    // With x handles at 1/3 and 2/3, x(t) = t, so the expected parameter is the x value itself,
    // whatever the y values do.
    bezier b = seg(pt(0, 0, 0), pt(1.0 / 3, 5, 0), pt(2.0 / 3, -1, 0), pt(1, 2, 0));
    double t = -1;
    EXPECT_EQ(bezier_param_at_x(&t, &b, 0.25, 1e-9), STATUS_OK);
    EXPECT_NEAR(t, 0.25, 1e-9);

    // Uneven x handles: x(t) is a true cubic; check by evaluating back.
    bezier c = seg(pt(2, 0, 0), pt(2.1, 1, 0), pt(3.5, 1, 0), pt(4, 0, 0));
    EXPECT_EQ(bezier_param_at_x(&t, &c, 3.0, 1e-12), STATUS_OK);
    EXPECT_NEAR(ref::eval(c, t).x, 3.0, 1e-9);

    // The failure also prints a message. Capturing keeps it out of the test log and lets the text
    // be checked; GetCapturedStdout ends the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(bezier_param_at_x(&t, &b, 2.0, 1e-9), STATUS_NOT_CONVERGED);  // beyond the curve
    EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to converge"), std::string::npos);
}

TEST(Bezier, SetFromPointsClearsTheCache)
{
    point p[4] = {pt(1, 2, 3, 0.5), pt(4, 5, 6, 1), pt(7, 8, 9, 1), pt(0, 1, 2, 2)};
    bezier b = straight();
    b.length = 5;
    b.param_table_count = 15;
    // Stack memory stands in for an old table: setting the points must drop the pointer without
    // freeing it.
    double junk[1];
    b.param_table = junk;
    blue_haired_lawyer(&b, &p[0], &p[1], &p[2], &p[3]);
    EXPECT_EQ(b.length, 0.0);
    EXPECT_EQ(b.param_table, nullptr);
    EXPECT_EQ(b.param_table_count, 0);
    EXPECT_EQ(b.p1.w, 0.5);
    EXPECT_EQ(b.p4.w, 2.0);
    expectVec(b.p3, 7, 8, 9, 0.0);

    bezier c;
    c.length = 3;
    EXPECT_EQ(bezier_from_values(&c, p[0], p[1], p[2], p[3]), &c);
    EXPECT_EQ(c.length, 0.0);
    EXPECT_EQ(bezier_equal(&b, &c), 1);
}

TEST(Bezier, DeepCopyOwnsItsTable)
{
    bezier src = curved();
    src.length = 1.25;
    src.param_table_count = 15;
    // Allocated on the heap because src is later handed to bezier_free_table.
    src.param_table = static_cast<double*>(malloc(15 * sizeof(double)));
    for (int i = 0; i < 15; ++i)
        src.param_table[i] = i / 14.0;
    bezier copy;
    ASSERT_EQ(moe_szyslak(&copy, &src), STATUS_OK);
    EXPECT_EQ(bezier_equal(&copy, &src), 1);
    EXPECT_EQ(copy.length, 1.25);
    ASSERT_NE(copy.param_table, src.param_table);
    EXPECT_EQ(copy.param_table_count, 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(copy.param_table[i], src.param_table[i]);
    // The source goes first on purpose: reading the copy afterwards shows that it has a block of
    // its own.
    bezier_free_table(&src);
    EXPECT_EQ(copy.param_table[14], 1.0);  // still alive
    bezier_free_table(&copy);
    EXPECT_EQ(copy.param_table, nullptr);
    EXPECT_EQ(copy.param_table_count, 0);
    bezier_free_table(&copy);  // freeing again is harmless
}

TEST(Bezier, DeepCopyWithoutTableSharesNothing)
{
    bezier src = curved();
    bezier copy;
    EXPECT_EQ(moe_szyslak(&copy, &src), STATUS_OK);
    EXPECT_EQ(copy.param_table, nullptr);
    EXPECT_EQ(copy.param_table_count, 0);

    // A stray pointer with a zero count is not carried into the copy, so
    // freeing both tables cannot free one block twice.
    src.param_table = static_cast<double*>(malloc(sizeof(double)));
    src.param_table_count = 0;
    EXPECT_EQ(moe_szyslak(&copy, &src), STATUS_OK);
    EXPECT_EQ(copy.param_table, nullptr);
    bezier_free_table(&copy);
    bezier_free_table(&src);
}

TEST(Bezier, EqualityAndPolygonLengths)
{
    bezier a = curved(), b = curved();
    // The two offsets bracket the tolerance of 1e-7 per coordinate: 0.9e-7 still counts as equal,
    // 1.1e-7 does not.
    b.p3.y += 0.9e-7;
    b.p1.w = 9;  // w is not compared
    EXPECT_EQ(bezier_equal(&a, &b), 1);
    b.p4.z += 1.1e-7;
    EXPECT_EQ(bezier_equal(&a, &b), 0);

    // The polygon's edges measure 5, 12 and 13. Its ends coincide, so the chord is 0 although the
    // polygon is 30 long.
    bezier c = seg(pt(0, 0, 0), pt(3, 4, 0), pt(3, 4, 12), pt(0, 0, 0));
    EXPECT_DOUBLE_EQ(bezier_polygon_length(&c), 5 + 12 + 13);
    EXPECT_EQ(bezier_chord_length(&c), 0.0);
    EXPECT_DOUBLE_EQ(bezier_chord_length(&a), std::sqrt(16 + 0.25));
}

TEST(Bezier, ClearingCachesDoesNotFree)
{
    // One stack array is shared by all three segments, so clearing may only forget the pointer;
    // freeing it would be invalid.
    double table[15] = {};
    bezier list[3] = {curved(), curved(), curved()};
    for (bezier& b : list) {
        b.length = 2;
        b.param_table = table;
        b.param_table_count = 15;
    }
    beziers_clear_caches(list, 2);
    EXPECT_EQ(list[0].param_table, nullptr);
    EXPECT_EQ(list[1].length, 0.0);
    EXPECT_EQ(list[2].param_table, table);  // only the first n
    bezier_clear_cache(&list[2]);
    EXPECT_EQ(list[2].param_table_count, 0);
}

}  // namespace
