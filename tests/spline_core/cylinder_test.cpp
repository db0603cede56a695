// Tests of the cylinder record: ring placement on straight lines and circular
// arcs, uniform and given ring parameters, the twist in both interpolation
// types, release, bad arguments, thread-count independence and the dump.
#include "spline_core/cylinder.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include "cylinder_samples.h"

#include "testing/host_testing.h"

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using cyl::Cylinder;
using sample::Spline;

TEST(CylinderBuild, StraightSplineEverySampleAtTheRadiusFromTheAxis)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({2, 2}), {0.0, 0.5}, {0.0, 0.5, 1.0}), 0);
    Cylinder c;
    const double r = 0.5;
    ASSERT_EQ(bill_and_marty(&c.c, &sp.s, 9, 8, 1, nullptr, r), STATUS_OK);
    EXPECT_EQ(c.c.spline, &sp.s);
    EXPECT_EQ(c.c.cross_sections, 9);
    EXPECT_EQ(c.c.radial_sections, 8);
    EXPECT_EQ(c.c.radius, r);
    for (int l = 0; l < 8; ++l)
        for (int i = 0; i < 9; ++i) {
            const cylinder_binding& b = c.at(l, i);
            point s = cyl::surface(b);
            EXPECT_NEAR(std::hypot(s.y, s.z), r, 1e-9) << l << " " << i;
            EXPECT_NEAR(s.x, 0.5 * i, 1e-6);  // rings every half unit along the axis
            EXPECT_NEAR(b.base_position.x, 0.5 * i, 1e-6);
            EXPECT_EQ(b.base_position.w, 1.0);
            EXPECT_NEAR(b.closest_param, b.base_param, 1e-6);
            EXPECT_EQ(b.offset.x, b.original_offset.x);
            EXPECT_NEAR(vec3_length(&b.normalized_original_offset), 1.0, 1e-12);
            // Line l at the angle 2 pi l / 8 from the normal (+y) toward the binormal (+z).
            double a = 2 * cyl::kPi * l / 8;
            EXPECT_NEAR(b.offset.y, r * std::cos(a), 1e-9);
            EXPECT_NEAR(b.offset.z, r * std::sin(a), 1e-9);
            EXPECT_EQ(b.spline, &sp.s);
        }
}

// Four unit segments (one speed, so the length cache is exact) and bones of
// lengths 1 and 3: the arc-length shares 0, 1/2, 1 are the bone
// parameters 0, 1 + (2 - 1) / 3 and 2, at x = 0, 2 and 4.
TEST(CylinderBuild, UniformThreeRingsSitAtHalfTheArcLength)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
    Cylinder c;
    ASSERT_EQ(bill_and_marty(&c.c, &sp.s, 3, 4, 1, nullptr, 1.0), STATUS_OK);
    double params[3];
    jasper_beardly(params, &c.c);
    const double want[3] = {0.0, 4.0 / 3.0, 2.0}, x[3] = {0.0, 2.0, 4.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(params[i], want[i], 1e-9) << i;
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(c.at(l, i).ring_bone_param, params[i]);
            EXPECT_NEAR(c.at(l, i).base_position.x, x[i], 1e-6);
        }
    }
}

TEST(CylinderBuild, GivenRingParametersAreKept)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
    Cylinder c;
    const double given[4] = {0.0, 0.5, 1.25, 1.9};
    ASSERT_EQ(bill_and_marty(&c.c, &sp.s, 4, 3, 0, given, 1.0), STATUS_OK);
    double params[4];
    jasper_beardly(params, &c.c);
    // Bone 0 spans x in [0, 1], bone 1 spans [1, 4].
    const double x[4] = {0.0, 0.5, 1.75, 3.7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(params[i], given[i]);
        EXPECT_NEAR(c.at(2, i).base_position.x, x[i], 1e-6) << i;
    }
}

// A three-quarter circle of radius 10: equal arc-length shares are equal
// angles, so ring i lies at the angle i * (3 pi / 2) / 12 and neighbouring
// rings are one chord 2 R sin(step / 2) apart.
TEST(CylinderBuild, CircularArcRingsEvenlySpacedByArcLength)
{
    const double R = 10.0, angle = 1.5 * cyl::kPi;
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::arc(R, angle, 6), {0.0}, {0.0, 1.0}), 0);
    Cylinder c;
    const int n = 13;
    ASSERT_EQ(bill_and_marty(&c.c, &sp.s, n, 6, 1, nullptr, 0.5), STATUS_OK);
    const double step = angle / (n - 1), chord = 2 * R * std::sin(step / 2);
    for (int i = 0; i < n; ++i) {
        const point& p = c.at(0, i).base_position;
        EXPECT_NEAR(p.x, R * std::cos(i * step), 2e-3) << i;
        EXPECT_NEAR(p.y, R * std::sin(i * step), 2e-3) << i;
        if (i > 0) {
            EXPECT_NEAR(cyl::dist(p, c.at(0, i - 1).base_position), chord, 2e-3) << i;
        }
        // Every sample lies at the radius from its ring's centre, across the tangent.
        for (int l = 0; l < 6; ++l) {
            const cylinder_binding& b = c.at(l, i);
            EXPECT_NEAR(vec3_length(&b.offset), 0.5, 1e-9);
            EXPECT_NEAR(vec3_dot(&b.offset, &b.frame.tangent), 0.0, 1e-4);
        }
    }
}

// Twists 0.1, 0.3, 0.7 at t = 0, 0.25, 1 (bones of lengths 1 and 3 starting
// at t = 0 and 0.25, on four unit segments) and joint adjustments 0, 0.4, 1.0.
struct TwistSpline : ::testing::Test {
    Spline sp;
    Cylinder c;
    void SetUp() override
    {
        ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
        const double twist[3] = {0.1, 0.3, 0.7}, adjust[3] = {0.0, 0.4, 1.0};
        ASSERT_EQ(sp.s.num_joint_frame_adjustments, 3);
        for (int i = 0; i < 3; ++i) {
            sp.s.frame_data[i].twist = twist[i];
            sp.s.joint_frame_adjustments[i] = adjust[i];
        }
        ASSERT_EQ(bill_and_marty(&c.c, &sp.s, 8, 4, 1, nullptr, 1.0), STATUS_OK);
    }
};

TEST_F(TwistSpline, JointInterpolationAddsTheFrameTwist)
{
    c.c.twist_interpolation_type = 1;
    struct Case {
        double t, b, want;
    } cases[] = {
        {0.0, 0.0, 0.1},         // the frame twist alone
        {1e-8, 0.0, 0.1},        // within 1e-7 of 0
        {1.0, 2.0, 1.7},         // last adjustment + last twist
        {1.0 - 5e-8, 2.0, 1.7},  // within 1e-7 of 1
        {0.125, 0.5, 0.4},       // half of bone 0: 0.2 + 0.2
        {0.625, 1.5, 1.2},       // half of bone 1: 0.7 + 0.5
    };
    for (const Case& k : cases) {
        double twist = -1;
        ASSERT_EQ(waylon_smithers(&twist, &c.c, k.b, k.t), STATUS_OK) << k.t;
        EXPECT_NEAR(twist, k.want, 1e-9) << k.t;
        double other = -1;
        ASSERT_EQ(cylinder_twist_at(&other, &c.c, k.b, k.t, 0, 0), STATUS_OK);
        EXPECT_EQ(other, twist);  // type 1 ignores the cache flags
    }
}

// The value splines pass through their keys: at the key of t = 0.25 (arc
// length 1) the joint twist is 0.4 and the control twist 0.3.
TEST_F(TwistSpline, ValueSplinesGiveTheTwistAtTheKeys)
{
    c.c.twist_interpolation_type = 0;
    struct Case {
        double t, want;
    } cases[] = {{0.0, 0.1}, {0.25, 0.7}, {1.0, 1.7}};
    for (const Case& k : cases) {
        for (int flags = 0; flags < 4; ++flags) {
            double twist = -1;
            ASSERT_EQ(cylinder_twist_at(&twist, &c.c, herbert_powell(&sp.s, k.t), k.t, flags & 1, flags & 2),
                      STATUS_OK);
            EXPECT_NEAR(twist, k.want, 1e-5) << k.t << " flags " << flags;
        }
    }
    double twist;
    EXPECT_EQ(waylon_smithers(&twist, &c.c, 0.0, -0.5), STATUS_NOT_CONVERGED);  // before every value key
    EXPECT_EQ(twist, 0.0);
}

// One bone over two segments of lengths 1 and 3, joints at t = 0 and 1 with
// adjustments 0.2 and 1.0 and twists 0.1 and 0.5. At t = 0.5, the end of the
// first segment, the arc length is 1 of 4, so the bone parameter is 0.25 while
// t is 0.5: the joint adjustment is 0.2 + 0.8 * 0.25 = 0.4 and the frame twist
// 0.1 + 0.4 * 0.25 = 0.2 (both interpolate by the bone parameter; by t they
// would give 0.6 and 0.3).
TEST(CylinderTwist, JointInterpolationFollowsTheBoneParameterNotT)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 3}), {0.0}, {0.0, 1.0}), 0);
    ASSERT_EQ(sp.s.num_joint_frame_adjustments, 2);
    sp.s.joint_frame_adjustments[0] = 0.2;
    sp.s.joint_frame_adjustments[1] = 1.0;
    sp.s.frame_data[0].twist = 0.1;
    sp.s.frame_data[1].twist = 0.5;
    EXPECT_NEAR(herbert_powell(&sp.s, 0.5), 0.25, 0.01);  // 0.25 up to the cached lengths
    double joint = -1;
    ASSERT_EQ(joint_twist_at(&joint, &sp.s, 0.25, 0.5), STATUS_OK);
    EXPECT_NEAR(joint, 0.4, 1e-9);
    Velmora_Cylinder c;
    init_cylinder(&c);
    c.spline = &sp.s;
    c.twist_interpolation_type = 1;
    for (int flags = 0; flags < 4; ++flags) {
        double twist = -1;
        ASSERT_EQ(cylinder_twist_at(&twist, &c, 0.25, 0.5, flags & 1, flags & 2), STATUS_OK);
        EXPECT_NEAR(twist, 0.4 + 0.2, 1e-9) << flags;
    }
}

TEST(CylinderTwist, SingleFrameSampleHasNoJointsToInterpolate)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({2}), {0.0}, {0.0}), 0);
    sp.s.frame_data[0].twist = 0.25;
    Velmora_Cylinder c;
    init_cylinder(&c);
    c.spline = &sp.s;
    c.twist_interpolation_type = 1;
    double twist = -1;
    EXPECT_EQ(waylon_smithers(&twist, &c, 0.5, 0.5), STATUS_NO_BRACKETING_SAMPLES);
    EXPECT_EQ(waylon_smithers(&twist, &c, 0.0, 0.0), STATUS_OK);
    EXPECT_EQ(twist, 0.25);
    // One key cannot make a value spline: the build stops, the record keeps
    // its bindings for the caller to release.
    EXPECT_EQ(bill_and_marty(&c, &sp.s, 8, 4, 1, nullptr, 1.0), STATUS_DEGENERATE_INPUT);
    EXPECT_NE(c.bindings, nullptr);
    EXPECT_EQ(dr_marvin_monroe(&c), 0);
    EXPECT_EQ(c.bindings, nullptr);
}

TEST(CylinderBuild, RefusesCountsThatMakeNoTubeAndMissingParameters)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
    struct Case {
        int rings, lines, uniform;
    } cases[] = {{0, 4, 1}, {8, 0, 1}, {-3, 4, 1}, {8, -1, 1}, {8, 4, 0}};
    for (const Case& k : cases) {
        Cylinder c;
        EXPECT_EQ(bill_and_marty(&c.c, &sp.s, k.rings, k.lines, k.uniform, nullptr, 1.0), STATUS_DEGENERATE_INPUT);
        EXPECT_EQ(c.c.bindings, nullptr);
    }
    Cylinder big;
    EXPECT_EQ(bill_and_marty(&big.c, &sp.s, 1 << 16, 1 << 16, 1, nullptr, 1.0), STATUS_COUNT_TOO_LARGE);
}

// Cases the arc-length shares leave open: one ring (no step between rings),
// a last bone of no length (no share left to divide) and a spline without
// bones (nothing to place rings on).
TEST(CylinderBuild, OneRingNoLengthLastBoneAndNoBones)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
    Cylinder one;
    ASSERT_EQ(bill_and_marty(&one.c, &sp.s, 1, 4, 1, nullptr, 1.0), STATUS_OK);
    EXPECT_EQ(one.at(0, 0).ring_bone_param, 0.0);

    const double F[2] = {0.0, 1.0};  // bone 1 starts at the end
    sp.s.bone_start_params[1] = 1.0;
    EXPECT_EQ(fraction_to_bone_param(&sp.s, F, 0.5), 0.5);
    EXPECT_EQ(fraction_to_bone_param(&sp.s, F, 1.0), 2.0);

    free(sp.s.bone_start_params);
    sp.s.bone_start_params = nullptr;
    sp.s.num_bones = 0;
    Cylinder none;
    EXPECT_EQ(bill_and_marty(&none.c, &sp.s, 8, 4, 1, nullptr, 1.0), STATUS_DEGENERATE_INPUT);
}

TEST(CylinderRelease, BindingsFirstThenValueSplines)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
    Velmora_Cylinder c;
    init_cylinder(&c);
    ASSERT_EQ(bill_and_marty(&c, &sp.s, 8, 4, 1, nullptr, 1.0), STATUS_OK);
    Velmora_Cylinder shared = c;  // shares the value splines
    shared.bindings = nullptr;
    ASSERT_EQ(alloc_cylinder_bindings(&shared), STATUS_OK);
    eddie_and_lou(&shared);
    EXPECT_EQ(shared.bindings, nullptr);
    EXPECT_EQ(shared.bulge_spline.beziers, c.bulge_spline.beziers);  // untouched
    eddie_and_lou(&c);
    EXPECT_EQ(dr_marvin_monroe(&c), 0);  // only the value splines are left to free
    EXPECT_EQ(c.spline, nullptr);
    EXPECT_EQ(c.bulge_spline.beziers, nullptr);
    EXPECT_EQ(c.attr_twist_spline.beziers, nullptr);
}

TEST(CylinderBuild, ResultDoesNotDependOnTheThreadCount)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::arc(5.0, 2.0, 4), {0.0, 0.5}, {0.0, 0.5, 1.0}), 0);
    std::vector<std::vector<unsigned char>> results;
    for (int threads : {1, 0}) {
        hosttest::setPoolThreads(threads);
        ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
        Cylinder c;
        ASSERT_EQ(bill_and_marty(&c.c, &sp.s, 200, 16, 1, nullptr, 0.7), STATUS_OK);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(c.c.bindings);
        results.emplace_back(bytes, bytes + sizeof(cylinder_binding) * 200 * 16);
        MThreadPool::release();
    }
    hosttest::setPoolThreads(0);
    EXPECT_TRUE(results[0] == results[1]);
}

TEST(CylinderDump, WritesTheCountsAndEverySample)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
    Cylinder c;
    ASSERT_EQ(bill_and_marty(&c.c, &sp.s, 2, 3, 1, nullptr, 1.0), STATUS_OK);
    c.c.twist_interpolation_type = 1;
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    print_cylinder(f, &c.c, "> ");
    std::string text;
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    for (const char* line :
         {"> radial sections: 3\n", "> cross sections: 2\n", "> radius: 1.000000\n", "> twist interpolation type: 1\n",
          "> spline:\n>   num_beziers: 4\n", "> bulge_spline:\n", "> joint_twist_spline:\n", "> attr_twist_spline:\n",
          "> bindings:\n>   line 0\n", ">   line 2\n", ">     binding 5 base_position: 4.000000000000 0.000000000000",
          ">     binding 2 frame spline_param: 0.000000\n", ">     binding 1 closest_param: 1.000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
