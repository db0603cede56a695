// Relaxation and unfolding of built cylinders: a straight tube stays as built,
// a sharp bend is smoothed without moving the line ends, the input of the
// relaxation is left alone, the results do not depend on the thread count, and
// a repeated ring parameter relaxes as rings a hair apart do.
#include "spline_core/cylinder_relax.h"
#include "spline_core/cylinder_unfold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "testing/host_testing.h"
#include <maya/MThreadPool.h>

#include "cylinder_samples.h"

namespace {

const double kAngle = 0.261799388;

struct Refined {
    cyl::Cylinder built;
    Velmora_Cylinder relaxed{};
    sample::Spline spline;
    ~Refined() { eddie_and_lou(&relaxed); }
};

// A tube of `rings` uniform rings and 8 lines around the given segments.
void build_tube(Refined* r, const std::vector<bezier>& segs, int rings, double radius)
{
    ASSERT_EQ(0, cyl::build(&r->spline.s, segs, {0.0}, {0.0, 1.0}));
    ASSERT_EQ(0, bill_and_marty(&r->built.c, &r->spline.s, rings, 8, 1, nullptr, radius));
}

std::vector<cylinder_binding> samples_of(const Velmora_Cylinder& c)
{
    return std::vector<cylinder_binding>(c.bindings, c.bindings + c.radial_sections * c.cross_sections);
}

// Two straight legs at a right angle joined by a quarter circle of radius 0.1,
// much tighter than the tube: the inside of the corner folds.
std::vector<bezier> corner()
{
    double k = 4.0 / 3.0 * std::tan(cyl::kPi / 8) * 0.1;
    return {ref::seg(ref::pt(0, 0, 0), ref::pt(2.0 / 3, 0, 0), ref::pt(4.0 / 3, 0, 0), ref::pt(2, 0, 0)),
            ref::seg(ref::pt(2, 0, 0), ref::pt(2 + k, 0, 0), ref::pt(2.1, 0.1 - k, 0), ref::pt(2.1, 0.1, 0)),
            ref::seg(ref::pt(2.1, 0.1, 0), ref::pt(2.1, 0.1 + 2.0 / 3, 0), ref::pt(2.1, 0.1 + 4.0 / 3, 0),
                     ref::pt(2.1, 2.1, 0))};
}

}  // namespace

TEST(CylinderRefine, StraightTubeIsUnchangedByRelaxationAndUnfolding)
{
    Refined r;
    build_tube(&r, cyl::straight({2.0, 3.0}), 12, 0.5);
    ASSERT_EQ(0, lois_pennycandy(&r.relaxed, &r.built.c, 5, 1, kAngle, 1.0));
    ASSERT_EQ(0, scott_christian(&r.relaxed, 4, 2, 2, 1.0, 20.0));
    for (int j = 0; j < 8 * 12; ++j) {
        const cylinder_binding& s = r.relaxed.bindings[j];
        EXPECT_NEAR(s.offset.x, s.original_offset.x, 1e-12) << j;
        EXPECT_NEAR(s.offset.y, s.original_offset.y, 1e-12) << j;
        EXPECT_NEAR(s.offset.z, s.original_offset.z, 1e-12) << j;
        // On the radius around the x axis.
        vec3 q = cyl::surface(s);
        EXPECT_NEAR(std::hypot(q.y, q.z), 0.5, 1e-12) << j;
    }
}

TEST(CylinderRefine, RelaxationLeavesItsInputAloneAndKeepsLineEnds)
{
    Refined r;
    build_tube(&r, corner(), 16, 0.6);
    std::vector<cylinder_binding> before = samples_of(r.built.c);
    ASSERT_EQ(0, lois_pennycandy(&r.relaxed, &r.built.c, 10, 1, kAngle, 1.0));
    EXPECT_EQ(0, std::memcmp(before.data(), r.built.c.bindings, before.size() * sizeof(cylinder_binding)));
    EXPECT_NE(r.relaxed.bindings, r.built.c.bindings);
    EXPECT_EQ(r.relaxed.spline, r.built.c.spline);

    int moved = 0;
    for (int l = 0; l < 8; ++l)
        for (int i = 0; i < 16; ++i) {
            const cylinder_binding& s = r.relaxed.bindings[l * 16 + i];
            const cylinder_binding& b = before[l * 16 + i];
            // Lengths kept, by keep_length and by the ring smoothing.
            EXPECT_NEAR(cyl::dist(s.offset, vec3{0, 0, 0}), 0.6, 1e-9) << l << " " << i;
            if (cyl::dist(s.offset, b.offset) > 1e-9)
                ++moved;
        }
    EXPECT_GT(moved, 0) << "a bend of 135 degrees on a unit radius relaxes";

    // Unfolding keeps the ends of every line where they are.
    std::vector<cylinder_binding> relaxed = samples_of(r.relaxed);
    ASSERT_EQ(0, scott_christian(&r.relaxed, 5, 2, 2, 1.0, 20.0));
    int unfolded = 0;
    for (size_t j = 0; j < relaxed.size(); ++j)
        if (cyl::dist(relaxed[j].offset, r.relaxed.bindings[j].offset) > 1e-9)
            ++unfolded;
    EXPECT_GT(unfolded, 0) << "the inside of a tight corner unfolds";
    for (int l = 0; l < 8; ++l)
        for (int i : {0, 15}) {
            EXPECT_EQ(r.relaxed.bindings[l * 16 + i].offset.x, relaxed[l * 16 + i].offset.x);
            EXPECT_EQ(r.relaxed.bindings[l * 16 + i].offset.y, relaxed[l * 16 + i].offset.y);
            EXPECT_EQ(r.relaxed.bindings[l * 16 + i].offset.z, relaxed[l * 16 + i].offset.z);
        }
    // With no passes nothing changes.
    relaxed = samples_of(r.relaxed);
    ASSERT_EQ(0, scott_christian(&r.relaxed, 0, 2, 2, 1.0, 20.0));
    EXPECT_EQ(0, std::memcmp(relaxed.data(), r.relaxed.bindings, relaxed.size() * sizeof(cylinder_binding)));
}

TEST(CylinderRefine, ResultsAreTheSameOnOneThreadAndOnAll)
{
    std::vector<cylinder_binding> results[2];
    for (int run = 0; run < 2; ++run) {
        hosttest::setPoolThreads(run == 0 ? 1 : 0);
        ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
        Refined r;
        build_tube(&r, corner(), 24, 0.5);
        ASSERT_EQ(0, lois_pennycandy(&r.relaxed, &r.built.c, 8, 1, kAngle, 1.0));
        ASSERT_EQ(0, scott_christian(&r.relaxed, 6, 3, 3, 0.5, 10.0));
        results[run] = samples_of(r.relaxed);
        MThreadPool::release();
    }
    hosttest::setPoolThreads(0);
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(0, std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(cylinder_binding)));
}

// A ring table that repeats a parameter gives coincident rings, a rest
// distance of 0. The relaxation then gives what rings a hair apart give: the
// limit of the inverse-distance weights, not a jump.
TEST(CylinderRefine, RepeatedRingParameterRelaxesAsRingsAHairApart)
{
    const std::vector<double> repeated = {0.0, 0.1, 0.2, 0.3, 0.45, 0.45, 0.6, 0.7, 0.85, 1.0};
    std::vector<double> apart = repeated;
    apart[5] += 1e-9;
    Refined a, b;
    for (Refined* r : {&a, &b}) {
        ASSERT_EQ(0, cyl::build(&r->spline.s, corner(), {0.0}, {0.0, 1.0}));
        const std::vector<double>& params = r == &a ? repeated : apart;
        ASSERT_EQ(0, bill_and_marty(&r->built.c, &r->spline.s, 10, 8, 0, params.data(), 0.3));
        ASSERT_EQ(0, lois_pennycandy(&r->relaxed, &r->built.c, 5, 1, kAngle, 1.0));
    }
    double moved = 0.0;
    for (int j = 0; j < 8 * 10; ++j) {
        const vec3& p = a.relaxed.bindings[j].offset;
        const vec3& q = b.relaxed.bindings[j].offset;
        EXPECT_NEAR(p.x, q.x, 1e-6) << j;
        EXPECT_NEAR(p.y, q.y, 1e-6) << j;
        EXPECT_NEAR(p.z, q.z, 1e-6) << j;
        const vec3& o = a.built.c.bindings[j].offset;
        moved = std::fmax(moved, std::fabs(p.x - o.x) + std::fabs(p.y - o.y) + std::fabs(p.z - o.z));
    }
    EXPECT_GT(moved, 1e-3);  // the relaxation did change the tube
}
