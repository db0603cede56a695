// Unfolding pieces: curvature samples against the closed form, the three-point
// smoothing, turn angles, and one line unfolded by hand-worked weights, in one
// pass and in two.
#include "spline_core/cylinder_unfold.h"
#include "spline_core/cylinder_lines.h"
#include "spline_core/status.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cylinder_samples.h"
#include "reference.h"

namespace {

vec3 v3(double x, double y, double z) { return vec3{x, y, z}; }

// Control points of planar Bezier segments, in the test's own arrays.
struct Planar {
    double x[4], y[4];
};

bezier to_bezier(const Planar& p)
{
    return ref::seg(ref::pt(p.x[0], p.y[0], 0), ref::pt(p.x[1], p.y[1], 0), ref::pt(p.x[2], p.y[2], 0),
                    ref::pt(p.x[3], p.y[3], 0));
}

// B'(u) and B''(u) from the control points, and |B' x B''| / |B'|^3.
void derivatives(const Planar& p, double u, double d[2], double d2[2])
{
    const double* c[2] = {p.x, p.y};
    double s = 1 - u;
    for (int k = 0; k < 2; ++k) {
        const double* q = c[k];
        d[k] = 3 * (s * s * (q[1] - q[0]) + 2 * s * u * (q[2] - q[1]) + u * u * (q[3] - q[2]));
        d2[k] = 6 * (s * (q[2] - 2 * q[1] + q[0]) + u * (q[3] - 2 * q[2] + q[1]));
    }
}

double curvature_of(const Planar& p, double u)
{
    double d[2], d2[2];
    derivatives(p, u, d, d2);
    return std::fabs(d[0] * d2[1] - d[1] * d2[0]) / std::pow(std::hypot(d[0], d[1]), 3);
}

cylinder_binding sample_at(double x, double y, const vec3& offset)
{
    cylinder_binding s{};
    s.base_position = point{{x, y, 0.0}, 1.0};
    s.offset = offset;
    s.original_offset = offset;
    s.normalized_original_offset = offset;
    s.frame.tangent = v3(1, 0, 0);
    return s;
}

// One radial line of five samples at bases (i, ys[i]), every offset (0, 1, 0).
struct FiveSampleLine {
    std::vector<cylinder_binding> samples;
    Velmora_Cylinder cyl{};
    explicit FiveSampleLine(const double (&ys)[5])
    {
        for (int i = 0; i < 5; ++i)
            samples.push_back(sample_at(i, ys[i], v3(0, 1, 0)));
        cyl.cross_sections = 5;
        cyl.radial_sections = 1;
        cyl.bindings = samples.data();
    }
    FiveSampleLine(const FiveSampleLine&) = delete;
    FiveSampleLine& operator=(const FiveSampleLine&) = delete;
};

}  // namespace

TEST(CylinderUnfold, CurvatureSampleMatchesTheClosedForm)
{
    bezier b = ref::seg(ref::pt(0, 0, 0), ref::pt(1, 0, 0), ref::pt(2, 1, 0), ref::pt(3, 3, 0));
    for (double u : {0.0, 0.3, 1.0}) {
        // B' and B'' from the control points.
        double s = 1 - u;
        vec3 d = v3(3 * (s * s * 1 + 2 * u * s * 1 + u * u * 1), 3 * (s * s * 0 + 2 * u * s * 1 + u * u * 2), 0);
        vec3 d2 = v3(6 * (s * 0 + u * 0), 6 * (s * 1 + u * 1), 0);
        double k = std::fabs(d.x * d2.y - d.y * d2.x) / std::pow(std::hypot(d.x, d.y), 3);
        curvature_sample c;
        bezier_curvature_sample(&c, &b, u);
        EXPECT_NEAR(c.curvature, k, 1e-12) << u;
        EXPECT_NEAR(c.direction.y, 1.0, 1e-12) << u;  // B'' points along +y here
    }
    bezier straight = ref::seg(ref::pt(0, 0, 0), ref::pt(1, 0, 0), ref::pt(2, 0, 0), ref::pt(3, 0, 0));
    curvature_sample c;
    bezier_curvature_sample(&c, &straight, 0.5);
    EXPECT_EQ(c.curvature, 0.0);
    EXPECT_EQ(c.direction.x, 0.0);
    EXPECT_EQ(c.direction.y, 0.0);
}

TEST(CylinderUnfold, SmoothValues)
{
    struct Case {
        int passes, first, last;
        std::vector<double> in, out;
    } cases[] = {
        {0, 1, 3, {9, 1, 2, 3, 9}, {-1, 1, 2, 3, -1}},          // copy of the range only
        {1, 0, 4, {0, 3, 0, 3, 0}, {0, 1, 2, 1, 0}},            // ends keep in's values
        {2, 0, 4, {0, 3, 0, 3, 0}, {0, 1, 4.0 / 3, 1, 0}},      // second pass reads the first's
        {1, 2, 1, {5, 5, 5}, {-1, -1, -1}},                     // empty range: nothing written
    };
    for (const Case& c : cases) {
        std::vector<double> out(c.in.size(), -1.0);
        ASSERT_EQ(0, smooth_values(out.data(), c.in.data(), c.passes, c.first, c.last));
        for (size_t j = 0; j < out.size(); ++j)
            EXPECT_NEAR(out[j], c.out[j], 1e-15) << c.passes << " " << j;
    }
    // In place.
    std::vector<double> v = {0, 3, 0, 3, 0};
    ASSERT_EQ(0, smooth_values(v.data(), v.data(), 1, 0, 4));
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], 2.0);
}

TEST(CylinderUnfold, TurnAnglesAreMeasuredOnceThenOnlyWhereSamplesMoved)
{
    // Four segments: straight, then a right-angle turn at sample 2.
    std::vector<segment> segs = {{ref::pt(0, 0, 0), ref::pt(1, 0, 0)},
                                 {ref::pt(1, 0, 0), ref::pt(2, 0, 0)},
                                 {ref::pt(2, 0, 0), ref::pt(2, 1, 0)},
                                 {ref::pt(2, 1, 0), ref::pt(2, 2, 0)}};
    const int m = 4;
    std::vector<double> change(m + 1, -1), angle(m + 1, -1);
    int32_t none[] = {-1};
    ASSERT_EQ(0, line_turn_angles(change.data(), angle.data(), segs.data(), m, 1, none));
    EXPECT_EQ(angle[0], 0.0);
    EXPECT_EQ(angle[4], 0.0);
    EXPECT_NEAR(angle[1], 0.0, 1e-4);
    EXPECT_NEAR(angle[2], M_PI / 2, 1e-4);
    EXPECT_NEAR(angle[3], 0.0, 1e-4);
    EXPECT_NEAR(change[1], 90.0, 0.01);
    EXPECT_NEAR(change[2], 90.0, 0.01);
    EXPECT_EQ(change[0], 0.0);
    EXPECT_EQ(change[3], 0.0);
    EXPECT_EQ(change[4], 0.0);

    // Straighten the polyline; a later pass re-measures only sample 3.
    segs[2].end = ref::pt(3, 0, 0);
    segs[3] = {ref::pt(3, 0, 0), ref::pt(4, 0, 0)};
    int32_t moved[] = {3, -1};
    ASSERT_EQ(0, line_turn_angles(change.data(), angle.data(), segs.data(), m, 0, moved));
    EXPECT_NEAR(angle[2], M_PI / 2, 1e-4);  // kept from the first pass
    EXPECT_NEAR(angle[3], 0.0, 1e-4);
}

// A line of five samples whose base positions kink at sample 2, all offsets
// (0, 1, 0), and a curvature of c along +y everywhere: every weight is c. With
// no smoothing the turn changes at samples 1 and 2 are far above hi, sample 3's
// smoothed change is 0 by rule. One pass moves samples 1 and 2 by min(c, 1)
// toward the inverse-distance mean of their neighbours' surface points as they
// were before the pass.
static void unfold_kinked_line(double c, std::vector<vec3>* offsets)
{
    FiveSampleLine line({0, 0, 0.5, 0, 0});
    std::vector<curvature_sample> curv(10 * 5 - 9, curvature_sample{c, v3(0, 1, 0)});
    ASSERT_EQ(0, unfold_line(&line.cyl, 0, 1, 0, 0, curv.data(), 0.0, 10.0));
    offsets->clear();
    for (const cylinder_binding& s : line.samples)
        offsets->push_back(s.offset);
}

TEST(CylinderUnfold, SamplesMoveByTheirWeightTowardTheNeighbourMean)
{
    // Base positions b = (0, 0), (1, 0), (2, 0.5), (3, 0), (4, 0); surface
    // points before the pass q = b + (0, 1) = (0, 1), (1, 1), (2, 1.5), (3, 1),
    // (4, 1).
    // Sample 1: d- = 1, d+ = |(1, 0.5)| = sqrt(5)/2, so 1/d+ = 2/sqrt(5) and
    //   target = (q0 + q2 2/sqrt5) / (1 + 2/sqrt5) = (q0 sqrt5 + 2 q2) / (sqrt5 + 2)
    //          = (4, sqrt5 + 3) / (sqrt5 + 2) = (4 sqrt5 - 8, sqrt5 - 1),
    //   as (sqrt5 + 2)(sqrt5 - 2) = 1.
    //   Factor f: point = q1 + f (target - q1), offset = point - b1
    //          = (f (4 sqrt5 - 9), 1 + f (sqrt5 - 2)).
    // Sample 2: d- = d+ = sqrt(5)/2, target = (q1 + q3) / 2 = (2, 1), so
    //   offset = (2, 1.5) + f ((2, 1) - (2, 1.5)) - (2, 0.5) = (0, 1 - f / 2).
    // Sample 3: smoothed change a[n-2] = 0 = lo, factor 0: stays (0, 1).
    const double r5 = std::sqrt(5.0);
    auto expected = [&](double f) {
        return std::vector<vec3>{v3(0, 1, 0), v3(f * (4 * r5 - 9), 1 + f * (r5 - 2), 0), v3(0, 1 - f / 2, 0),
                                 v3(0, 1, 0), v3(0, 1, 0)};
    };
    struct Case {
        double weight, factor;
    } cases[] = {{0.5, 0.5}, {2.0, 1.0}, {0.0, 0.0}};
    for (const Case& c : cases) {
        std::vector<vec3> got;
        unfold_kinked_line(c.weight, &got);
        std::vector<vec3> want = expected(c.factor);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << c.weight << " sample " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << c.weight << " sample " << i;
            EXPECT_EQ(got[i].z, 0.0);
        }
    }
    // Weight 2 in numbers: sample 2 lands on (0, 0.5), the mean of q1 and q3.
    std::vector<vec3> full;
    unfold_kinked_line(2.0, &full);
    EXPECT_NEAR(full[2].x, 0.0, 1e-12);
    EXPECT_NEAR(full[2].y, 0.5, 1e-12);
    EXPECT_NEAR(full[1].x, -0.0557280900, 1e-9);
    EXPECT_NEAR(full[1].y, 1.2360679775, 1e-9);
}

// The weight of sample i on a curved spline, against the mean over the eleven
// places 10 i + k, k = -5 .. 5, of the curvature buffer: before the ring
// (k <= 0) along the offset of sample i - 1 toward the built offset of
// sample i at 1 + k / 10, after it (k > 0) along the offset of sample i
// toward the built offset of sample i + 1 at k / 10; each place gives
// curvature * (unit offset . curvature direction).
TEST(CylinderUnfold, WeightsAverageElevenCurvatureSamplesAroundTheRing)
{
    sample::Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, sample::wave(3), {0.0}, {0.0, 1.0}), 0);
    cyl::Cylinder c;
    const int n = 8;
    ASSERT_EQ(bill_and_marty(&c.c, &sp.s, n, 4, 1, nullptr, 0.5), STATUS_OK);
    std::vector<curvature_sample> C(10 * n - 9);
    sample_all_spans(C.data(), &c.c);
    // A curved spline: the buffer is not constant.
    EXPECT_GT(std::fabs(C[10].curvature - C[15].curvature), 1e-3);
    for (int line = 0; line < 4; ++line) {
        std::vector<cylinder_binding> S(n);
        copy_cylinder_line(S.data(), &c.c, line);
        for (int i = 0; i < n; ++i)  // offsets apart from the built ones
            S[i].offset = v3(S[i].offset.x + 0.05 * i, S[i].offset.y - 0.1, S[i].offset.z + 0.02 * i * i);
        for (int i = 1; i <= n - 2; ++i) {
            double sum = 0.0;
            for (int k = -5; k <= 5; ++k) {
                const vec3& from = k <= 0 ? S[i - 1].offset : S[i].offset;
                const vec3& to = k <= 0 ? S[i].original_offset : S[i + 1].original_offset;
                double f = k <= 0 ? 1.0 + k / 10.0 : k / 10.0;
                vec3 v = v3(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f);
                double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
                const curvature_sample& q = C[static_cast<size_t>(10 * i + k)];
                sum += q.curvature * (v.x * q.direction.x + v.y * q.direction.y + v.z * q.direction.z) / l;
            }
            double w = -1;
            line_curvature_average(&w, S.data(), C.data(), i);
            EXPECT_NEAR(w, sum / 11, 1e-12) << "line " << line << " sample " << i;
        }
    }
}

// Where a bone starts inside a segment, a curvature sample in the segment's
// first or last quarter is blended across the segment's joint: for local
// u < 0.25 from the end of the segment before (u = 1) to u = 0.25 of this one,
// for u > 0.75 from u = 0.75 of this one to the start of the next (u = 0),
// linearly in t between the two places' spline parameters (index + u) / 3.
// The direction stays that of this segment's B''(u).
TEST(CylinderUnfold, CurvatureNearABoneStartBlendsAcrossTheSegmentJoint)
{
    const Planar P[3] = {{{0, 1, 2, 3}, {0, 0, 1, 3}},
                         {{3, 4, 6, 8}, {3, 5, 6, 6}},
                         {{8, 9, 10, 10}, {6, 6, 5, 3}}};
    std::vector<bezier> segs;
    for (const Planar& p : P)
        segs.push_back(to_bezier(p));
    sample::Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, segs, {0.0, 0.5}, {0.0, 1.0}), 0);  // bone 1 starts in segment 1
    // Rings at local u = 0.1 and 0.9 of segment 1 and at the end: the first
    // sample of span 0 lies in the first quarter, that of span 1 in the last.
    std::vector<cylinder_binding> rings(3);
    const double params[3] = {1.1 / 3, 1.9 / 3, 1.0};
    for (int i = 0; i < 3; ++i)
        rings[i].base_param = params[i];
    Velmora_Cylinder c{};
    c.spline = &sp.s;
    c.cross_sections = 3;
    c.radial_sections = 1;
    c.bindings = rings.data();
    std::vector<curvature_sample> C(21, curvature_sample{-1.0, v3(0, 0, 0)});
    span_sampling task = {&c, C.data()};
    for (int span = 0; span < 2; ++span) {
        sample_span_task(span, &task, nullptr, nullptr, nullptr);
        // The sample's t, as the span's first place along the arc length.
        double t = spline_param_at_length(&sp.s, spline_cached_length_at(&sp.s, params[span]));
        double u = 3 * t - 1;
        ASSERT_TRUE(span == 0 ? u > 0.0 && u < 0.25 : u > 0.75 && u < 1.0) << u;
        double c1, c2, p1, p2;
        if (span == 0) {
            c1 = curvature_of(P[0], 1.0), p1 = (0 + 1.0) / 3;
            c2 = curvature_of(P[1], 0.25), p2 = (1 + 0.25) / 3;
        } else {
            c1 = curvature_of(P[1], 0.75), p1 = (1 + 0.75) / 3;
            c2 = curvature_of(P[2], 0.0), p2 = (2 + 0.0) / 3;
        }
        double f = std::fmin(1.0, std::fmax(0.0, (t - p1) / (p2 - p1)));
        const curvature_sample& got = C[static_cast<size_t>(10 * span)];
        EXPECT_NEAR(got.curvature, c1 + (c2 - c1) * f, 1e-12) << "span " << span;
        EXPECT_GT(std::fabs(got.curvature - curvature_of(P[1], u)), 1e-3) << "the plain sample differs";
        double d[2], d2[2];
        derivatives(P[1], u, d, d2);
        double l = std::hypot(d2[0], d2[1]);
        EXPECT_NEAR(got.direction.x, d2[0] / l, 1e-12);
        EXPECT_NEAR(got.direction.y, d2[1] / l, 1e-12);
        EXPECT_EQ(got.direction.z, 0.0);
    }
}

// Two passes over bases (0, 0), (1, 0), (2, 1), (3, 0), (4, 0), offsets
// (0, 1, 0), thresholds 10 and 20 degrees, no smoothing; curvature 11/18
// along +y on the nine places 16 .. 24 only, so sample 2 weighs 9 (11/18) / 11
// = 0.5 and its neighbours 0 (their places are 5 .. 15 and 25 .. 35).
// Pass 1: the surface points (1, 1), (2, 2), (3, 1) turn by 45, 90 and 45
// degrees, so sample 2's change is 45 (above hi): it moves half way to the
// mean (2, 1) of its neighbours, offset (0, 0.5, 0). Pass 2 measures again
// only sample 2: its segments (1, 0.5) and (1, -0.5) turn by 2 atan 0.5 =
// 53.13 degrees against the kept 45, a change of 8.13, below lo: it stays.
TEST(CylinderUnfold, LaterPassesMeasureTheMovedSamplesAgain)
{
    FiveSampleLine line({0, 0, 1, 0, 0});
    std::vector<curvature_sample> curv(10 * 5 - 9, curvature_sample{0.0, v3(0, 0, 0)});
    for (int q = 16; q <= 24; ++q) curv[static_cast<size_t>(q)] = curvature_sample{11.0 / 18.0, v3(0, 1, 0)};
    double w[3];
    for (int i = 1; i <= 3; ++i) line_curvature_average(&w[i - 1], line.samples.data(), curv.data(), i);
    EXPECT_EQ(w[0], 0.0);
    EXPECT_NEAR(w[1], 0.5, 1e-15);
    EXPECT_EQ(w[2], 0.0);

    ASSERT_EQ(0, unfold_line(&line.cyl, 0, 2, 0, 0, curv.data(), 10.0, 20.0));
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(line.samples[i].offset.x, 0.0, 1e-12) << i;
        EXPECT_NEAR(line.samples[i].offset.y, i == 2 ? 0.5 : 1.0, 1e-12) << i;
        EXPECT_EQ(line.samples[i].offset.z, 0.0) << i;
    }
}

TEST(CylinderUnfold, ThreeRingsMoveOnlyBelowAZeroThreshold)
{
    for (double lo : {0.0, -1.0}) {
        std::vector<cylinder_binding> samples = {sample_at(0, 0, v3(0, 1, 0)), sample_at(1, 0.5, v3(0, 1, 0)),
                                                 sample_at(2, 0, v3(0, 1, 0))};
        Velmora_Cylinder cyl{};
        cyl.cross_sections = 3;
        cyl.radial_sections = 1;
        cyl.bindings = samples.data();
        std::vector<curvature_sample> curv(21, curvature_sample{1.0, v3(0, 1, 0)});
        ASSERT_EQ(0, unfold_line(&cyl, 0, 2, 0, 0, curv.data(), lo, lo + 2.0));
        EXPECT_EQ(samples[0].offset.y, 1.0);
        EXPECT_EQ(samples[2].offset.y, 1.0);
        if (lo == 0.0) {
            EXPECT_EQ(samples[1].offset.y, 1.0) << "smoothed change is 0, not above lo";
        } else {
            // Half of the ramp (0 - lo) / (hi - lo): toward the mean of (0, 1) and (2, 1).
            EXPECT_NE(samples[1].offset.y, 1.0);
        }
    }
}
