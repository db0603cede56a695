// Tests of the cylinder's line resampling (copies, kept rings, the fitted
// rings between, reported fit failures, thread-count independence), the
// surface cells (corners, blended offsets, neighbour codes, steps across the
// radial wrap) and the line helpers (segments, self-intersections, folds).
#include "spline_core/cylinder_lines.h"
#include "spline_core/chain_fit.h"
#include "spline_core/exports.h"
#include "spline_core/status.h"

#include "cylinder_samples.h"

#include "testing/host_testing.h"

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using cyl::Cylinder;
using sample::Spline;

bool sameSample(const cylinder_binding& a, const cylinder_binding& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A wave-shaped spline with two bones and a cylinder of `rings` rings at
// given, evenly spread bone parameters.
struct Wave : ::testing::Test {
    Spline sp;
    Cylinder in;
    std::vector<double> params;
    void build(int rings, int lines)
    {
        ASSERT_EQ(cyl::build(&sp.s, sample::wave(4), {0.0, 0.5}, {0.0, 0.5, 1.0}), 0);
        for (int i = 0; i < rings; ++i) params.push_back(2.0 * i / (rings - 1));
        ASSERT_EQ(bill_and_marty(&in.c, &sp.s, rings, lines, 0, params.data(), 0.3), STATUS_OK);
    }
    // Bone parameters for the resampled count.
    std::vector<double> finer(int subdivisions)
    {
        std::vector<double> out;
        int n = (static_cast<int>(params.size()) - 1) * subdivisions + 1;
        for (int i = 0; i < n; ++i) out.push_back(2.0 * i / (n - 1));
        return out;
    }
};

TEST_F(Wave, ResamplingByOneIsACopy)
{
    build(9, 6);
    in.at(2, 4).offset.y += 0.05;  // a refined offset travels along
    Cylinder out;
    ASSERT_EQ(ms_albright(&out.c, &in.c, 1, 0, params.data()), STATUS_OK);
    ASSERT_EQ(out.c.cross_sections, 9);
    ASSERT_EQ(out.c.radial_sections, 6);
    for (int l = 0; l < 6; ++l)
        for (int i = 0; i < 9; ++i) EXPECT_TRUE(sameSample(out.at(l, i), in.at(l, i))) << l << " " << i;
    EXPECT_NE(out.c.bulge_spline.beziers, in.c.bulge_spline.beziers);  // value splines of its own
}

TEST_F(Wave, ResamplingByTwoKeepsTheOldRingsAndFitsTheNewOnes)
{
    build(3, 4);
    std::vector<double> fine = finer(2);
    Cylinder out;
    ASSERT_EQ(ms_albright(&out.c, &in.c, 2, 0, fine.data()), STATUS_OK);
    ASSERT_EQ(out.c.cross_sections, 5);
    for (int l = 0; l < 4; ++l) {
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(sameSample(out.at(l, 2 * k), in.at(l, k))) << l << " " << k;
        // Rings 1 and 3 lie on the curve through the old surface points.
        point pts[3];
        for (int k = 0; k < 3; ++k) pts[k] = cyl::surface(in.at(l, k));
        bezier segs[2];
        ASSERT_EQ(fit_beziers_through_points(segs, pts, 3), 0);
        for (int k = 0; k < 2; ++k) {
            vec3 want = ref::eval(segs[k], 0.5);
            point got = cyl::surface(out.at(l, 2 * k + 1));
            EXPECT_NEAR(cyl::dist(got, want), 0.0, 1e-12) << l << " " << k;
            // Everything but the offset is as the build placed the ring.
            EXPECT_EQ(out.at(l, 2 * k + 1).ring_bone_param, fine[static_cast<size_t>(2 * k + 1)]);
        }
    }
}

// On a straight spline the surface lines are evenly spaced straight rows of
// points: the curve through them is the line, so a new ring's surface point
// is the middle of its neighbours'.
TEST(CylinderResample, StraightLinesStayStraight)
{
    Spline sp;
    ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
    Cylinder in, out;
    ASSERT_EQ(bill_and_marty(&in.c, &sp.s, 5, 8, 1, nullptr, 0.5), STATUS_OK);
    ASSERT_EQ(ms_albright(&out.c, &in.c, 2, 1, nullptr), STATUS_OK);
    ASSERT_EQ(out.c.cross_sections, 9);
    for (int l = 0; l < 8; ++l)
        for (int i = 1; i < 9; i += 2) {
            point a = cyl::surface(out.at(l, i - 1)), b = cyl::surface(out.at(l, i + 1)), m = cyl::surface(out.at(l, i));
            EXPECT_NEAR(m.x, 0.5 * (a.x + b.x), 1e-9);
            EXPECT_NEAR(m.y, 0.5 * (a.y + b.y), 1e-9);
            EXPECT_NEAR(m.z, 0.5 * (a.z + b.z), 1e-9);
        }
}

TEST_F(Wave, AFitThatFailsIsReportedNotRead)
{
    build(5, 4);
    // Line 2's first two surface points coincide: no end tangent to fit.
    cylinder_binding& b = in.at(2, 1);
    vec3 p0 = cyl::surface(in.at(2, 0));
    vec3_sub(&b.offset, &p0, &b.base_position);
    std::vector<double> fine = finer(3);
    Cylinder out;
    EXPECT_EQ(ms_albright(&out.c, &in.c, 3, 0, fine.data()), STATUS_DEGENERATE_INPUT);
    // Factor 1 fits nothing, so it still copies.
    Cylinder copy;
    EXPECT_EQ(ms_albright(&copy.c, &in.c, 1, 0, params.data()), STATUS_OK);
}

TEST_F(Wave, RefusesFewerThanOneSubdivision)
{
    build(5, 4);
    for (int s : {0, -2}) {
        Cylinder out;
        EXPECT_EQ(ms_albright(&out.c, &in.c, s, 1, nullptr), STATUS_DEGENERATE_INPUT);
        EXPECT_EQ(out.c.bindings, nullptr);
    }
}

TEST_F(Wave, ResamplingDoesNotDependOnTheThreadCount)
{
    build(40, 16);
    std::vector<std::vector<unsigned char>> results;
    std::vector<double> fine = finer(4);
    for (int threads : {1, 0}) {
        hosttest::setPoolThreads(threads);
        ASSERT_EQ(MThreadPool::init(), MStatus::kSuccess);
        Cylinder out;
        ASSERT_EQ(ms_albright(&out.c, &in.c, 4, 0, fine.data()), STATUS_OK);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(out.c.bindings);
        results.emplace_back(bytes, bytes + sizeof(cylinder_binding) * static_cast<size_t>(cylinder_sample_count(&out.c)));
        MThreadPool::release();
    }
    hosttest::setPoolThreads(0);
    EXPECT_TRUE(results[0] == results[1]);
}

// ---- cells ------------------------------------------------------------------------

// Four lines at radius 1 around the x axis and rings at x = 0, 2, 4: cell
// (ring 0, line 0) is the flat quad (0, 1, 0), (0, 0, 1), (2, 0, 1), (2, 1, 0).
struct Cells : ::testing::Test {
    Spline sp;
    Cylinder c;
    void SetUp() override
    {
        ASSERT_EQ(cyl::build(&sp.s, cyl::straight({1, 1, 1, 1}), {0.0, 0.25}, {0.0, 0.25, 1.0}), 0);
        ASSERT_EQ(bill_and_marty(&c.c, &sp.s, 3, 4, 1, nullptr, 1.0), STATUS_OK);
    }
};

TEST_F(Cells, CornersInRingAndPatchOrder)
{
    point ring[4], patch[4];
    cell_corners(ring, &c.c, 0, 0);
    cell_patch_corners(patch, &c.c, 0, 0);
    const vec3 want[4] = {{0, 1, 0}, {0, 0, 1}, {2, 0, 1}, {2, 1, 0}};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cyl::dist(ring[k], want[k]), 0.0, 1e-9) << k;
    const int order[4] = {0, 3, 1, 2};  // P00, P01, P10, P11
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cyl::dist(patch[k], want[order[k]]), 0.0, 1e-9) << k;
    // The last line's cell closes the tube on line 0.
    cell_corners(ring, &c.c, 1, 3);
    EXPECT_NEAR(cyl::dist(ring[1], cyl::surface(c.at(0, 1))), 0.0, 0.0);
    EXPECT_NEAR(cyl::dist(ring[2], cyl::surface(c.at(0, 2))), 0.0, 0.0);
}

TEST_F(Cells, OffsetBlendsTheFourCorners)
{
    for (int r : {0, 3}) {
        int r2 = (r + 1) % 4;
        vec3 o;
        cell_offset_at(&o, &c.c, r, 1, 0.0, 0.0);
        EXPECT_NEAR(cyl::dist(o, c.at(r, 1).offset), 0.0, 0.0);
        cell_offset_at(&o, &c.c, r, 1, 1.0, 1.0);
        EXPECT_NEAR(cyl::dist(o, c.at(r2, 2).offset), 0.0, 0.0);
        cell_offset_at(&o, &c.c, r, 1, 1.0, 0.0);
        EXPECT_NEAR(cyl::dist(o, c.at(r2, 1).offset), 0.0, 0.0);
        cell_offset_at(&o, &c.c, r, 1, 0.25, 0.5);
        vec3 want{0, 0, 0};
        const double w[4] = {0.375, 0.375, 0.125, 0.125};  // (r,1) (r,2) (r2,1) (r2,2)
        const vec3* v[4] = {&c.at(r, 1).offset, &c.at(r, 2).offset, &c.at(r2, 1).offset, &c.at(r2, 2).offset};
        for (int k = 0; k < 4; ++k) {
            want.x += w[k] * v[k]->x;
            want.y += w[k] * v[k]->y;
            want.z += w[k] * v[k]->z;
        }
        EXPECT_NEAR(cyl::dist(o, want), 0.0, 1e-15);
    }
}

// Points around the cell (0, 0) at `along` (-1 before ring 0, +1 beyond ring
// 1) and `around` (-1 beyond line 0, +1 beyond line 1) steps from its centre.
TEST_F(Cells, NeighbourCodesAndStepsAllAroundACell)
{
    struct Case {
        int along, around, code;
    } cases[] = {{-1, 0, 0}, {-1, 1, 1}, {0, 1, 2}, {1, 1, 3}, {1, 0, 4},
                 {1, -1, 5}, {0, -1, 6}, {-1, -1, 7}, {0, 0, 8}};
    point corners[4];
    cell_corners(corners, &c.c, 0, 0);
    const double h = std::sqrt(0.5);  // half the cell's width around
    for (const Case& k : cases) {
        point p = ref::pt(1.0 + 1.5 * k.along, 0.5 - 1.5 * h * k.around * h, 0.5 + 1.5 * h * k.around * h);
        int code = -1;
        ASSERT_EQ(classify_cell_point(&code, &c.c, corners, &p), 0);
        EXPECT_EQ(code, k.code) << k.along << " " << k.around;
        int cross = -9, radial = -9;
        ASSERT_EQ(step_cell(&cross, &radial, &c.c, 0, 0, code), 0);
        EXPECT_EQ(cross, k.along);  // not clamped
        EXPECT_EQ(radial, (k.around + 4) % 4);
    }
    // A point off the cell's plane classifies by its foot in the plane.
    point lifted = ref::pt(1.0, 0.5 + 3.0, 0.5 + 3.0);
    int code = -1;
    classify_cell_point(&code, &c.c, corners, &lifted);
    EXPECT_EQ(code, 8);
}

TEST_F(Cells, StepsWrapAroundTheTubeOnly)
{
    int cross, radial;
    step_cell(&cross, &radial, &c.c, 1, 0, 6);
    EXPECT_EQ(radial, 3);
    step_cell(&cross, &radial, &c.c, 1, 3, 2);
    EXPECT_EQ(radial, 0);
    step_cell(&cross, &radial, &c.c, 1, 3, 3);
    EXPECT_EQ(cross, 2);
    EXPECT_EQ(radial, 0);
    step_cell(&cross, &radial, &c.c, 1, 0, 7);
    EXPECT_EQ(cross, 0);
    EXPECT_EQ(radial, 3);
    for (int code : {8, 9}) {
        step_cell(&cross, &radial, &c.c, 1, 2, code);
        EXPECT_EQ(cross, 1);
        EXPECT_EQ(radial, 2);
    }
}

// The surface offset of a place in cell (ring 0, line 0), from its own
// quad: base point (2 v, 0, 0) plus the offsets blended, (0, 1 - u, u).
TEST_F(Cells, SurfaceOffsetOfAPlaceInACell)
{
    const struct {
        double u, v;
        vec3 spline_point, want;
    } cases[] = {
        {0.0, 0.0, {0, 0, 0}, {0, 1, 0}},
        {1.0, 1.0, {0, 0, 0}, {2, 0, 1}},
        {0.5, 0.5, {1, 0, 0}, {0, 0.5, 0.5}},
        {0.25, 0.75, {1.5, 0, 0}, {0, 0.75, 0.25}},
    };
    for (const auto& k : cases) {
        vec3 o;
        cell_surface_offset(&o, &c.c, 0, 0, k.u, k.v, &k.spline_point);
        EXPECT_NEAR(cyl::dist(o, k.want), 0.0, 1e-15) << k.u << " " << k.v;
    }
}

// The chord of a cell of N lines at radius R stands R (1 - cos(pi / N)) inside
// the arc at its middle and meets it at both ends; the middle of the chord,
// pushed out by that, lies on the ring.
TEST(CylinderSurfaceOffsets, ChordToArcAtTheEndsAndTheMiddleOfACell)
{
    const double pi = std::acos(-1.0);
    for (int N : {3, 4, 12}) {
        for (double R : {1.0, 2.5}) {
            EXPECT_NEAR(chord_to_arc_length(R, N, 0.0), 0.0, 1e-15) << N << " " << R;
            EXPECT_NEAR(chord_to_arc_length(R, N, 1.0), 0.0, 1e-14) << N << " " << R;
            EXPECT_NEAR(chord_to_arc_length(R, N, 0.5), R * (1.0 - std::cos(pi / N)), 1e-14) << N << " " << R;
            // Chord middle between (R, 0, 0) and R (cos w, sin w, 0).
            const double w = 2.0 * pi / N;
            vec3 middle = {R * (1.0 + std::cos(w)) / 2.0, R * std::sin(w) / 2.0, 0.0};
            chord_to_arc(&middle, R, N, 0.5);
            EXPECT_NEAR(vec3_length(&middle), R, 1e-14) << N << " " << R;
            EXPECT_NEAR(std::atan2(middle.y, middle.x), w / 2.0, 1e-14) << N << " " << R;
        }
    }
}

// ---- line helpers --------------------------------------------------------------------

std::vector<cylinder_binding> lineThrough(const std::vector<vec3>& bases, const std::vector<vec3>& surfaces)
{
    std::vector<cylinder_binding> line(bases.size());
    for (size_t k = 0; k < bases.size(); ++k) {
        std::memset(&line[k], 0, sizeof line[k]);
        point_set(&line[k].base_position, bases[k].x, bases[k].y, bases[k].z);
        vec3_sub(&line[k].offset, &surfaces[k], &bases[k]);
    }
    return line;
}

TEST_F(Cells, LineCopyAndSurfaceSegments)
{
    std::vector<cylinder_binding> line(3);
    copy_cylinder_line(line.data(), &c.c, 2);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameSample(line[static_cast<size_t>(i)], c.at(2, i)));
    segment segs[2];
    EXPECT_EQ(line_surface_segments(segs, line.data(), 3), 0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(cyl::dist(segs[k].start, cyl::surface(c.at(2, k))), 0.0, 0.0);
        EXPECT_NEAR(cyl::dist(segs[k].end, cyl::surface(c.at(2, k + 1))), 0.0, 0.0);
    }
}

TEST(CylinderLineHelpers, SelfIntersectionsOfAProjectedLine)
{
    // In the x-z plane: (0,0) (2,2) (2,0) (0,2): the first and third segments
    // cross at (1, 1). y is dropped by the projection.
    std::vector<vec3> zero(4, vec3{0, 0, 0});
    auto line = lineThrough(zero, {{0, 5, 0}, {2, -1, 2}, {2, 3, 0}, {0, 7, 2}});
    segment_crossing crossings[MAX_SEGMENT_CROSSINGS];
    int count = -1;
    vec3 ax{1, 0, 0}, az{0, 0, 1};
    ASSERT_EQ(line_self_intersections(crossings, &count, line.data(), 4, &ax, &az), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(crossings[0].first, 0);
    EXPECT_EQ(crossings[0].second, 2);
    EXPECT_NEAR(crossings[0].hit.point.x, 1.0, 1e-12);
    EXPECT_NEAR(crossings[0].hit.point.y, 1.0, 1e-12);
    EXPECT_EQ(line_self_intersections(crossings, &count, line.data(), 3, &ax, &az), 0);
    EXPECT_EQ(count, 0);  // two segments: no pair two apart
}

TEST(CylinderLineHelpers, MoreThanAHundredCrossingsIsStatus7)
{
    // Vertical and horizontal segments interleaved: every vertical crosses
    // every horizontal: of the 12 x 12 pairs, 121 lie two or more apart.
    std::vector<segment> segs;
    for (int k = 0; k < 12; ++k) {
        segment v, h;
        point a = ref::pt(k, -1, 0), b = ref::pt(k, 12, 0), c = ref::pt(-1, k + 0.5, 0), d = ref::pt(12, k + 0.5, 0);
        make_segment(&v, &a, &b);
        make_segment(&h, &c, &d);
        segs.push_back(v);
        segs.push_back(h);
    }
    segment_crossing crossings[MAX_SEGMENT_CROSSINGS];
    int count = 0;
    EXPECT_EQ(polyline_self_intersections(crossings, &count, segs.data(), static_cast<int>(segs.size())),
              STATUS_TOO_MANY_INTERSECTIONS);
    EXPECT_EQ(count, MAX_SEGMENT_CROSSINGS);
}

TEST(CylinderLineHelpers, FoldRangesWhereTheSurfaceRunsBack)
{
    // Bases step along +x; the surface steps +, -, -, +, - (the last fold
    // stays open at the end and is not counted).
    std::vector<vec3> bases, surfaces;
    const double xs[6] = {0.0, 1.0, 0.5, 0.2, 1.5, 1.0};
    for (int k = 0; k < 6; ++k) {
        bases.push_back(vec3{static_cast<double>(k), 0, 0});
        surfaces.push_back(vec3{xs[k], 1, 0});
    }
    auto line = lineThrough(bases, surfaces);
    fold_ranges ranges;
    ASSERT_EQ(find_fold_ranges(&ranges, line.data(), 6), 0);
    ASSERT_EQ(ranges.count, 1);
    EXPECT_EQ(ranges.pairs[0][0], 1);
    EXPECT_EQ(ranges.pairs[0][1], 3);
    free(ranges.pairs);
}

}  // namespace
