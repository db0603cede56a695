// Bound-point evaluation and the blended deformation: rest equals current
// gives the points back, rigid moves and twists of the current cylinder move
// the points rigidly, the bulge, the position cache, matrix influences,
// weights, the bulge failure and thread-count independence.
#include "tests/spline_core/binding_fixture.h"

#include "spline_core/position_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bindfix::Rig;

const double kPi = 3.141592653589793;

// Points inside and outside the tube (radius 1) and beyond both ends,
// in the spline's own space.
std::vector<point> tubePoints(int n, unsigned seed, double length)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(-0.15 * length, 1.15 * length), r(0.05, 2.5), a(0.0, 2 * kPi);
    std::vector<point> out;
    for (int i = 0; i < n; ++i) {
        const double rr = r(rng), aa = a(rng);
        out.push_back(ref::pt(x(rng), rr * std::cos(aa), rr * std::sin(aa)));
    }
    return out;
}

std::vector<point> toWorld(const transform& T, const std::vector<point>& local)
{
    std::vector<point> out(local.size());
    for (size_t i = 0; i < local.size(); ++i) {
        mrs_alice(&out[i], &T, &local[i]);
        out[i].w = 1.0;
    }
    return out;
}

struct Blend {
    std::vector<point> out;
    int status;
};

// One cylinder influence of weight 1 over bindings to rest, deformed with current.
Blend deformWith(Velmora_Cylinder* current, const std::vector<point_binding>& bindings,
                 const std::vector<point>& in, std::vector<point>& cache, const influence& proto)
{
    const int n = static_cast<int>(in.size());
    influence inf = proto;
    inf.cylinder = current;
    std::vector<double> weights(static_cast<size_t>(n), 1.0);
    Blend b{std::vector<point>(in), 0};
    b.status = wendell_borton(b.out.data(), in.data(), bindings.data(), &inf, n, 1, 1, weights.data(), cache.data());
    return b;
}

TEST(Deformation, CurrentEqualToRestGivesEveryPointBack)
{
    bindfix::PoolOf pool(4);
    for (int wavy = 0; wavy < 2; ++wavy) {
        SCOPED_TRACE(wavy);
        const transform world = bindfix::rigid(0.4, 1.0, -2.0, 0.5);
        Rig rig(wavy ? sample::wave(6, 1.7) : bindfix::straight(4, 10.0), world);
        ASSERT_TRUE(rig.ok);
        const double length = wavy ? 10.2 : 10.0;
        const std::vector<point> pts = toWorld(world, tubePoints(600, 11u + wavy, length));
        const int n = static_cast<int>(pts.size());
        std::vector<point_binding> bindings(pts.size());
        const transform I = bindfix::identity();
        ASSERT_EQ(maggie_simpson(bindings.data(), pts.data(), n, &rig.cylinder, 1, &I), 0);
        std::vector<point> cache = bindfix::invalidCache(pts.size());
        Blend b = deformWith(&rig.cylinder, bindings, pts, cache, bindfix::cylinderInfluence(nullptr));
        ASSERT_EQ(b.status, 0);
        // The wave's cached frames are orthonormal only to about 3e-5, which
        // end bindings (carried through two frames) show at their distance.
        const double tol = wavy ? 3e-4 : 1e-6;
        int interior = 0;
        for (int i = 0; i < n; ++i) {
            interior += mary_bailey(&bindings[i]);
            EXPECT_NEAR(b.out[i].x, pts[i].x, tol) << i;
            EXPECT_NEAR(b.out[i].y, pts[i].y, tol) << i;
            EXPECT_NEAR(b.out[i].z, pts[i].z, tol) << i;
            EXPECT_EQ(b.out[i].w, 1.0);
            // The cache holds the fresh world position.
            EXPECT_EQ(cache[i].x, b.out[i].x);
        }
        EXPECT_GT(interior, n / 2);
        EXPECT_LT(interior, n);
    }
}

// A current cylinder whose spline has the rest shape in another world
// placement moves every point by that placement; so does a cached position
// carried by world_delta, without evaluating the cylinder.
TEST(Deformation, RigidMoveOfTheSplineMovesPointsRigidlyFreshAndCached)
{
    bindfix::PoolOf pool(4);
    const transform restWorld = bindfix::rigid(0.2, 0.0, 1.0, 0.0);
    const transform move = bindfix::rigid(1.1, 4.0, -3.0, 2.0);
    transform nowWorld;
    transform_compose(&nowWorld, &restWorld, &move);
    Rig rest(sample::wave(6, 1.7), restWorld);
    Rig now(sample::wave(6, 1.7), nowWorld);
    ASSERT_TRUE(rest.ok && now.ok);
    const std::vector<point> pts = toWorld(restWorld, tubePoints(500, 3u, 10.2));
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> bindings(pts.size());
    ASSERT_EQ(maggie_simpson(bindings.data(), pts.data(), n, &rest.cylinder, 1, &I), 0);

    std::vector<point> cache = bindfix::invalidCache(pts.size());
    Blend fresh = deformWith(&now.cylinder, bindings, pts, cache, bindfix::cylinderInfluence(nullptr));
    ASSERT_EQ(fresh.status, 0);
    // Interior bindings come out exact to rounding; end bindings carry the
    // wave's frames' orthonormality error (about 3e-5) at their distance.
    for (int i = 0; i < n; ++i) {
        point expect;
        mrs_alice(&expect, &move, &pts[i]);
        const double tol = mary_bailey(&bindings[i]) ? 1e-9 : 3e-4;
        EXPECT_NEAR(fresh.out[i].x, expect.x, tol) << i;
        EXPECT_NEAR(fresh.out[i].y, expect.y, tol) << i;
        EXPECT_NEAR(fresh.out[i].z, expect.z, tol) << i;
    }

    // Cache hit: the cache holds positions made with `now`; a further move D
    // carries them, even with `rebuilt` set, and the cylinder is not read
    // (a cylinder without bulge keys would fail with 22 if it were).
    const transform D = bindfix::rigid(-0.5, 1.0, 2.0, -1.0);
    Velmora_Cylinder broken;
    std::memcpy(&broken, &now.cylinder, sizeof broken);
    broken.bulge_spline.num_beziers = 0;
    influence hit = bindfix::cylinderInfluence(nullptr);
    hit.spline_unchanged = 1;
    hit.rebuilt = 1;
    hit.world_delta = D;
    std::vector<point> cached = cache;
    Blend moved = deformWith(&broken, bindings, pts, cached, hit);
    ASSERT_EQ(moved.status, 0);
    for (int i = 0; i < n; ++i) {
        point expect;
        mrs_alice(&expect, &D, &fresh.out[i]);
        EXPECT_EQ(moved.out[i].x, expect.x);
        EXPECT_EQ(moved.out[i].y, expect.y);
        EXPECT_EQ(moved.out[i].z, expect.z);
    }
    EXPECT_EQ(std::memcmp(cached.data(), cache.data(), cache.size() * sizeof(point)), 0);

    // After agnes_skinner the same call evaluates afresh and fails on the
    // missing bulge keys: status 22, every point left at its partial sum 0.
    agnes_skinner(cached.data(), n);
    EXPECT_EQ(cached[0].w, cache[0].w);
    Blend failed = deformWith(&broken, bindings, pts, cached, hit);
    EXPECT_EQ(failed.status, STATUS_NOT_CONVERGED);
    for (int i = 0; i < n; ++i) EXPECT_EQ(failed.out[i].x, 0.0);
}

// Reused cylinder, spline changed: positions are recomputed with the old
// placement's cylinder and carried by world_delta when rebuilt is 0.
TEST(Deformation, ReusedCylinderIsCarriedByWorldDelta)
{
    bindfix::PoolOf pool(2);
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    const std::vector<point> pts = tubePoints(200, 8u, 10.0);
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> bindings(pts.size());
    maggie_simpson(bindings.data(), pts.data(), n, &rig.cylinder, 1, &I);
    const transform D = bindfix::rigid(0.9, -1.0, 0.0, 3.0);
    influence inf = bindfix::cylinderInfluence(nullptr);
    inf.rebuilt = 0;
    inf.world_delta = D;
    std::vector<point> cache = bindfix::invalidCache(pts.size());
    Blend b = deformWith(&rig.cylinder, bindings, pts, cache, inf);
    ASSERT_EQ(b.status, 0);
    for (int i = 0; i < n; ++i) {
        point expect;
        mrs_alice(&expect, &D, &pts[i]);
        EXPECT_NEAR(b.out[i].x, expect.x, 1e-6);
        EXPECT_NEAR(b.out[i].y, expect.y, 1e-6);
        EXPECT_NEAR(b.out[i].z, expect.z, 1e-6);
        // The cache keeps the position in the cylinder's own world.
        EXPECT_NEAR(cache[i].x, pts[i].x, 1e-6);
    }
}

// A twist of the current cylinder by two cells turns every point (interior
// and end bindings) about the straight spline by that angle, keeping its
// distance.
TEST(Deformation, TwistTurnsPointsAboutTheSpline)
{
    bindfix::PoolOf pool(2);
    const double twist = 2 * (2 * kPi / 8);
    Rig rest(bindfix::straight(4, 10.0), bindfix::identity());
    Rig now(bindfix::straight(4, 10.0), bindfix::identity(), twist);
    ASSERT_TRUE(rest.ok && now.ok);
    std::vector<point> pts = tubePoints(300, 21u, 10.0);
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> bindings(pts.size());
    maggie_simpson(bindings.data(), pts.data(), n, &rest.cylinder, 1, &I);
    std::vector<point> cache = bindfix::invalidCache(pts.size());
    Blend b = deformWith(&now.cylinder, bindings, pts, cache, bindfix::cylinderInfluence(nullptr));
    ASSERT_EQ(b.status, 0);
    const double c = std::cos(twist), s = std::sin(twist);
    for (int i = 0; i < n; ++i) {
        const point& p = pts[i];
        // End bindings at bone parameter 0 keep their frame unturned.
        const bool turned = bindings[i].bone_param > 1e-7;
        EXPECT_NEAR(b.out[i].x, p.x, 1e-6) << i;
        EXPECT_NEAR(b.out[i].y, turned ? c * p.y - s * p.z : p.y, 2e-3) << i;
        EXPECT_NEAR(b.out[i].z, turned ? s * p.y + c * p.z : p.z, 2e-3) << i;
    }
}

// Points bound at distance d from a straight spline (surface radius 1),
// on a line of the tube or halfway between two, deformed with a current
// surface of radius R: each keeps its place along the spline and its
// distance beyond the surface, R + d - 1, turned about the spline by the
// twist. Whole and half cells of twist keep the cell fractions at 0 or 1/2,
// where the chord-to-arc correction is exact; a twist of 1e-4 must give
// the distance of none up to that correction's 1e-5 there (the results are
// continuous in the twist). Angles are checked to the polynomial arc
// cosine's 1e-4.
TEST(Deformation, WiderOrNarrowerSurfaceKeepsTheDistanceBeyondIt)
{
    bindfix::PoolOf pool(2);
    const double w = 2 * kPi / 8;
    Rig rest(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rest.ok);
    std::vector<point> pts;
    for (double x : {2.3, 5.0, 7.7})
        for (int k = 0; k < 16; ++k)
            for (double d : {0.7, 2.0}) pts.push_back(ref::pt(x, d * std::cos(k * w / 2), d * std::sin(k * w / 2)));
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> bindings(pts.size());
    maggie_simpson(bindings.data(), pts.data(), n, &rest.cylinder, 1, &I);
    const struct {
        double radius, twist, distanceTol, angleTol;
    } cases[] = {{1.5, 0.0, 1e-9, 1e-9},    {0.5, 0.0, 1e-9, 1e-9},    {1.5, 2 * w, 1e-9, 2e-4},
                 {0.5, w / 2, 1e-9, 2e-4},  {1.5, 1e-4, 1e-5, 2e-4},   {0.5, -1e-4, 1e-5, 2e-4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " twist " << c.twist);
        Rig now(bindfix::straight(4, 10.0), bindfix::identity(), c.twist, 11, 8, c.radius);
        ASSERT_TRUE(now.ok);
        std::vector<point> cache = bindfix::invalidCache(pts.size());
        Blend b = deformWith(&now.cylinder, bindings, pts, cache, bindfix::cylinderInfluence(nullptr));
        ASSERT_EQ(b.status, 0);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(mary_bailey(&bindings[i]), 1) << i;
            const point& p = pts[i];
            const double d = std::hypot(p.y, p.z), a = std::atan2(p.z, p.y);
            const point& q = b.out[i];
            EXPECT_NEAR(q.x, p.x, 1e-7) << i;  // the closest-point search
            EXPECT_NEAR(std::hypot(q.y, q.z), c.radius + d - 1.0, c.distanceTol) << i;
            EXPECT_NEAR(std::remainder(std::atan2(q.z, q.y) - a - c.twist, 2 * kPi), 0.0, c.angleTol) << i;
        }
    }
}

// Segments of a circular arc in the xy plane from the origin, tangent x at
// the start, turning toward +y: radius r, total angle a, n segments.
std::vector<bezier> arc(double r, double a, int n)
{
    std::vector<bezier> segs;
    const double step = a / n, k = 4.0 / 3.0 * std::tan(step / 4) * r;
    auto at = [&](double t) { return ref::pt(r * std::sin(t), r * (1 - std::cos(t)), 0); };
    for (int i = 0; i < n; ++i) {
        const double t0 = i * step, t1 = t0 + step;
        point p0 = at(t0), p3 = at(t1);
        segs.push_back(ref::seg(p0, ref::pt(p0.x + k * std::cos(t0), p0.y + k * std::sin(t0), 0),
                                ref::pt(p3.x - k * std::cos(t1), p3.y - k * std::sin(t1), 0), p3));
    }
    return segs;
}

// The straight tube of length 10 bent along a circular arc of the same
// length (60 degrees): a point at (x, y, z) in the straight tube's frame
// (tangent x, normal y, binormal z) lands at C(x) + y N(x) + z B, with C,
// N and B the arc's point, normal and binormal at arc length x: distance
// to the spline and position along it kept. Interior points sit on the
// rings (so the surface cell is not blended across the bend), end points
// beyond both ends follow the end frames. Away from the ends the offset's
// direction comes from the polynomial arc cosine, good to 1e-4 rad.
TEST(Deformation, BentPoseOnACircularArc)
{
    bindfix::PoolOf pool(2);
    const double angle = kPi / 3, r = 10.0 / angle;
    Rig rest(bindfix::straight(4, 10.0), bindfix::identity());
    Rig bent(arc(r, angle, 8), bindfix::identity());
    ASSERT_TRUE(rest.ok && bent.ok);
    std::vector<point> pts;
    for (double x : {-0.5, 1.0, 3.0, 5.0, 6.0, 9.0, 10.5})
        for (int k = 0; k < 5; ++k)
            for (double d : {0.4, 1.0, 1.7}) pts.push_back(ref::pt(x, d * std::cos(1.1 * k + 0.2), d * std::sin(1.1 * k + 0.2)));
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> bindings(pts.size());
    maggie_simpson(bindings.data(), pts.data(), n, &rest.cylinder, 1, &I);
    std::vector<point> cache = bindfix::invalidCache(pts.size());
    Blend b = deformWith(&bent.cylinder, bindings, pts, cache, bindfix::cylinderInfluence(nullptr));
    ASSERT_EQ(b.status, 0);
    for (int i = 0; i < n; ++i) {
        const point& p = pts[i];
        EXPECT_EQ(mary_bailey(&bindings[i]), p.x > 0 && p.x < 10 ? 1 : 0) << i;
        // Arc length along the spline, and what lies beyond an end along its tangent.
        const double s = std::min(std::max(p.x, 0.0), 10.0), beyond = p.x - s, th = s / r;
        const double want[3] = {r * std::sin(th) + beyond * std::cos(th) - p.y * std::sin(th),
                                r * (1 - std::cos(th)) + beyond * std::sin(th) + p.y * std::cos(th), p.z};
        // The surface turns through the polynomial arc cosine (1e-4 rad).
        const double tol = 1e-4 * (1.0 + std::hypot(p.y, p.z));
        EXPECT_NEAR(b.out[i].x, want[0], tol) << i;
        EXPECT_NEAR(b.out[i].y, want[1], tol) << i;
        EXPECT_NEAR(b.out[i].z, want[2], tol) << i;
    }
}

// Every control's bulge 2 on the straight tube: the offset from the spline
// doubles in all three components, for interior bindings (offsets (0, 0.5, 0)
// at x = 5 and (0, 0.3, 0.4) at x = 7.5) and an end binding beyond the end
// (offset (0.5, 0.2, 0) from x = 10).
TEST(Deformation, BulgeScalesTheOffsetFromTheSpline)
{
    bindfix::PoolOf pool(2);
    Rig rest(bindfix::straight(4, 10.0), bindfix::identity());
    Rig bulged(bindfix::straight(4, 10.0), bindfix::identity(), 0.0, 11, 8, 1.0, 2.0);
    ASSERT_TRUE(rest.ok && bulged.ok);
    const struct {
        point bound, want;
        int interior;
    } cases[] = {{ref::pt(5.0, 0.5, 0.0), ref::pt(5.0, 1.0, 0.0), 1},
                 {ref::pt(7.5, 0.3, 0.4), ref::pt(7.5, 0.6, 0.8), 1},
                 {ref::pt(10.5, 0.2, 0.0), ref::pt(11.0, 0.4, 0.0), 0}};
    std::vector<point> pts;
    for (const auto& c : cases) pts.push_back(c.bound);
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> bindings(pts.size());
    ASSERT_EQ(maggie_simpson(bindings.data(), pts.data(), n, &rest.cylinder, 1, &I), 0);
    std::vector<point> cache = bindfix::invalidCache(pts.size());
    Blend b = deformWith(&bulged.cylinder, bindings, pts, cache, bindfix::cylinderInfluence(nullptr));
    ASSERT_EQ(b.status, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(mary_bailey(&bindings[i]), cases[i].interior) << i;
        EXPECT_NEAR(b.out[i].x, cases[i].want.x, 1e-6) << i;
        EXPECT_NEAR(b.out[i].y, cases[i].want.y, 1e-6) << i;
        EXPECT_NEAR(b.out[i].z, cases[i].want.z, 1e-6) << i;
    }
}

TEST(Deformation, MatrixInfluencesWeightsAndUnknownKinds)
{
    bindfix::PoolOf pool(2);
    Rig rig(bindfix::straight(4, 10.0), bindfix::identity());
    ASSERT_TRUE(rig.ok);
    std::vector<point> pts = tubePoints(50, 4u, 10.0);
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> bindings(pts.size());
    maggie_simpson(bindings.data(), pts.data(), n, &rig.cylinder, 1, &I);

    // Influences: unknown kind 7, matrix, cylinder.
    influence infs[3] = {};
    infs[0].kind = 7;
    infs[1].kind = 1;
    infs[1].first_matrix = bindfix::rigid(0.5, 1.0, 0.0, 0.0);
    infs[1].second_matrix = bindfix::rigid(0.0, 0.0, 2.0, 0.0);
    infs[2] = bindfix::cylinderInfluence(&rig.cylinder);
    const double cases[][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0},
                               {5.0, 0.3, 0.7}, {0.0, 1e-6, 1e-7}, {0.0, 2.0, -0.5}};
    for (const double* w : cases) {
        SCOPED_TRACE(testing::Message() << w[0] << " " << w[1] << " " << w[2]);
        std::vector<double> weights;
        for (int i = 0; i < n; ++i) weights.insert(weights.end(), w, w + 3);
        std::vector<point> out(pts), cache = bindfix::invalidCache(pts.size());
        for (point& o : out) o.w = 4.0;
        ASSERT_EQ(wendell_borton(out.data(), pts.data(), bindings.data(), infs, n, 3, 1, weights.data(),
                                 cache.data()),
                  0);
        for (int i = 0; i < n; ++i) {
            // Matrix: rotate 0.5 about z, +1 in x, then +2 in y.
            const point& p = pts[i];
            const double c = std::cos(0.5), s = std::sin(0.5);
            const double mx = c * p.x - s * p.y + 1.0, my = s * p.x + c * p.y + 2.0, mz = p.z;
            const double wm = w[1] > 1e-6 ? w[1] : 0.0, wc = w[2] > 1e-6 ? w[2] : 0.0;
            EXPECT_NEAR(out[i].x, wm * mx + wc * p.x, 1e-5);
            EXPECT_NEAR(out[i].y, wm * my + wc * p.y, 1e-5);
            EXPECT_NEAR(out[i].z, wm * mz + wc * p.z, 1e-5);
            EXPECT_EQ(out[i].w, 4.0);
            // The cache is filled only where the cylinder was evaluated.
            EXPECT_EQ(std::isinf(cache[i].x), !(w[2] > 1e-6));
        }
    }
}

TEST(Deformation, CacheInvalidationLeavesW)
{
    std::vector<point> cache(12);
    for (int i = 0; i < 12; ++i) cache[i] = ref::pt(i, i, i, 100.0 + i);
    sideshow_mel(cache.data(), 1, 4);  // entries 4..7
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(std::isinf(cache[i].x) && std::isinf(cache[i].y) && std::isinf(cache[i].z), i >= 4 && i < 8);
        EXPECT_EQ(cache[i].w, 100.0 + i);
    }
    agnes_skinner(cache.data(), 2);
    EXPECT_TRUE(cache_entry_invalid(&cache[0]) && cache_entry_invalid(&cache[1]));
    EXPECT_FALSE(cache_entry_invalid(&cache[2]));
    point half = ref::pt(INFINITY, INFINITY, 0.0);
    EXPECT_FALSE(cache_entry_invalid(&half));
}

TEST(Deformation, EndFrameIsTurnedByTheTwistChangeOnlyAwayFromBoneZero)
{
    const double twist = 0.6;
    Rig now(bindfix::straight(4, 10.0), bindfix::identity(), twist);
    ASSERT_TRUE(now.ok);
    frame f;
    bernice_hibbert(&f, &now.cylinder, 0.5, 1.0, 0.1);
    EXPECT_NEAR(f.normal.y, std::cos(twist - 0.1), 1e-9);
    EXPECT_NEAR(f.normal.z, std::sin(twist - 0.1), 1e-9);
    bernice_hibbert(&f, &now.cylinder, 0.0, 0.0, 0.1);
    EXPECT_NEAR(f.normal.y, 1.0, 1e-12);
}

// Binding and blending give the same bits on one worker and on eight.
TEST(Deformation, ResultsDoNotDependOnTheThreadCount)
{
    Rig rest(sample::wave(6, 1.7), bindfix::rigid(0.2, 0.0, 1.0, 0.0));
    Rig now(sample::wave(6, 1.7), bindfix::rigid(0.9, 1.0, 1.0, 0.0), 0.3);
    ASSERT_TRUE(rest.ok && now.ok);
    const std::vector<point> pts = toWorld(rest.spline.s.world_matrix, tubePoints(3000, 17u, 10.2));
    const int n = static_cast<int>(pts.size());
    const transform I = bindfix::identity();
    std::vector<point_binding> old(pts.size());
    maggie_simpson(old.data(), pts.data(), n, &rest.cylinder, 1, &I);
    std::vector<point> moved = pts;
    for (int i = 0; i < n; i += 3) moved[i].z += 0.1;
    const uint16_t flags[1] = {0};
    const int32_t index[1] = {0};

    std::vector<point_binding> rebound[2];
    std::vector<point> out[2], cache[2];
    const int threads[2] = {1, 8};
    for (int r = 0; r < 2; ++r) {
        bindfix::PoolOf pool(threads[r]);
        rebound[r].resize(pts.size());
        cache[r] = bindfix::invalidCache(pts.size());
        selma_bouvier(rebound[r].data(), old.data(), moved.data(), n, &rest.cylinder, 1, &I, flags, pts.data(),
                      cache[r].data(), index);
        Blend b = deformWith(&now.cylinder, rebound[r], moved, cache[r], bindfix::cylinderInfluence(nullptr));
        ASSERT_EQ(b.status, 0);
        out[r] = b.out;
    }
    EXPECT_EQ(std::memcmp(rebound[0].data(), rebound[1].data(), rebound[0].size() * sizeof(point_binding)), 0);
    EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(point)), 0);
    EXPECT_EQ(std::memcmp(cache[0].data(), cache[1].data(), cache[0].size() * sizeof(point)), 0);
}

}  // namespace

// Five controls, joints at entries 0, 2 and 4, bones starting at each entry's
// param 0, 0.25, 0.5, 0.75, 1 on a straight spline of equal segments.
TEST(Deformation, JointLookupsOverFrameData)
{
    sample::Spline sp;
    std::vector<bezier> segs;
    for (int i = 0; i < 4; ++i)
        segs.push_back(ref::seg(ref::pt(i, 0, 0), ref::pt(i + 1.0 / 3, 0, 0), ref::pt(i + 2.0 / 3, 0, 0),
                                ref::pt(i + 1, 0, 0)));
    ASSERT_EQ(0, sample::build_caches(&sp.s, segs));
    sample::set_bones(&sp.s, {0.0, 0.25, 0.5, 0.75, 1.0});
    sample::set_frame_data(&sp.s, {0.0, 0.25, 0.5, 0.75, 1.0}, sample::axis_frame());
    for (int i = 0; i < 5; ++i)
        sp.s.frame_data[i].is_joint = i % 2 == 0;

    struct Case {
        double b;
        int joint, at_or_after;
    } cases[] = {{-1.0, 0, 0}, {0.5, 0, 1}, {1.5, 0, 2}, {2.5, 1, 3}, {3.9, 1, 4}, {4.5, 2, 4}, {9.0, 2, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(bone_joint_number(&sp.s, c.b), c.joint) << c.b;
        EXPECT_EQ(frame_data_index_at_bone_param(&sp.s, c.b), c.at_or_after) << c.b;
    }
    EXPECT_EQ(entries_to_next_joint(&sp.s, 0), 2);
    EXPECT_EQ(entries_to_next_joint(&sp.s, 1), 1);
    EXPECT_EQ(entries_to_next_joint(&sp.s, 2), 2);
    EXPECT_EQ(entries_to_next_joint(&sp.s, 4), 0);
    sp.s.frame_data[0].is_joint = 0;
    EXPECT_EQ(bone_joint_number(&sp.s, 1.0), -1);
}
