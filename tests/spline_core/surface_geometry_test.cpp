// Tests of the surface geometry routines: ray / patch, ray / plane and
// ray / quad intersections, plane coordinates, 2-D segment crossings and the
// closest points of 3-D segments. Expected values are worked out by hand or
// by brute-force scans.
#include "spline_core/status.h"
#include "spline_core/surface_geometry.h"

#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ref::pt;

void expectVec(const vec3& v, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Unit square in z = 0, patch order P00, P01, P10, P11 (u along x, v along y).
const point kFlatPatch[4] = {pt(0, 0, 0), pt(0, 1, 0), pt(1, 0, 0), pt(1, 1, 0)};
// Saddle over the unit square: z = u + v - 2 u v.
const point kSaddle[4] = {pt(0, 0, 0), pt(0, 1, 1), pt(1, 0, 1), pt(1, 1, 0)};

struct PatchCase {
    const char* name;
    const point* patch;
    vec3 origin, dir;
    int hit;
    double u, v, t;
};

void PrintTo(const PatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class RayPatch : public ::testing::TestWithParam<PatchCase> {};

TEST_P(RayPatch, HitsWhereWorkedOut)
{
    const PatchCase& c = GetParam();
    patch_hit h;
    ASSERT_EQ(ray_patch_intersect(&h, c.patch, &c.origin, &c.dir), STATUS_OK);
    ASSERT_EQ(h.hit, c.hit) << c.name;
    if (c.hit) {
        EXPECT_NEAR(h.u, c.u, 1e-12) << c.name;
        EXPECT_NEAR(h.v, c.v, 1e-12) << c.name;
        EXPECT_NEAR(h.t, c.t, 1e-12) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RayPatch,
    ::testing::Values(
        PatchCase{"straight down through the centre", kFlatPatch, {0.5, 0.5, 1}, {0, 0, -1}, 1, 0.5, 0.5, 1.0},
        // A longer direction shortens t: t counts along dir as given.
        PatchCase{"long direction", kFlatPatch, {0.25, 0.75, 2}, {0, 0, -4}, 1, 0.25, 0.75, 0.5},
        PatchCase{"just beyond the edge, inside the margin", kFlatPatch, {1.0005, 0.5, 1}, {0, 0, -1}, 1, 1.0005,
                  0.5, 1.0},
        PatchCase{"beyond the margin in u", kFlatPatch, {1.002, 0.5, 1}, {0, 0, -1}, 0, 0, 0, 0},
        PatchCase{"beyond the margin in v", kFlatPatch, {0.5, -0.002, 1}, {0, 0, -1}, 0, 0, 0, 0},
        PatchCase{"starting on the patch", kFlatPatch, {0.5, 0.5, 0}, {0, 0, -1}, 0, 0, 0, 0},
        PatchCase{"pointing away", kFlatPatch, {0.5, 0.5, 1}, {0, 0, 1}, 0, 0, 0, 0},
        PatchCase{"ray parallel to the patch", kFlatPatch, {-1, 0.5, 1}, {1, 0, 0}, 0, 0, 0, 0},
        // Oblique ray aimed at (u, v) = (0.25, 0.75): P = (0.25, 0.75, 0.625),
        // origin = P - 2 dir.
        PatchCase{"oblique into the saddle", kSaddle, {-0.35, 1.15, 2.625}, {0.3, -0.2, -1}, 1, 0.25, 0.75, 2.0},
        // Along x = y at height 0.375 the saddle's hump 2s - 2s^2 is met at
        // s = 0.25 and s = 0.75; the nearer crossing wins from either side.
        PatchCase{"two crossings, nearer first", kSaddle, {-1, -1, 0.375}, {1, 1, 0}, 1, 0.25, 0.25, 1.25},
        PatchCase{"two crossings, from the far side", kSaddle, {2, 2, 0.375}, {-1, -1, 0}, 1, 0.75, 0.75, 1.25},
        // On y = 0.25 the saddle is z = 0.25 + x / 2, at height 0.5 when x = 0.5.
        PatchCase{"horizontal ray along x", kSaddle, {-1, 0.25, 0.5}, {1, 0, 0}, 1, 0.5, 0.25, 1.5}),
    [](const ::testing::TestParamInfo<PatchCase>& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(RayPatch, SaddleHitLiesOnTheRayAndThePatch)
{
    // Brute force: for rays from above at random slants, the hit point is on
    // both the ray and the surface z = u + v - 2uv.
    for (int k = 0; k < 50; ++k) {
        double u0 = 0.1 + 0.8 * ((k * 37) % 50) / 50.0, v0 = 0.1 + 0.8 * ((k * 11) % 50) / 50.0;
        vec3 dir{0.2 * std::sin(k), 0.2 * std::cos(k), -1.0};
        vec3 target{u0, v0, u0 + v0 - 2 * u0 * v0};
        vec3 origin{target.x - 3 * dir.x, target.y - 3 * dir.y, target.z - 3 * dir.z};
        patch_hit h;
        ray_patch_intersect(&h, kSaddle, &origin, &dir);
        ASSERT_EQ(h.hit, 1) << k;
        double x = origin.x + h.t * dir.x, y = origin.y + h.t * dir.y, z = origin.z + h.t * dir.z;
        EXPECT_NEAR(x, h.u, 1e-9);
        EXPECT_NEAR(y, h.v, 1e-9);
        EXPECT_NEAR(z, h.u + h.v - 2 * h.u * h.v, 1e-9);
        EXPECT_LE(h.t, 3.0 + 1e-9);  // never a farther crossing than the one aimed at
    }
}

TEST(PatchDerivatives, SaddleClosedForm)
{
    vec3 p, du, dv, n;
    patch_point(&p, kSaddle, 0.3, 0.6);
    expectVec(p, 0.3, 0.6, 0.3 + 0.6 - 0.36);
    patch_du(&du, kSaddle, 0.6);  // d/du (u, v, u + v - 2uv) = (1, 0, 1 - 2v)
    expectVec(du, 1, 0, 1 - 1.2);
    patch_dv(&dv, kSaddle, 0.3);
    expectVec(dv, 0, 1, 1 - 0.6);
    patch_normal(&n, kSaddle, 0.3, 0.6);  // (1,0,a) x (0,1,b) = (-a, -b, 1)
    expectVec(n, 0.2, -0.4, 1);
}

TEST(QuadraticRoots, CountsOnlyRootsStrictlyInside)
{
    double r[2];
    int count = -1;
    // (x - 0.25)(x - 0.75) = x^2 - x + 0.1875: q = 0.75, roots c/q = 0.25 and
    // q/a = 0.75, all exact in binary.
    EXPECT_EQ(quadratic_roots_in(&count, r, 1, -1, 0.1875, 0, 1), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(r[0], 0.25);
    EXPECT_EQ(r[1], 0.75);
    // Only the second root inside: it is stored first.
    EXPECT_EQ(quadratic_roots_in(&count, r, 1, -1, 0.1875, 0.5, 1), 1);
    EXPECT_EQ(r[0], 0.75);
    // A root on a bound does not count.
    EXPECT_EQ(quadratic_roots_in(&count, r, 1, -1, 0.1875, 0.25, 0.75), 0);
    // Double root (x - 0.5)^2 counts once.
    EXPECT_EQ(quadratic_roots_in(&count, r, 1, -1, 0.25, 0, 1), 1);
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    // No real roots; linear; constant.
    EXPECT_EQ(quadratic_roots_in(&count, r, 1, 0, 1, -5, 5), 0);
    EXPECT_EQ(quadratic_roots_in(&count, r, 0, 2, -1, 0, 1), 1);
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    EXPECT_EQ(quadratic_roots_in(&count, r, 0, 0, 1, -5, 5), 0);
    // b = 0 with two roots: x^2 - 0.25.
    EXPECT_EQ(quadratic_roots_in(&count, r, 1, 0, -0.25, -1, 1), 2);
    EXPECT_NEAR(std::fmin(r[0], r[1]), -0.5, 1e-15);
    EXPECT_NEAR(std::fmax(r[0], r[1]), 0.5, 1e-15);
}

TEST(RayParam, UsesTheDominantAxis)
{
    vec3 o{1, 2, 3}, p{3, 3, 4};
    vec3 dx{2, 1, 1}, dy{0.5, 1, -1}, dz{0.5, 0.5, 1};
    EXPECT_DOUBLE_EQ(ray_param_of_point(&o, &dx, &p), 1.0);   // (3-1)/2
    EXPECT_DOUBLE_EQ(ray_param_of_point(&o, &dy, &p), 1.0);   // tie y/z goes to y: (3-2)/1
    EXPECT_DOUBLE_EQ(ray_param_of_point(&o, &dz, &p), 1.0);   // (4-3)/1
    vec3 tie{1, 1, 1};
    EXPECT_DOUBLE_EQ(ray_param_of_point(&o, &tie, &p), 2.0);  // x wins ties
}

// Unit square at z = 1 in ring order, counter-clockwise seen from +z.
const point kRing[4] = {pt(0, 0, 1), pt(1, 0, 1), pt(1, 1, 1), pt(0, 1, 1)};

TEST(QuadPlane, NormalPointDistanceAndProjection)
{
    plane pl;
    quad_plane(&pl, kRing);
    // (c3 - c1) x (c2 - c0) = (-1, 1, 0) x (1, 1, 0) = (0, 0, -2).
    expectVec(pl.normal, 0, 0, -1);
    expectVec(pl.point, -0.5, 0.5, 1);  // c0 + (c3 - c1) / 2
    vec3 p{3, 4, 5}, foot;
    EXPECT_DOUBLE_EQ(plane_distance(&pl, &p), -4.0);
    plane_project(&foot, &pl, &p);
    expectVec(foot, 3, 4, 1);

    vec3 n{0, 0, 1}, v{2, -3, 7}, flat;
    vector_in_plane(&flat, &n, &v);
    expectVec(flat, 2, -3, 0);

    point projected[4];
    plane tilted{{0, 0, 1}, {0, 0, -2}};
    quad_project(projected, kRing, &tilted);
    for (int k = 0; k < 4; ++k)
        expectVec(projected[k], kRing[k].x, kRing[k].y, -2);
}

TEST(QuadPlane, CentroidAndScale)
{
    vec3 c;
    quad_centroid(&c, kRing);
    expectVec(c, 0.5, 0.5, 1);
    point big[4];
    for (int k = 0; k < 4; ++k)
        big[k].w = 7.0;
    quad_scale(big, kRing, 2.0);
    expectVec(big[0], -0.5, -0.5, 1);
    expectVec(big[2], 1.5, 1.5, 1);
    EXPECT_EQ(big[0].w, 7.0);  // only x, y, z move
}

TEST(RayPlane, HitsObliqueBehindAndParallel)
{
    plane pl{{0, 0, 1}, {0, 0, 2}};
    vec3 o{1, 1, 0}, out{9, 9, 9};
    vec3 down{0, 0, 5}, oblique{1, 0, 1}, away{0, 0, -1};
    ASSERT_EQ(ray_plane_intersect(&out, &pl, &o, &down), STATUS_OK);
    expectVec(out, 1, 1, 2);
    ASSERT_EQ(ray_plane_intersect(&out, &pl, &o, &oblique), STATUS_OK);
    expectVec(out, 3, 1, 2, 1e-12);
    // The hit may lie behind the origin.
    ASSERT_EQ(ray_plane_intersect(&out, &pl, &o, &away), STATUS_OK);
    expectVec(out, 1, 1, 2);
}

TEST(RayPlane, RayParallelToPlaneIsStatusSix)
{
    plane pl{{0, 0, 1}, {0, 0, 2}};
    vec3 o{1, 1, 0}, out{9, 9, 9};
    vec3 along{1, 0, 0}, nearly{1, 0, 5e-8}, steep_enough{1, 0, 2e-7};
    EXPECT_EQ(ray_plane_intersect(&out, &pl, &o, &along), STATUS_RAY_PARALLEL_TO_PLANE);
    EXPECT_EQ(ray_plane_intersect(&out, &pl, &o, &nearly), STATUS_RAY_PARALLEL_TO_PLANE);
    expectVec(out, 9, 9, 9);  // untouched
    EXPECT_EQ(ray_plane_intersect(&out, &pl, &o, &steep_enough), STATUS_OK);
}

TEST(RayQuad, InsideTheEnlargedQuadAndOutside)
{
    patch_hit h;
    vec3 o{0.25, 0.75, 3}, down{0, 0, -1};
    ASSERT_EQ(ray_quad_intersect(&h, kRing, &o, &down), STATUS_OK);
    EXPECT_EQ(h.hit, 1);
    // Coordinates in the quad enlarged by 1.01 about (0.5, 0.5).
    EXPECT_NEAR(h.u, (0.25 + 0.005) / 1.01, 1e-12);
    EXPECT_NEAR(h.v, (0.75 + 0.005) / 1.01, 1e-12);
    EXPECT_NEAR(h.t, 2.0, 1e-12);

    vec3 margin{1.004, 0.5, 3}, outside{1.01, 0.5, 3};
    ray_quad_intersect(&h, kRing, &margin, &down);
    EXPECT_EQ(h.hit, 1);
    ray_quad_intersect(&h, kRing, &outside, &down);
    EXPECT_EQ(h.hit, 0);

    vec3 sideways{1, 0, 0};
    EXPECT_EQ(ray_quad_intersect(&h, kRing, &o, &sideways), STATUS_RAY_PARALLEL_TO_PLANE);
}

TEST(RayQuad, TrapezoidInverseBilinear)
{
    // A trapezoid, so the inverse needs the quadratic: c0 (0,0), c1 (2,0),
    // c2 (1.5,1), c3 (0.5,1). The point at (u, v) = (0.3, 0.6) of the
    // enlarged quad is (1 - v)(c0' + u (c1' - c0')) + v (c3' + u (c2' - c3')).
    point q[4] = {pt(0, 0, 0), pt(2, 0, 0), pt(1.5, 1, 0), pt(0.5, 1, 0)};
    point e[4];
    quad_scale(e, q, 1.01);
    double u = 0.3, v = 0.6;
    double x = (1 - v) * (e[0].x + u * (e[1].x - e[0].x)) + v * (e[3].x + u * (e[2].x - e[3].x));
    double y = (1 - v) * (e[0].y + u * (e[1].y - e[0].y)) + v * (e[3].y + u * (e[2].y - e[3].y));
    vec3 o{x, y, -1}, up{0, 0, 1};
    patch_hit h;
    ASSERT_EQ(ray_quad_intersect(&h, q, &o, &up), STATUS_OK);
    EXPECT_EQ(h.hit, 1);
    EXPECT_NEAR(h.u, u, 1e-9);
    EXPECT_NEAR(h.v, v, 1e-9);
}

TEST(QuadPlaneCoords, KeepsCounterClockwiseAndW)
{
    // A tilted square (rotated about x by 30 degrees), counter-clockwise
    // around its normal; a point inside is left of all four edges afterwards.
    double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
    point quad[4] = {pt(0, 0, 0), pt(2, 0, 0), pt(2, 2 * c, 2 * s), pt(0, 2 * c, 2 * s)};
    point pts[6] = {quad[0], quad[1], quad[2], quad[3], pt(1, c, s, 5.0), pt(3, c, s)};
    quad_plane_coords(pts, 6, quad);
    // Edge lengths survive (the map is a rotation onto the plane).
    EXPECT_NEAR(std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y), 2.0, 1e-12);
    EXPECT_NEAR(std::hypot(pts[2].x - pts[1].x, pts[2].y - pts[1].y), 2.0, 1e-12);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(pts[k].z, 0.0);
    EXPECT_EQ(pts[4].w, 5.0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(point_left_of(&pts[k], &pts[(k + 1) % 4], &pts[4], 0.0), 1) << k;
    }
    // The point beyond edge c1 -> c2 is right of it.
    EXPECT_EQ(point_left_of(&pts[1], &pts[2], &pts[5], 1e-9), 0);

    // In place on the quad itself.
    point self[4] = {quad[0], quad[1], quad[2], quad[3]};
    quad_plane_coords(self, 4, self);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(self[k].x, pts[k].x, 1e-12);
        EXPECT_NEAR(self[k].y, pts[k].y, 1e-12);
    }
}

TEST(PointLeftOf, ToleranceCountsPointsOnTheLine)
{
    vec3 a{0, 0, 0}, b{1, 0, 0}, on{0.5, 0, 0}, left{0.5, 0.1, 0}, right{0.5, -1e-9, 0};
    EXPECT_EQ(point_left_of(&a, &b, &left, 0), 1);
    EXPECT_EQ(point_left_of(&a, &b, &on, 0), 1);
    EXPECT_EQ(point_left_of(&a, &b, &right, 0), 0);
    EXPECT_EQ(point_left_of(&a, &b, &right, 1e-8), 1);
}

struct CrossCase {
    const char* name;
    point a0, a1, b0, b1;
    int kind;
    double s, u;
    vec3 at;
};

void PrintTo(const CrossCase& c, std::ostream* os)
{
    *os << c.name;
}

class SegmentCrossing : public ::testing::TestWithParam<CrossCase> {};

TEST_P(SegmentCrossing, KindParametersAndPoint)
{
    const CrossCase& c = GetParam();
    segment first, second;
    make_segment(&first, &c.a0, &c.a1);
    make_segment(&second, &c.b0, &c.b1);
    segment_hit h;
    segment_intersect_2d(&h, &first, &second);
    EXPECT_EQ(h.kind, c.kind) << c.name;
    EXPECT_NEAR(h.s, c.s, 1e-12) << c.name;
    EXPECT_NEAR(h.u, c.u, 1e-12) << c.name;
    expectVec(h.point, c.at.x, c.at.y, c.at.z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentCrossing,
    ::testing::Values(
        CrossCase{"crossing diagonals", pt(0, 0, 0), pt(2, 2, 0), pt(0, 2, 0), pt(2, 0, 0), 1, 0.5, 0.5, {1, 1, 0}},
        CrossCase{"crossing off centre", pt(0, 0, 0), pt(4, 0, 0), pt(1, -1, 0), pt(1, 3, 0), 1, 0.25, 0.25,
                  {1, 0, 0}},
        CrossCase{"touching at an end", pt(0, 0, 0), pt(1, 0, 0), pt(1, 0, 0), pt(1, 1, 0), 1, 1.0, 0.0, {1, 0, 0}},
        // Lines meet at x = 2, beyond the first segment: s = 2, u = 0.5.
        CrossCase{"lines cross beyond the segment", pt(0, 0, 0), pt(1, 0, 0), pt(2, -1, 0), pt(2, 1, 0), 0, 2.0,
                  0.5, {0, 0, 0}},
        CrossCase{"collinear overlapping", pt(0, 0, 0), pt(2, 0, 0), pt(1, 0, 0), pt(3, 0, 0), 2, 0, 0, {0, 0, 0}},
        CrossCase{"parallel but not coincident", pt(0, 0, 0), pt(2, 0, 0), pt(0, 1, 0), pt(2, 1, 0), 0, 0, 0,
                  {0, 0, 0}}),
    [](const ::testing::TestParamInfo<CrossCase>& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

vec3 pointOn(const segment& g, double t)
{
    return vec3{g.start.x + (g.end.x - g.start.x) * t, g.start.y + (g.end.y - g.start.y) * t,
                g.start.z + (g.end.z - g.start.z) * t};
}

// Brute-force closest parameters on a 400 x 400 grid.
double bruteDistance(const segment& a, const segment& b, double* bs, double* bu)
{
    const auto at = pointOn;
    double best = 1e300;
    const int n = 400;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            double d = ref::dist(at(a, double(i) / n), at(b, double(j) / n));
            if (d < best) {
                best = d;
                *bs = double(i) / n;
                *bu = double(j) / n;
            }
        }
    return best;
}

struct ClosestCase {
    const char* name;
    point a0, a1, b0, b1;
    int status;
    double s, u, distance;
};

void PrintTo(const ClosestCase& c, std::ostream* os)
{
    *os << c.name;
}

class SegmentClosest : public ::testing::TestWithParam<ClosestCase> {};

TEST_P(SegmentClosest, ParametersDistanceAndStatus)
{
    const ClosestCase& c = GetParam();
    segment first, second;
    make_segment(&first, &c.a0, &c.a1);
    make_segment(&second, &c.b0, &c.b1);
    double s = -1, u = -1, d = -1;
    EXPECT_EQ(segment_closest_params(&s, &u, &first, &second), c.status) << c.name;
    EXPECT_NEAR(s, c.s, 1e-12) << c.name;
    EXPECT_NEAR(u, c.u, 1e-12) << c.name;
    EXPECT_EQ(segment_distance(&d, &first, &second), c.status);
    EXPECT_NEAR(d, c.distance, 1e-12) << c.name;
    // The parameters found are a closest pair: no grid pair is nearer, and
    // where the pair is unique (not parallel) it is the grid's best one.
    double bs, bu;
    const double brute = bruteDistance(first, second, &bs, &bu);
    EXPECT_LE(ref::dist(pointOn(first, s), pointOn(second, u)), brute + 1e-12) << c.name;
    if (c.status == 0) {
        EXPECT_NEAR(s, bs, 2.0 / 400) << c.name;
        EXPECT_NEAR(u, bu, 2.0 / 400) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentClosest,
    ::testing::Values(
        ClosestCase{"skew crossing over", pt(0, 0, 0), pt(2, 0, 0), pt(1, -1, 1), pt(1, 1, 1), 0, 0.5, 0.5, 1.0},
        // The lines' closest points lie beyond the first segment's end: s = 1.
        ClosestCase{"clamped at the first end", pt(0, 0, 0), pt(1, 0, 0), pt(3, -1, 2), pt(3, 1, 2), 0, 1.0, 0.5,
                    std::sqrt(8.0)},
        // Both clamped: ends (1,0,0) and (2,1,0) after re-clamping s.
        ClosestCase{"clamped at both ends", pt(0, 0, 0), pt(1, 0, 0), pt(2, 1, 0), pt(2, 3, 0), 0, 1.0, 0.0,
                    std::sqrt(2.0)},
        ClosestCase{"segments parallel", pt(0, 0, 0), pt(1, 0, 0), pt(0, 1, 0), pt(1, 1, 0), STATUS_SEGMENTS_PARALLEL,
                    0.0, 0.0, 1.0},
        // Parallel and shifted: u clamps to 0, s moves to the foot of (0.5,1,0).
        ClosestCase{"parallel and shifted", pt(0, 0, 0), pt(1, 0, 0), pt(0.5, 1, 0), pt(1.5, 1, 0),
                    STATUS_SEGMENTS_PARALLEL, 0.5, 0.0, 1.0},
        ClosestCase{"parallel and apart", pt(0, 0, 0), pt(1, 0, 0), pt(3, 1, 0), pt(4, 1, 0),
                    STATUS_SEGMENTS_PARALLEL, 1.0, 0.0, std::sqrt(5.0)}),
    [](const ::testing::TestParamInfo<ClosestCase>& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(SegmentParam, ClampedRawAndClosestPoint)
{
    vec3 a{1, 1, 0}, b{3, 1, 0};
    vec3 before{0, 5, 0}, mid{2.5, -3, 0}, beyond{7, 0, 1}, out;
    EXPECT_DOUBLE_EQ(segment_param_raw(&a, &b, &before), -0.5);
    EXPECT_DOUBLE_EQ(segment_param(&a, &b, &before), 0.0);
    EXPECT_DOUBLE_EQ(segment_param(&a, &b, &mid), 0.75);
    EXPECT_DOUBLE_EQ(segment_param_raw(&a, &b, &beyond), 3.0);
    EXPECT_DOUBLE_EQ(segment_param(&a, &b, &beyond), 1.0);
    segment_closest_point(&out, &a, &b, &mid);
    expectVec(out, 2.5, 1, 0);
    segment_closest_point(&out, &a, &b, &beyond);
    expectVec(out, 3, 1, 0);
}

TEST(SegmentParam, PointSegmentGivesItsPoint)
{
    // Two equal polyline points (a degenerate piece of a spline) must not
    // turn the closest point into a non-number.
    vec3 a{1, 2, 3}, p{4, 5, 6}, out;
    EXPECT_EQ(segment_param(&a, &a, &p), 0.0);
    segment_closest_point(&out, &a, &a, &p);
    expectVec(out, 1, 2, 3);
}

}  // namespace
