// Point binding and the surface walk on an unrelaxed cylinder around a
// straight spline along x (frame: tangent x, normal y, binormal z), radius 1,
// 8 lines, 11 rings; and the parallel rebinding against binding afresh.
#include "tests/spline_core/binding_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bindfix::Rig;

const double kPi = 3.141592653589793;

bool zeroVec(const vec3& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

TEST(PointBinding, SurfacePointGetsCellOfItsAngleAndRadiusOffset)
{
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    const double w = 2 * kPi / 8;
    for (double a : {0.1, 0.5 * w, 1.3, 2.0, 3.0, 4.4, 5.9}) {
        SCOPED_TRACE(a);
        point p = ref::pt(4.3, std::cos(a), std::sin(a));
        point_binding b;
        ASSERT_EQ(dave_shutton(&b, &p, &rig.cylinder, 0.0), 0);
        EXPECT_EQ(b.radial_cell, static_cast<int>(std::floor(a / w)));
        // The ray meets the cell's chord at chord parameter u.
        const double th = a - std::floor(a / w) * w;
        EXPECT_NEAR(b.cell_u, std::sin(th) / ((1 - std::cos(w)) * std::sin(th) + std::sin(w) * std::cos(th)), 1e-9);
        EXPECT_TRUE(zeroVec(b.frame.tangent) && zeroVec(b.frame.normal) && zeroVec(b.frame.binormal));
        EXPECT_EQ(mary_bailey(&b), 1);
        // The chord's hit corrected toward the arc: within 1e-3 of the radius.
        const double len = vec3_length(&b.surface_offset);
        EXPECT_NEAR(len, 1.0, 1e-3);
        EXPECT_NEAR(b.surface_offset.x, 0.0, 1e-9);
        EXPECT_NEAR(std::atan2(b.surface_offset.z, b.surface_offset.y), std::atan2(std::sin(a), std::cos(a)), 1e-3);
        // The spline point at x = 4.3 lies 0.43 along; the ring below it is 4.
        EXPECT_EQ(b.cross_cell, 4);
        EXPECT_NEAR(b.cell_v, 0.3, 1e-6);
        EXPECT_NEAR(b.spline_offset.x, 0.0, 1e-6);
        EXPECT_NEAR(b.spline_offset.y, std::cos(a), 1e-9);
        EXPECT_NEAR(b.spline_offset.z, std::sin(a), 1e-9);
        EXPECT_NEAR(b.bind_twist, 0.0, 1e-12);
    }
}

TEST(PointBinding, PointsNearTheEndsBecomeEndBindingsWithTheFullFrame)
{
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    // Beyond the start, just inside it, beyond the end.
    const double cases[][3] = {{-0.5, 0.3, 0.2}, {0.005, 0.7, -0.1}, {11.0, -0.4, 0.9}};
    for (const double* c : cases) {
        SCOPED_TRACE(c[0]);
        point p = ref::pt(c[0], c[1], c[2]);
        point_binding b;
        ASSERT_EQ(dave_shutton(&b, &p, &rig.cylinder, 0.0), 0);
        EXPECT_EQ(mary_bailey(&b), 0);
        EXPECT_NEAR(b.frame.tangent.x, 1.0, 1e-9);
        EXPECT_NEAR(b.frame.normal.y, 1.0, 1e-9);
        EXPECT_NEAR(b.frame.binormal.z, 1.0, 1e-9);
        EXPECT_EQ(b.radial_cell, 0);
        EXPECT_EQ(b.cross_cell, 0);
        EXPECT_EQ(b.cell_u, 0.0);
        EXPECT_EQ(b.cell_v, 0.0);
        EXPECT_TRUE(zeroVec(b.surface_offset));
        const double end = c[0] < 5 ? 0.0 : 10.0;
        EXPECT_NEAR(b.spline_offset.x, c[0] < 0 || c[0] > 10 ? c[0] - end : 0.0, 1e-6);
        EXPECT_NEAR(b.spline_offset.y, c[1], 1e-9);
        EXPECT_NEAR(b.spline_offset.z, c[2], 1e-9);
    }
}

// The end test is on the spline parameter, within 0.001 of either end: on
// the straight spline of length 10 (t = x / 10) a point at t = 0.0009 or
// 0.9991 is an end binding, one at t = 0.0011 or 0.9989 an interior one.
TEST(PointBinding, EndThresholdIsAThousandthOfTheSplineParameter)
{
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    const struct {
        double x;
        bool end;
    } cases[] = {{0.009, true}, {0.011, false}, {9.991, true}, {9.989, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        point p = ref::pt(c.x, 0.6, -0.3);
        point_binding b;
        ASSERT_EQ(dave_shutton(&b, &p, &rig.cylinder, 0.0), 0);
        EXPECT_EQ(mary_bailey(&b), c.end ? 0 : 1);
        EXPECT_NEAR(b.frame.tangent.x, c.end ? 1.0 : 0.0, 1e-9);
        EXPECT_EQ(zeroVec(b.surface_offset), c.end);
    }
}

TEST(PointBinding, PointOnTheSplineFollowsTheFrameAndIsFullyDefined)
{
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    point p = ref::pt(3.7, 0.0, 0.0);
    point_binding b;
    std::memset(&b, 0xAB, sizeof b);
    ASSERT_EQ(dave_shutton(&b, &p, &rig.cylinder, 0.0), 0);
    EXPECT_EQ(mary_bailey(&b), 0);  // carried through frames
    EXPECT_NEAR(b.frame.tangent.x, 1.0, 1e-9);
    EXPECT_EQ(b.radial_cell, 0);
    EXPECT_EQ(b.cross_cell, 0);
    EXPECT_TRUE(zeroVec(b.surface_offset));
    EXPECT_NEAR(vec3_length(&b.spline_offset), 0.0, 1e-7);
    point out;
    ASSERT_EQ(otto_mann(&out, &b, &rig.cylinder), 0);
    EXPECT_NEAR(out.x, 3.7, 1e-6);
    EXPECT_NEAR(out.y, 0.0, 1e-9);
    EXPECT_NEAR(out.z, 0.0, 1e-9);
}

TEST(PointBinding, WorldPlacementIsUndoneBeforeBinding)
{
    const transform world = bindfix::rigid(0.7, 3.0, -2.0, 1.5);
    Rig placed(bindfix::straight(4, 10.0), world);
    Rig plain(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(placed.ok && plain.ok);
    point local = ref::pt(6.2, 0.4, -0.8), worldPoint;
    mrs_alice(&worldPoint, &world, &local);
    point_binding a, b;
    dave_shutton(&a, &worldPoint, &placed.cylinder, 0.0);
    dave_shutton(&b, &local, &plain.cylinder, 0.0);
    EXPECT_EQ(a.radial_cell, b.radial_cell);
    EXPECT_EQ(a.cross_cell, b.cross_cell);
    EXPECT_NEAR(a.cell_u, b.cell_u, 1e-9);
    EXPECT_NEAR(a.cell_v, b.cell_v, 1e-9);
    EXPECT_NEAR(a.spline_offset.y, b.spline_offset.y, 1e-9);
    EXPECT_NEAR(a.spline_offset.z, b.spline_offset.z, 1e-9);
}

TEST(PointBinding, StartRingFollowsTheClosestParamsOfTheLine)
{
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    // Rings at t = i / 10; n = 11, so the last cell is 9.
    const struct {
        double t;
        int ring;
    } cases[] = {{0.0005, 0}, {-0.2, 0}, {0.9995, 9}, {1.3, 9},  {0.05, 0},
                 {0.25, 2},   {0.3 + 1e-9, 3}, {0.85, 8}, {0.95, 9}};
    for (const auto& c : cases) {
        int32_t ring = -1;
        start_cross_cell(&ring, &rig.cylinder, 3, c.t);
        EXPECT_EQ(ring, c.ring) << c.t;
    }
}

// Walks that end at the tube's ends. From x = 0.2 on the axis a ray pointing
// back out of the start ring leaves the tube: an end binding with the end
// frame given and zero cell fields. From ring cell 8 (t = 0.85) a ray at
// pi/8 around the tube, one unit out per unit along, meets the middle of
// line 0's chord (at cos(pi/8) from the axis) at x = 8.5 + cos(pi/8), inside
// the last cell, 9: an interior binding there, not one leaving the tube.
TEST(PointBinding, WalkLeavesThroughAnEndRingOrStaysInTheLastCell)
{
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    const double c = std::cos(kPi / 8);
    const struct {
        int radial;
        double cellU, t;
        vec3 origin, dir;
        int interior, cross;
        double u, v;
    } cases[] = {{1, 0.5, 0.02, {0.2, 0.0, 0.0}, {-1.0, 0.05, 0.05}, 0, 0, 0.0, 0.0},
                 {0, 0.0, 0.85, {8.5, 0.0, 0.0}, {1.0, c, std::sin(kPi / 8)}, 1, 9, 0.5, 8.5 + c - 9.0}};
    for (const auto& w : cases) {
        SCOPED_TRACE(w.t);
        point_binding b;
        std::memset(&b, 0, sizeof b);
        b.radial_cell = w.radial;
        b.cell_u = w.cellU;
        frame end = sample::axis_frame();
        end.spline_param = w.t;
        EXPECT_EQ(walk_to_surface_cell(&b, &rig.cylinder, &w.origin, &w.dir, &end, w.t), 0);
        EXPECT_EQ(mary_bailey(&b), w.interior);
        if (!w.interior)
            EXPECT_EQ(b.frame.spline_param, w.t);
        EXPECT_EQ(b.radial_cell, 0);
        EXPECT_EQ(b.cross_cell, w.cross);
        EXPECT_NEAR(b.cell_u, w.u, 1e-9);
        EXPECT_NEAR(b.cell_v, w.v, 1e-6);  // the rings lie where the arc lengths put them
    }
}

// A ray that meets no plane of the tube (a zero direction): the first
// classification has no earlier code to repeat, so the walk does not move
// and gives up with 8 at once, leaving the cell fields it was given.
TEST(PointBinding, WalkWithoutAnyPlaneHitGivesUpWithoutWritingTheCell)
{
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    point_binding b;
    std::memset(&b, 0, sizeof b);
    b.radial_cell = 2;
    b.cell_u = 0.25;
    const frame end = sample::axis_frame();
    const vec3 origin{5.0, 0.0, 0.0}, none{0.0, 0.0, 0.0};
    EXPECT_EQ(walk_to_surface_cell(&b, &rig.cylinder, &origin, &none, &end, 0.5), STATUS_WALK_NOT_SETTLED);
    EXPECT_EQ(b.radial_cell, 2);
    EXPECT_EQ(b.cross_cell, 5);
    EXPECT_EQ(b.cell_u, 0.25);
    EXPECT_EQ(b.cell_v, 0.0);
    EXPECT_EQ(mary_bailey(&b), 1);
}

// The rebinding in parallel equals binding every point afresh: moved points
// and every point of a dirty cylinder are bound again, the rest copied bit
// for bit; moved points lose every cache entry, dirty cylinders their row.
TEST(PointRebinding, EqualsFreshBindingAndInvalidatesWhatChanged)
{
    bindfix::PoolOf pool(4);
    Rig a(bindfix::straight(4, 10.0), bindfix::identity());
    Rig b(sample::wave(5, 2.0), bindfix::rigid(0.3, 0.5, 0.0, 0.0), 0.0, 13, 6, 1.5);
    ASSERT_TRUE(a.ok && b.ok);
    Velmora_Cylinder cyl[2];
    std::memcpy(&cyl[0], &a.cylinder, sizeof(Velmora_Cylinder));
    std::memcpy(&cyl[1], &b.cylinder, sizeof(Velmora_Cylinder));

    std::mt19937 rng(5u);
    std::uniform_real_distribution<double> x(-1.0, 11.0), yz(-1.8, 1.8);
    const int n = 400;
    std::vector<point> before(n), after(n);
    for (int i = 0; i < n; ++i) before[i] = ref::pt(x(rng), yz(rng), yz(rng));
    after = before;
    for (int i = 0; i < n; i += 7) after[i].y += 0.25;  // moved
    const transform M = bindfix::rigid(-0.2, 0.1, 0.2, 0.3);

    std::vector<point_binding> old(2 * n), fresh(2 * n), rebound(2 * n);
    ASSERT_EQ(maggie_simpson(old.data(), before.data(), n, cyl, 2, &M), 0);
    ASSERT_EQ(maggie_simpson(fresh.data(), after.data(), n, cyl, 2, &M), 0);

    for (uint16_t dirtyB : {0, 1}) {
        SCOPED_TRACE(dirtyB);
        const uint16_t flags[3] = {0, 0, dirtyB};
        const int32_t flagIndex[2] = {0, 2};
        std::vector<point> cache(2 * n);
        for (int i = 0; i < 2 * n; ++i) cache[i] = ref::pt(i, -i, 0.5 * i, 9.0);
        std::memset(rebound.data(), 0xCD, rebound.size() * sizeof(point_binding));
        ASSERT_EQ(selma_bouvier(rebound.data(), old.data(), after.data(), n, cyl, 2, &M, flags, before.data(),
                                cache.data(), flagIndex),
                  0);
        EXPECT_EQ(std::memcmp(rebound.data(), fresh.data(), fresh.size() * sizeof(point_binding)), 0);
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < n; ++i) {
                const point& e = cache[k * n + i];
                const bool invalid = i % 7 == 0 || (k == 1 && dirtyB);
                EXPECT_EQ(e.w, 9.0);
                if (invalid) {
                    EXPECT_TRUE(std::isinf(e.x) && std::isinf(e.y) && std::isinf(e.z)) << k << " " << i;
                } else {
                    EXPECT_EQ(e.x, k * n + i);
                    EXPECT_EQ(e.y, -(k * n + i));
                }
            }
    }
}

TEST(PointRebinding, NoCylindersWritesNothing)
{
    point p = ref::pt(1, 2, 3);
    point_binding b;
    std::memset(&b, 0x5A, sizeof b);
    point_binding copy = b;
    const transform I = bindfix::identity();
    EXPECT_EQ(maggie_simpson(&b, &p, 1, nullptr, 0, &I), 0);
    EXPECT_EQ(std::memcmp(&b, &copy, sizeof b), 0);
}

}  // namespace
