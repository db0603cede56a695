// Unfolding pieces: curvature samples against the closed form, the three-point
// smoothing, turn angles, and one line unfolded by hand-worked weights.
#include "spline_core/cylinder_unfold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference.h"

namespace {

vec3 v3(double x, double y, double z) { return vec3{x, y, z}; }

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
// smoothed change is 0 by rule. One pass moves sample 1 toward the
// inverse-distance mean of its neighbours by min(c, 1), then sample 2 toward
// the mean of sample 1 as just moved and sample 3.
static void unfold_kinked_line(double c, std::vector<vec3>* offsets)
{
    const int n = 5;
    double ys[n] = {0, 0, 0.5, 0, 0};
    std::vector<cylinder_binding> samples;
    for (int i = 0; i < n; ++i)
        samples.push_back(sample_at(i, ys[i], v3(0, 1, 0)));
    Velmora_Cylinder cyl{};
    cyl.cross_sections = n;
    cyl.radial_sections = 1;
    cyl.bindings = samples.data();
    std::vector<curvature_sample> curv(10 * n - 9, curvature_sample{c, v3(0, 1, 0)});
    ASSERT_EQ(0, unfold_line(&cyl, 0, 1, 0, 0, curv.data(), 0.0, 10.0));
    offsets->clear();
    for (const cylinder_binding& s : samples)
        offsets->push_back(s.offset);
}

TEST(CylinderUnfold, SamplesMoveByTheirWeightTowardTheNeighbourMean)
{
    auto expected = [](double factor) {
        // Surface points before the pass: (i, y_i + 1).
        double q[5][2] = {{0, 1}, {1, 1}, {2, 1.5}, {3, 1}, {4, 1}};
        double b[5][2] = {{0, 0}, {1, 0}, {2, 0.5}, {3, 0}, {4, 0}};
        auto mean = [&](const double* qm, const double* bm, const double* bi, const double* qp,
                        const double* bp, double* out) {
            double dm = std::hypot(bm[0] - bi[0], bm[1] - bi[1]);
            double dp = std::hypot(bp[0] - bi[0], bp[1] - bi[1]);
            for (int k = 0; k < 2; ++k)
                out[k] = (qm[k] / dm + qp[k] / dp) / (1 / dm + 1 / dp);
        };
        double t1[2], t2[2];
        mean(q[0], b[0], b[1], q[2], b[2], t1);
        double q1[2] = {q[1][0] + (t1[0] - q[1][0]) * factor, q[1][1] + (t1[1] - q[1][1]) * factor};
        mean(q1, b[1], b[2], q[3], b[3], t2);
        double q2[2] = {q[2][0] + (t2[0] - q[2][0]) * factor, q[2][1] + (t2[1] - q[2][1]) * factor};
        return std::vector<vec3>{v3(0, 1, 0), v3(q1[0] - 1, q1[1] - 0, 0), v3(q2[0] - 2, q2[1] - 0.5, 0),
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
