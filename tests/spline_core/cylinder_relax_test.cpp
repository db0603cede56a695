// Relaxation pieces on hand-made samples: the soft bend limit, restoring an
// offset's length, the line pass and the ring smoothing.
#include "spline_core/cylinder_relax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

vec3 v3(double x, double y, double z) { return vec3{x, y, z}; }

double angle_between(const vec3& a, const vec3& b)
{
    double d = (a.x * b.x + a.y * b.y + a.z * b.z) /
               (std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) * std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z));
    return std::acos(std::fmax(-1.0, std::fmin(1.0, d)));
}

double len(const vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

cylinder_binding sample_at(double x, const vec3& offset)
{
    cylinder_binding s{};
    s.base_position = point{{x, 0.0, 0.0}, 1.0};
    s.offset = offset;
    s.original_offset = offset;
    double l = len(offset);
    s.normalized_original_offset = v3(offset.x / l, offset.y / l, offset.z / l);
    s.frame.tangent = v3(1, 0, 0);
    s.frame.normal = v3(0, 1, 0);
    s.frame.binormal = v3(0, 0, 1);
    return s;
}

}  // namespace

TEST(CylinderRelax, BendWithinTheLimitPassesAndBeyondItApproachesTheSoftLimit)
{
    const double a0 = 0.261799388, k = 1.0;
    const vec3 ref = v3(0, 1, 0);
    struct Case {
        double angle;     // of v to ref, in the x-y plane
        double expected;  // angle after the limit
    } cases[] = {
        {0.1, 0.1},
        {a0, a0},
        {a0 + 0.5, a0 + (1.0 - std::exp(-0.5 * k)) / k},
        {a0 + 2.0, a0 + (1.0 - std::exp(-2.0 * k)) / k},
    };
    for (const Case& c : cases) {
        vec3 v = v3(3.0 * std::sin(c.angle), 3.0 * std::cos(c.angle), 0.0);
        vec3 before = v;
        limit_bend(&v, &ref, a0, std::cos(a0), k);
        // fast_acos is within 1e-4 of acos, so the turned angle is too.
        EXPECT_NEAR(angle_between(v, ref), c.expected, 2e-4) << c.angle;
        EXPECT_NEAR(len(v), 3.0, 1e-12);
        EXPECT_NEAR(v.z, 0.0, 1e-12);  // turned in the plane of v and ref
        EXPECT_GT(v.x, 0.0);           // toward ref, not past it
        if (c.angle < a0) {  // at a0 itself rounding may turn it by ~1e-9
            EXPECT_EQ(v.x, before.x);
            EXPECT_EQ(v.y, before.y);
        }
    }
}

TEST(CylinderRelax, BendOfOppositeOrZeroVectorsStaysFinite)
{
    const vec3 ref = v3(0, 0, 1);
    vec3 opposite = v3(0, 0, -2);
    limit_bend(&opposite, &ref, 0.26, std::cos(0.26), 1.0);
    EXPECT_TRUE(std::isfinite(opposite.x) && std::isfinite(opposite.y) && std::isfinite(opposite.z));
    EXPECT_NEAR(len(opposite), 2.0, 1e-12);
    EXPECT_LT(angle_between(opposite, ref), M_PI - 0.5);

    vec3 zero = v3(0, 0, 0);
    limit_bend(&zero, &ref, 0.26, std::cos(0.26), 1.0);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);

    EXPECT_DOUBLE_EQ(soft_limit(0.7, 0.0), 0.7);  // no stiffness: no limit
}

TEST(CylinderRelax, BendOfAVectorOppositeItsReferenceByRoundingTakesTheHalfTurn)
{
    // A built direction is a unit vector only up to rounding, so the cosine
    // of an offset opposite it can come out just below -1. The angle is then
    // pi, and the limit gives a0 + (1 - e^(-(pi - a0) k)) / k.
    const double a0 = 0.261799388, k = 1.0;
    const double expected = a0 + (1.0 - std::exp(-(M_PI - a0) * k)) / k;
    const double longer = 1.0 + std::ldexp(1.0, -52);  // the next double above 1
    struct Case {
        const char* name;
        vec3 v, ref;
    } cases[] = {
        // exactly opposite: u x ref is zero, the fallback axis turns it
        {"exactly opposite", v3(0, 0, -2), v3(0, 0, longer)},
        // 1e-9 off opposite: a true (tiny) axis, the cosine still rounds to -1 - 2^-52
        {"nearly opposite", v3(2e-9, 0, -2), v3(0, 0, longer)},
        // an offset and built direction met by a fuzzed deform field (cosine -1 - 2^-52)
        {"fuzzed field", v3(5.1982229336940021e-05, -1.3682909309393865, 6.3364058335609373e-26),
         v3(-3.7992794853370363e-05, 0.99999999927827399, -3.8936275314783986e-28)},
    };
    for (const Case& c : cases) {
        vec3 u = c.v;
        const double l = len(u);
        u = v3(u.x / l, u.y / l, u.z / l);
        EXPECT_LT(u.x * c.ref.x + u.y * c.ref.y + u.z * c.ref.z, -1.0) << c.name;  // the case at hand
        vec3 v = c.v;
        limit_bend(&v, &c.ref, a0, std::cos(a0), k);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.name;
        EXPECT_NEAR(len(v), l, 1e-12 * l) << c.name;
        // fast_acos(-1) is pi exactly; the soft limit is computed as above
        EXPECT_NEAR(angle_between(v, c.ref), expected, 1e-6) << c.name;
    }
}

TEST(CylinderRelax, KeepOffsetLength)
{
    // Unchanged: bit for bit.
    cylinder_binding s = sample_at(2.0, v3(0, 0.5, 0));
    cylinder_binding before = s;
    keep_offset_length(&s);
    EXPECT_EQ(0, std::memcmp(&s, &before, sizeof s));

    // Pushed outward along its own direction: back to its built length.
    s.offset = v3(0, 0.8, 0);
    keep_offset_length(&s);
    EXPECT_NEAR(s.offset.x, 0.0, 1e-15);
    EXPECT_NEAR(s.offset.y, 0.5, 1e-15);

    // Moved along the tangent and outward: distance 0.5 from the base again,
    // in the plane of the tangent and the displacement, on the ray from the
    // base through the moved point.
    s = sample_at(2.0, v3(0, 0.5, 0));
    s.offset = v3(0.3, 0.6, 0);
    keep_offset_length(&s);
    EXPECT_NEAR(len(s.offset), 0.5, 1e-12);
    EXPECT_NEAR(s.offset.z, 0.0, 1e-15);
    EXPECT_NEAR(s.offset.x / s.offset.y, 0.3 / 0.6, 1e-12);
}

TEST(CylinderRelax, LinePassMovesOnlyInnerSamplesTowardTheirNeighbours)
{
    // Three rings: sample 1 goes to the mean of its neighbours, no limit.
    std::vector<cylinder_binding> line = {sample_at(0, v3(0, 1, 0)), sample_at(1, v3(0, 1, 1)),
                                          sample_at(2, v3(0, 0, 1))};
    std::vector<rest_distance> table(3);
    ASSERT_EQ(0, relax_line_offsets(line.data(), 3, 1, table.data(), 0.26, std::cos(0.26), 1.0));
    EXPECT_EQ(line[0].offset.y, 1.0);
    EXPECT_EQ(line[2].offset.z, 1.0);
    EXPECT_EQ(line[1].offset.x, 0.0);
    EXPECT_EQ(line[1].offset.y, 0.5);
    EXPECT_EQ(line[1].offset.z, 0.5);

    // Equal offsets on evenly spaced rings stay as they are, over several passes.
    std::vector<cylinder_binding> straight;
    for (int i = 0; i < 7; ++i)
        straight.push_back(sample_at(i, v3(0, 0.25, 0)));
    std::vector<rest_distance> rest(7, rest_distance{1.0, 2.0});
    ASSERT_EQ(0, relax_line_offsets(straight.data(), 7, 3, rest.data(), 0.26, std::cos(0.26), 1.0));
    for (const cylinder_binding& s : straight) {
        EXPECT_NEAR(s.offset.x, 0.0, 1e-15);
        EXPECT_NEAR(s.offset.y, 0.25, 1e-15);
    }

    // An inner sample of five: weighted by the inverse rest distances.
    std::vector<cylinder_binding> five = {sample_at(0, v3(0, 1, 0)), sample_at(1, v3(0, 1, 0)),
                                          sample_at(2, v3(0, 3, 0)), sample_at(3, v3(0, 1, 0)),
                                          sample_at(4, v3(0, 5, 0))};
    std::vector<rest_distance> uneven = {{0, 0}, {0, 0}, {1.0, 2.0}, {1.0, 2.0}, {2.0, 4.0}};
    ASSERT_EQ(0, relax_line_offsets(five.data(), 5, 1, uneven.data(), 0.26, std::cos(0.26), 1.0));
    // weights 1/2, 1/1, 1/1, 1/4 on offsets 1, 1, 1, 5
    EXPECT_NEAR(five[2].offset.y, (0.5 + 1 + 1 + 1.25) / 2.75, 1e-15);
    EXPECT_EQ(five[1].offset.y, 2.0);  // (1 + 3) / 2 from the reading buffer
    EXPECT_EQ(five[3].offset.y, 4.0);  // (3 + 5) / 2

    // Coincident rings (a rest distance of 0): still finite.
    uneven[3].near = 0.0;
    five[2].offset = v3(0, 3, 0);
    ASSERT_EQ(0, relax_line_offsets(five.data(), 5, 2, uneven.data(), 0.26, std::cos(0.26), 1.0));
    for (const cylinder_binding& s : five)
        EXPECT_TRUE(std::isfinite(s.offset.y));
}

TEST(CylinderRelax, CoincidentRingsTakeTheLimitOfTheInverseDistanceWeights)
{
    // relax_sample for m = 2 with neighbour offsets (0, y, 0): the weights are
    // 1 / far(2), 1 / near(2), 1 / near(3), 1 / far(4). As some distances go
    // to 0 those neighbours take the whole weight, shared equally, so a
    // distance of exactly 0 gives what a distance of 1e-9 nearly gives.
    struct Case {
        double far2, near2, near3, far4;
        double y[4];
        double want, tol;
    } cases[] = {
        // near(2) = 1e-9: (0.5 + 3e9 + 1 + 0.25) / (0.5 + 1e9 + 1 + 0.25).
        {2, 1e-9, 1, 4, {1, 3, 1, 1}, (0.5 + 3e9 + 1 + 0.25) / (0.5 + 1e9 + 1 + 0.25), 1e-12},
        {2, 0, 1, 4, {1, 3, 1, 1}, 3.0, 0.0},        // ring 1 coincides: its offset
        {2, 1e-310, 1, 4, {1, 3, 1, 1}, 3.0, 1e-15}, // too close to invert: the same limit
        {2, 0, 0, 4, {1, 3, 5, 1}, 4.0, 0.0},        // rings 1 and 3 coincide: their mean
        {0, 0, 1, 4, {1, 3, 5, 1}, 2.0, 0.0},        // rings 0 and 1 coincide with ring 2
        {2, 1, 1, 4, {1, 3, 1, 1}, (0.5 + 3 + 1 + 0.25) / 2.75, 1e-15},  // no coincidence
    };
    for (const Case& c : cases) {
        std::vector<cylinder_binding> s;
        for (double y : c.y)
            s.push_back(sample_at(0, v3(0, y, 0)));
        cylinder_binding out = sample_at(0, v3(0, 1, 0));
        std::vector<rest_distance> table(5, rest_distance{1.0, 1.0});
        table[2] = rest_distance{c.near2, c.far2};
        table[3].near = c.near3;
        table[4].far = c.far4;
        relax_sample(&out, &s[0], &s[1], &s[2], &s[3], table.data(), 2, 0.26, std::cos(0.26), 1.0);
        EXPECT_NEAR(out.offset.y, c.want, c.tol) << c.far2 << " " << c.near2 << " " << c.near3;
        EXPECT_EQ(out.offset.x, 0.0);
        EXPECT_EQ(out.offset.z, 0.0);
    }
}

// Ring 0 of each cylinder has line 1 out of place (0.9 long, toward line 2);
// ring 1 is even, radius 0.5.
TEST(CylinderRelax, RingSmoothingKeepsEvenRingsAndLengths)
{
    const int rings = 2;
    for (int lines : {1, 2, 3, 4, 5, 8}) {
        std::vector<cylinder_binding> samples(lines * rings);
        auto even = [lines](int l) {
            double a = l * 2 * M_PI / lines;
            return v3(0, 0.5 * std::cos(a), 0.5 * std::sin(a));
        };
        for (int l = 0; l < lines; ++l)
            for (int i = 0; i < rings; ++i)
                samples[l * rings + i] = sample_at(i, even(l));
        if (lines > 1)
            samples[1 * rings].offset = v3(0, 0.0, 0.9);
        std::vector<cylinder_binding> before = samples;
        Velmora_Cylinder c{};
        c.cross_sections = rings;
        c.radial_sections = lines;
        c.bindings = samples.data();
        ASSERT_EQ(0, smooth_rings(&c, 10));
        // Ten passes shrink an even ring's offsets by up to 3^10 before they
        // are scaled back, and their rounding with them.
        for (int l = 0; l < lines; ++l) {
            const vec3& o = samples[l * rings + 1].offset;
            EXPECT_NEAR(o.y, even(l).y, 1e-10) << lines << " lines, line " << l;
            EXPECT_NEAR(o.z, even(l).z, 1e-10) << lines << " lines, line " << l;
        }
        if (lines < 4) {
            // No ring to speak of: offsets stay as they were, not folded
            // onto the ring's mean.
            for (int l = 0; l < lines; ++l)
                EXPECT_EQ(0, std::memcmp(&samples[l * rings].offset, &before[l * rings].offset, sizeof(vec3)))
                    << lines << " lines, line " << l;
            continue;
        }
        // Smoothed: every line of ring 0 turns toward the stray line (unless
        // already pointing its way), lengths kept.
        for (int l = 0; l < lines; ++l) {
            EXPECT_NEAR(len(samples[l * rings].offset), len(before[l * rings].offset), 1e-12);
            const vec3 stray = v3(0, 0, 1);
            if (l != 1 && angle_between(before[l * rings].offset, stray) > 0.1)
                EXPECT_LT(angle_between(samples[l * rings].offset, stray),
                          angle_between(before[l * rings].offset, stray) - 1e-3)
                    << lines << " lines, line " << l;
        }
    }
}

// One pass on four lines, worked by hand: line 0 gets the mean of lines 3, 0
// and 1 = (0, 0.5, 0.4) / 3, scaled back to 0.5.
TEST(CylinderRelax, RingSmoothingOfFourLinesIsTheCyclicMeanOfThree)
{
    std::vector<cylinder_binding> samples = {sample_at(0, v3(0, 0.5, 0)), sample_at(0, v3(0, 0, 0.9)),
                                             sample_at(0, v3(0, -0.5, 0)), sample_at(0, v3(0, 0, -0.5))};
    Velmora_Cylinder c{};
    c.cross_sections = 1;
    c.radial_sections = 4;
    c.bindings = samples.data();
    ASSERT_EQ(0, smooth_rings(&c, 1));
    const double s = 0.5 / std::sqrt(0.25 + 0.16);
    EXPECT_NEAR(samples[0].offset.y, 0.5 * s, 1e-15);
    EXPECT_NEAR(samples[0].offset.z, 0.4 * s, 1e-15);
    EXPECT_NEAR(samples[2].offset.y, -0.5 * s, 1e-15);
    EXPECT_NEAR(samples[2].offset.z, 0.4 * s, 1e-15);
    EXPECT_NEAR(samples[1].offset.z, 0.9, 1e-15);  // (0, 0, 0.9) / 3 scaled back
    EXPECT_NEAR(samples[3].offset.z, -0.5, 1e-15); // (0, 0, -0.5) / 3 scaled back
}
