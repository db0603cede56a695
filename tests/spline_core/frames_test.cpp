// Tests of the spline frames: transport along planar and straight curves,
// lookups at and between samples, turning a frame onto a direction, the joint
// frame adjustments and twist interpolation.
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"

#include "reference.h"
#include "sample_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using sample::Spline;

const double kPi = 3.141592653589793;

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(const vec3& a, const vec3& b)
{
    return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
vec3 unit(const vec3& v)
{
    // The length is not checked: a zero vector divides by zero and gives NaN components, so
    // callers pass vectors with a direction.
    double l = std::sqrt(dot(v, v));
    return vec3{v.x / l, v.y / l, v.z / l};
}
vec3 comb(double a, const vec3& u, double b, const vec3& v)
{
    return vec3{a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
}

// Curve tangent at global t by central differences of de Casteljau points.
vec3 refTangent(const std::vector<bezier>& segs, double t)
{
    int n = static_cast<int>(segs.size());
    // At t = 1 the floor gives n, one past the last segment, so the index is held at n - 1 and u
    // becomes 1. With n = 3 and t = 0.4071, t * n = 1.2213 picks segment 1 at u = 0.2213.
    int i = std::min(n - 1, static_cast<int>(std::floor(t * n)));
    double u = t * n - i, h = 1e-6;
    // The difference is not divided by 2h, since unit() drops the scale anyway. Within 1e-6 of a
    // segment's end one of the two points lies just outside [0, 1].
    vec3 a = ref::eval(segs[static_cast<size_t>(i)], u - h), b = ref::eval(segs[static_cast<size_t>(i)], u + h);
    return unit(vec3{b.x - a.x, b.y - a.y, b.z - a.z});
}

// Unit lengths to tol; right angles to 1e-4, since the first frame is turned
// onto the curve by a fast_acos angle (about 7e-5 accurate).
void expectOrthonormal(const frame& f, double tol)
{
    const double angleTol = 1e-4;
    EXPECT_NEAR(dot(f.tangent, f.tangent), 1.0, tol);
    EXPECT_NEAR(dot(f.normal, f.normal), 1.0, tol);
    // For unit t and n, the squared length of t x n is 1 - (t . n)^2, so an angle error of 1e-4
    // shows up here only as 1e-8.
    EXPECT_NEAR(dot(f.binormal, f.binormal), 1.0, angleTol * angleTol);  // t x n
    EXPECT_NEAR(dot(f.tangent, f.normal), 0.0, angleTol);
    EXPECT_NEAR(dot(f.tangent, f.binormal), 0.0, angleTol);
    EXPECT_NEAR(dot(f.normal, f.binormal), 0.0, angleTol);
    vec3 c = cross(f.tangent, f.normal);  // right-handed
    // A left-handed frame would pass all the checks above and give -1 here.
    EXPECT_NEAR(dot(c, f.binormal), 1.0, angleTol);
}

// A planar S-curve in the xy plane.
std::vector<bezier> planar(int n)
{
    std::vector<bezier> segs = sample::wave(n);
    for (bezier& b : segs) b.p1.z = b.p2.z = b.p3.z = b.p4.z = 0.0;
    return segs;
}

TEST(Frames, PlanarCurveHasOrthonormalFramesWithoutTwist)
{
    std::vector<bezier> segs = planar(3);
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, segs), STATUS_OK);
    // 50 samples per segment plus the closing one: 3 * 50 + 1. The parameter step below is
    // therefore 1/150.
    ASSERT_EQ(sp.s.frame_cache_size, 151);
    for (int i = 0; i < sp.s.frame_cache_size; ++i) {
        const frame& f = sp.s.frame_cache[i];
        double t = i * (1.0 / 150);
        ASSERT_DOUBLE_EQ(f.spline_param, t);
        expectOrthonormal(f, 1e-9);
        // No twist: the normal stays in the plane, the binormal on +z.
        EXPECT_NEAR(f.binormal.z, 1.0, 1e-9) << i;
        // The last sample is compared slightly before t = 1, so that the reference's forward point
        // stays inside the last segment: u = 1 - 3e-5, and adding h = 1e-6 remains below 1.
        EXPECT_NEAR(dot(f.tangent, refTangent(segs, std::min(t, 1.0 - 1e-5))), 1.0, 1e-6) << i;
    }
    // None of these is a multiple of 1/150 (0.25 is 37.5 steps), so the lookup has to work between
    // two cached samples.
    for (double t : {0.013, 0.25, 0.4071, 0.999}) {
        frame f{};
        spline_frame_at(&f, &sp.s, t);
        expectOrthonormal(f, 1e-9);
        EXPECT_NEAR(f.binormal.z, 1.0, 1e-9) << t;
        EXPECT_NEAR(dot(f.tangent, refTangent(segs, t)), 1.0, 1e-6) << t;
    }
}

TEST(Frames, NonPlanarFramesStayOrthonormal)
{
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(4)), STATUS_OK);
    // Four segments give steps of 1/200, so these all fall on samples: 0.11 is sample 22 and 0.73
    // is sample 146. The curve leaves the plane, so no fixed binormal can be expected.
    for (double t : {0.0, 0.11, 0.5, 0.73, 1.0}) {
        frame f{};
        spline_frame_at(&f, &sp.s, t);
        expectOrthonormal(f, 1e-9);
    }
}

TEST(Frames, StraightSplineCarriesTheFirstFrame)
{
    // A line along (1, 1, 0) / sqrt 2: the first control's frame turned onto it.
    std::vector<bezier> segs;
    for (int i = 0; i < 2; ++i)
        segs.push_back(ref::seg(ref::pt(i, i, 0), ref::pt(i + 1.0 / 3, i + 1.0 / 3, 0),
                                ref::pt(i + 2.0 / 3, i + 2.0 / 3, 0), ref::pt(i + 1, i + 1, 0)));
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, segs), STATUS_OK);
    double r = std::sqrt(0.5);
    // Two segments give 101 samples, so steps of 10 reach both the first and the last.
    for (int i = 0; i < sp.s.frame_cache_size; i += 10) {
        const frame& f = sp.s.frame_cache[i];
        EXPECT_NEAR(f.tangent.x, r, 1e-4);
        EXPECT_NEAR(f.tangent.y, r, 1e-4);
        // The normal is the tangent turned a quarter about +z: (r, r, 0) becomes (-r, r, 0).
        EXPECT_NEAR(f.normal.x, -r, 1e-4);
        EXPECT_NEAR(f.normal.y, r, 1e-4);
        EXPECT_NEAR(f.binormal.z, 1.0, 1e-8);
        // Compared by bytes: along a straight line the normal has to be carried on unchanged,
        // without rounding that builds up from sample to sample.
        EXPECT_EQ(std::memcmp(&f.normal, &sp.s.frame_cache[0].normal, sizeof(vec3)), 0);
    }
    // The controls share the frame: every adjustment is 0.
    ASSERT_EQ(sp.s.num_joint_frame_adjustments, 3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sp.s.joint_frame_adjustments[k], 0.0, 1e-9);
}

TEST(Frames, LookupAtEndsAndOnSamplesReturnsTheCachedFrame)
{
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(2)), STATUS_OK);
    frame f;
    std::memset(&f, 0, sizeof(f));
    // The byte comparisons include spline_param, so a lookup that hits a sample must copy that
    // field as well as the three vectors.
    spline_frame_at(&f, &sp.s, 0.0);
    EXPECT_EQ(std::memcmp(&f, &sp.s.frame_cache[0], sizeof(frame)), 0);
    // 1e-8 short of the end still counts as the end, so sample 100 comes back untouched rather
    // than a newly transported frame.
    spline_frame_at(&f, &sp.s, 1.0 - 1e-8);
    EXPECT_EQ(std::memcmp(&f, &sp.s.frame_cache[100], sizeof(frame)), 0);
    spline_frame_at(&f, &sp.s, sp.s.frame_cache[37].spline_param + 1e-12);
    EXPECT_EQ(std::memcmp(&f, &sp.s.frame_cache[37], sizeof(frame)), 0);
    // Between samples the caller's spline_param is kept.
    f.spline_param = -5.0;
    spline_frame_at(&f, &sp.s, 0.3333);
    EXPECT_EQ(f.spline_param, -5.0);
    // Just outside [0, 1]: transported from the end samples, finite.
    for (double t : {-0.02, 1.02}) {
        spline_frame_at(&f, &sp.s, t);
        expectOrthonormal(f, 1e-9);
    }
}

TEST(Frames, TransportBetweenCoincidentPointsTurnsTheNormal)
{
    vec3 x{1, 2, 3}, t0{1, 0, 0}, r0{0, 1, 0}, t1{0, 1, 0};
    frame out{};
    // The same point is passed twice, so there is no chord to follow and only the change of
    // tangent counts. Turning x onto y is a quarter turn about z, which takes the normal from +y
    // to -x.
    transport_frame(&out, &x, &t0, &r0, &x, &t1);
    expectOrthonormal(out, 1e-4);
    EXPECT_NEAR(out.normal.x, -1.0, 1e-4);
}

// A direction of any non-zero length, and the frame expected once the axis frame (tangent x,
// normal y, binormal z) has been turned onto it.
struct TurnCase {
    vec3 v;
    vec3 tangent, normal, binormal;
};

class LisaSimpson : public ::testing::TestWithParam<TurnCase> {};

TEST_P(LisaSimpson, TurnsOntoTheDirection)
{
    const TurnCase& c = GetParam();
    frame f = sample::axis_frame();
    f.spline_param = 0.7;
    lisa_simpson(&f, &c.v);
    EXPECT_EQ(f.spline_param, 0.7);
    for (auto pair : {std::make_pair(f.tangent, c.tangent), std::make_pair(f.normal, c.normal),
                      std::make_pair(f.binormal, c.binormal)}) {
        // The slack covers the approximate angle: fast_acos(0) is 1.570758334, about 3.8e-5 short
        // of pi/2, which leaves a component of that size where the exact turn has 0.
        EXPECT_NEAR(pair.first.x, pair.second.x, 2e-4);
        EXPECT_NEAR(pair.first.y, pair.second.y, 2e-4);
        EXPECT_NEAR(pair.first.z, pair.second.z, 2e-4);
    }
}

// The opposite direction has no unique axis to turn about, so callers must expect the frame back
// as it was, with its tangent pointing away from v.
INSTANTIATE_TEST_SUITE_P(
    Frames, LisaSimpson,
    ::testing::Values(TurnCase{{2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},     // same direction
                      TurnCase{{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},    // opposite: unchanged
                      TurnCase{{0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},    // pi/2 about z
                      TurnCase{{0, 0, 3}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}));  // pi/2 about -y

// Frame data whose sample 1 (at t = 0.5) is the transported frame rolled by
// `roll` about the tangent.
void rollSample(_pws* s, int index, double roll)
{
    // The reference frame comes from the frame cache, which must already be built. Only frame_data
    // is written, so rolling one sample does not disturb the reference for the next.
    frame C{};
    spline_frame_at(&C, s, s->frame_data[index].param);
    frame& f = s->frame_data[index].frame;
    f.tangent = C.tangent;
    // A positive roll moves the normal towards the binormal: a roll of pi/2 would make the old
    // binormal the new normal. The cross product then restores the right-handed third axis.
    f.normal = comb(std::cos(roll), C.normal, std::sin(roll), C.binormal);
    f.binormal = cross(f.tangent, f.normal);
}

TEST(Frames, JointAdjustmentMeasuresTheControlsRoll)
{
    for (double roll : {0.3, -0.3, 2.5}) {
        Spline sp;
        ASSERT_EQ(sample::build_full(&sp.s, sample::wave(4)), STATUS_OK);
        rollSample(&sp.s, 1, roll);
        // build_full has already filled the adjustments from the unrolled frames, so they must be
        // computed again after frame_data changes.
        ASSERT_EQ(compute_joint_frame_adjustments(&sp.s), STATUS_OK);
        ASSERT_EQ(sp.s.num_joint_frame_adjustments, 3);
        EXPECT_EQ(sp.s.joint_frame_adjustments[0], 0.0);
        EXPECT_NEAR(sp.s.joint_frame_adjustments[1], roll, 1e-7) << roll;
        // The sample keeps its rolled frame; the flag alone brings its adjustment to exactly 0.
        sp.s.frame_data[1].inherit_twist = 1;
        ASSERT_EQ(compute_joint_frame_adjustments(&sp.s), STATUS_OK);
        EXPECT_EQ(sp.s.joint_frame_adjustments[1], 0.0);
    }
}

TEST(Frames, JointAdjustmentsAreUnwrapped)
{
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(4)), STATUS_OK);
    rollSample(&sp.s, 1, 3.0);
    // Measured alone this roll is -3.0, a jump of -6 from the entry before. Adding 2 pi gives
    // 3.28318..., only 0.283 away, so interpolating between the two takes the short way round.
    rollSample(&sp.s, 2, -3.0);
    ASSERT_EQ(compute_joint_frame_adjustments(&sp.s), STATUS_OK);
    EXPECT_NEAR(sp.s.joint_frame_adjustments[1], 3.0, 1e-7);
    EXPECT_NEAR(sp.s.joint_frame_adjustments[2], 3.2831853071795862, 1e-7);
    // Only flagged samples get an entry.
    sp.s.frame_data[1].has_frame_adjustment = 0;
    // Entries are packed, so an entry's index is not its sample's index: entry 1 now belongs to
    // sample 2. Its neighbour is the 0 of sample 0, and -3.0 is within pi of that, so no turn is
    // added.
    ASSERT_EQ(compute_joint_frame_adjustments(&sp.s), STATUS_OK);
    ASSERT_EQ(sp.s.num_joint_frame_adjustments, 2);
    EXPECT_NEAR(sp.s.joint_frame_adjustments[1], -3.0, 1e-7);
}

TEST(Frames, TwistBetweenSamples)
{
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(2)), STATUS_OK);
    sp.s.frame_data[0].twist = 0.2;
    sp.s.frame_data[1].twist = 1.0;
    sp.s.frame_data[2].twist = -1.0;
    double out = 99.0;
    // The bone parameter comes before t. Here t lies on sample 1, so its twist is returned
    // exactly.
    ASSERT_EQ(frame_twist_at(&out, &sp.s, 1.0, 0.5), STATUS_OK);
    EXPECT_EQ(out, 1.0);
    // Bones start at 0 and 0.5: between samples 0 and 1 the bone parameter
    // runs 0 .. 1, so b = 0.25 is a quarter of the way.
    ASSERT_EQ(frame_twist_at(&out, &sp.s, 0.25, 0.1), STATUS_OK);
    EXPECT_NEAR(out, 0.2 + 0.25 * 0.8, 1e-12);
    ASSERT_EQ(frame_twist_at(&out, &sp.s, 1.5, 0.75), STATUS_OK);
    EXPECT_NEAR(out, 0.0, 1e-12);
    // The sentinel shows that a failed lookup leaves the caller's value alone.
    out = 99.0;
    EXPECT_EQ(frame_twist_at(&out, &sp.s, 0.0, -0.1), STATUS_NO_BRACKETING_SAMPLES);
    EXPECT_EQ(frame_twist_at(&out, &sp.s, 2.0, 1.1), STATUS_NO_BRACKETING_SAMPLES);
    EXPECT_EQ(out, 99.0);
    sp.s.num_frame_data = 0;
    EXPECT_EQ(frame_twist_at(&out, &sp.s, 0.0, 0.5), STATUS_NO_BRACKETING_SAMPLES);
}

TEST(Frames, FramesBetweenMeetTheEndFrame)
{
    Spline sp;
    ASSERT_EQ(sample::build_full(&sp.s, sample::wave(2)), STATUS_OK);
    frame first{}, end{};
    spline_frame_at(&first, &sp.s, 0.2);
    spline_frame_at(&end, &sp.s, 0.6);
    double roll = 0.5;
    // The end frame is rolled away from the transported one, so the frames in between have to take
    // up 0.5 radians about the tangent.
    end.normal = comb(std::cos(roll), end.normal, std::sin(roll), end.binormal);
    end.binormal = cross(end.tangent, end.normal);
    int m = frames_between_count(&sp.s, 0.2, 0.6);
    // Samples are 1/100 apart, so a range of 0.4 has 40 steps and 41 frames. The caller provides
    // the array of that size.
    ASSERT_EQ(m, 41);
    std::vector<frame> out(static_cast<size_t>(m));
    ASSERT_EQ(frames_between(out.data(), &sp.s, 0.2, 0.6, &first, &end), STATUS_OK);
    EXPECT_NEAR(dot(out[0].normal, first.normal), 1.0, 1e-9);
    EXPECT_NEAR(out[40].spline_param, 0.6, 1e-12);
    // Without the roll the two normals would be 0.5 apart and this product would be about cos 0.5
    // = 0.878.
    EXPECT_NEAR(dot(out.back().normal, end.normal), 1.0, 1e-7);
    for (const frame& f : out) expectOrthonormal(f, 1e-9);
}

TEST(Frames, CacheNeedsSegmentsAndFrameData)
{
    Spline sp;
    // Unlike build_full, this leaves the spline without frame data, so the segments are present
    // and only the second input is missing.
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(2)), STATUS_OK);
    EXPECT_EQ(build_frame_cache(&sp.s), STATUS_MISSING_INPUT);
    EXPECT_EQ(sp.s.frame_cache, nullptr);
    (void)kPi;
}

}  // namespace
