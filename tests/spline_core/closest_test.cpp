// Tests of the volume tree and the closest-parameter search: tree layout, the
// search against a brute-force scan of the same polyline at cache sizes
// across the tree's level boundaries, ties, the ends, refused cache sizes and
// copies of a fully built spline.
#include "spline_core/exports.h"
#include "spline_core/frames.h"
#include "spline_core/status.h"
#include "spline_core/volume_tree.h"

#include "reference.h"
#include "sample_spline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using sample::Spline;

// Brute force over every polyline segment of the point cache: nearest point
// by the clamped projection, first of equal squared distances wins.
double bruteForce(const _pws& s, const point& p)
{
    // Starting from the largest double lets the first segment at any ordinary distance win.
    double best = 1.7976931348623157e308, bestU = 0.0;
    int bestJ = 0;
    for (int j = 0; j + 1 < s.point_cache_size; ++j) {
        const point& a = s.point_cache[j];
        const point& b = s.point_cache[j + 1];
        double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
        double len = ex * ex + ey * ey + ez * ez;
        // A segment of no length projects to its start point, which avoids dividing by zero.
        double u = len > 0.0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey + (p.z - a.z) * ez) / len : 0.0;
        u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
        double qx = a.x + ex * u, qy = a.y + ey * u, qz = a.z + ez * u;
        double d = (qx - p.x) * (qx - p.x) + (qy - p.y) * (qy - p.y) + (qz - p.z) * (qz - p.z);
        // The strict comparison keeps the earlier segment when two are equally near; with <= the
        // last one would win and the tie tests would disagree.
        if (d < best) {
            best = d;
            bestJ = j;
            bestU = u;
        }
    }
    double n = s.point_cache_size - 1;
    double t0 = bestJ / n, t1 = (bestJ + 1) / n;
    // Each segment covers an equal share 1 / n of the parameter range. The tests compare this
    // result exactly with the library's, so rearranging the arithmetic, even into an equivalent
    // form, can make them fail in the last bit.
    return t0 + (t1 - t0) * bestU;
}

TEST(VolumeTree, OneSegmentHasARootAndTwoLeaves)
{
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(1)), STATUS_OK);
    ASSERT_EQ(sp.s.point_cache_size, 65);
    ASSERT_EQ(krusty_the_clown(&sp.s), STATUS_OK);
    ASSERT_EQ(sp.s.volume_tree.tree_size, 3);
    const volume_node* t = sp.s.volume_tree.tree;
    // 64 segments split into two leaves of 32 under one root. Point 32 belongs to both leaves
    // because it ends segment 31 and starts segment 32; without the overlap one segment would be
    // missing from the boxes.
    int ranges[3][2] = {{0, 64}, {0, 32}, {32, 64}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i].box.index, i);
        EXPECT_EQ(t[i].box.start_index, ranges[i][0]);
        EXPECT_EQ(t[i].box.end_index, ranges[i][1]);
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (int j = ranges[i][0]; j <= ranges[i][1]; ++j) {
            const point& q = sp.s.point_cache[j];
            double c[3] = {q.x, q.y, q.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
        // Minimum and maximum pick one of the cached coordinates without rounding, so the boxes
        // can be compared exactly.
        EXPECT_EQ(t[i].box.min_point.x, lo[0]);
        EXPECT_EQ(t[i].box.min_point.y, lo[1]);
        EXPECT_EQ(t[i].box.min_point.z, lo[2]);
        EXPECT_EQ(t[i].box.max_point.x, hi[0]);
        EXPECT_EQ(t[i].box.max_point.y, hi[1]);
        EXPECT_EQ(t[i].box.max_point.z, hi[2]);
    }
}

// The parameter is the number of points in the cache.
class ClosestParam : public ::testing::TestWithParam<int> {};

TEST_P(ClosestParam, EqualsBruteForceScan)
{
    int size = GetParam();
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(5), size), STATUS_OK);
    ASSERT_EQ(krusty_the_clown(&sp.s), STATUS_OK);
    // There is one leaf per 32 segments, and a full binary tree with L leaves has 2L - 1 nodes:
    // 257 points give 8 leaves and 15 nodes, 33 points a single node.
    ASSERT_EQ(sp.s.volume_tree.tree_size, 2 * ((size - 1) / 32) - 1);
    // A fixed seed for each size makes a failure repeatable; the size and query number in the
    // message identify it.
    std::mt19937 rng(1234u + static_cast<unsigned>(size));
    std::uniform_real_distribution<double> x(-1.5, 6.5), yz(-2.0, 2.0), t01(0.0, 1.0);
    // The reference scan takes time proportional to the cache size, so the large caches get fewer
    // queries.
    int queries = size > 4000 ? 150 : 400;
    for (int q = 0; q < queries; ++q) {
        point p;
        // One query in four lies on the polyline, and half of those midway between two entries. A
        // query exactly on an inner entry is at distance 0 from both segments that meet there,
        // which exercises the tie rule.
        if (q % 4 == 0) {
            // On the polyline: a cache point or a point between two.
            int j = static_cast<int>(t01(rng) * (size - 1));
            p = sp.s.point_cache[j];
            if (q % 8 == 0 && j + 1 < size) {
                p.x = 0.5 * (p.x + sp.s.point_cache[j + 1].x);
                p.y = 0.5 * (p.y + sp.s.point_cache[j + 1].y);
                p.z = 0.5 * (p.z + sp.s.point_cache[j + 1].z);
            }
        } else {
            p = ref::pt(x(rng), yz(rng), yz(rng));
        }
        ASSERT_EQ(groundskeeper_willie(&sp.s, &p), bruteForce(sp.s, p)) << size << " " << q;
    }
}

// Each size is a power of two plus one, giving 1 to 512 leaves, so each step adds one level to the
// tree.
INSTANTIATE_TEST_SUITE_P(VolumeTree, ClosestParam,
                         ::testing::Values(33, 65, 129, 257, 513, 1025, 2049, 4097, 8193, 16385));

// A polyline along y = 1 (points 0 .. 32) and back along y = -1 (33 .. 64),
// with exactly representable coordinates.
void hairpin(_pws* s)
{
    s->point_cache_size = 65;
    s->point_cache = static_cast<point*>(malloc(65 * sizeof(point)));
    for (int j = 0; j <= 32; ++j) s->point_cache[j] = ref::pt(j / 8.0, 1.0, 0.0);
    // Entry 33 steps back to x = 3.875, and entry 56 is at 4 - 24 / 8 = 1, directly below entry 8.
    for (int j = 33; j <= 64; ++j) s->point_cache[j] = ref::pt(4.0 - (j - 32) / 8.0, -1.0, 0.0);
}

TEST(VolumeTree, TiesGoToTheSmallerCacheIndex)
{
    Spline sp;
    hairpin(&sp.s);
    ASSERT_EQ(krusty_the_clown(&sp.s), STATUS_OK);
    // Equidistant from (1, 1) (entry 8) and (1, -1) (entry 56): the first part.
    point p = ref::pt(1.0, 0.0, 0.0);
    // Entry 8 is in the left leaf and entry 56 in the right one, both at squared distance 1, so
    // pruning must keep both leaves and the search must compare across them.
    double t = groundskeeper_willie(&sp.s, &p);
    EXPECT_EQ(t, bruteForce(sp.s, p));
    EXPECT_NEAR(t, 8.0 / 64, 1e-15);
    // Exactly on entry 8, shared by segments 7 and 8: u = 1 on segment 7.
    p = sp.s.point_cache[8];
    t = groundskeeper_willie(&sp.s, &p);
    EXPECT_EQ(t, 7.0 / 64 + (8.0 / 64 - 7.0 / 64) * 1.0);
    EXPECT_NEAR(t, 8.0 / 64, 1e-15);
}

TEST(VolumeTree, PointsBeyondTheEnds)
{
    // A straight spline from (0, 0, 0) to (2, 0, 0).
    std::vector<bezier> segs;
    // Control points at the thirds make x grow evenly with the parameter, so a position can be
    // turned into an expected value: x = 0.5 out of 2 gives 0.25 for mid.
    segs.push_back(ref::seg(ref::pt(0, 0, 0), ref::pt(1.0 / 3, 0, 0), ref::pt(2.0 / 3, 0, 0), ref::pt(1, 0, 0)));
    segs.push_back(ref::seg(ref::pt(1, 0, 0), ref::pt(4.0 / 3, 0, 0), ref::pt(5.0 / 3, 0, 0), ref::pt(2, 0, 0)));
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, segs), STATUS_OK);
    ASSERT_EQ(krusty_the_clown(&sp.s), STATUS_OK);
    point beyond = ref::pt(3.0, 0.5, 0.0), before = ref::pt(-1.0, -0.5, 0.2), mid = ref::pt(0.5, 1.0, 0.0);
    EXPECT_EQ(groundskeeper_willie(&sp.s, &beyond), 1.0);
    EXPECT_EQ(groundskeeper_willie(&sp.s, &before), 0.0);
    EXPECT_NEAR(groundskeeper_willie(&sp.s, &mid), 0.25, 1e-12);
}

TEST(VolumeTree, RefusesCachesItsIndicesCannotCover)
{
    // 32769 points need index 32768: no tree, but the search still answers.
    for (int size : {32769, 100, 64}) {
        Spline sp;
        ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(3), size), STATUS_OK);
        EXPECT_EQ(krusty_the_clown(&sp.s), STATUS_POINT_CACHE_SIZE) << size;
        EXPECT_EQ(sp.s.volume_tree.tree, nullptr);
        EXPECT_EQ(sp.s.volume_tree.tree_size, 0);
        point p = ref::pt(1.3, 0.2, -0.4);
        // Starting at -1, which is no valid parameter, shows that the call really writes its
        // result.
        double t = -1.0;
        EXPECT_EQ(closest_param_search(&t, &sp.s, &p), STATUS_OK);
        EXPECT_EQ(t, bruteForce(sp.s, p));
    }
    Spline empty;
    EXPECT_EQ(krusty_the_clown(&empty.s), STATUS_POINT_CACHE_SIZE);
    point p = ref::pt(0, 0, 0);
    double t = -1.0;
    // Without any points there is nothing to scan: the status says so, and the result is still set
    // to 0.
    EXPECT_EQ(closest_param_search(&t, &empty.s, &p), STATUS_POINT_CACHE_SIZE);
    EXPECT_EQ(t, 0.0);
}

TEST(VolumeTree, StaleTreeIsNotTrusted)
{
    // A point cache rebuilt at another size than its tree: scanned in full.
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(2), 65), STATUS_OK);
    ASSERT_EQ(krusty_the_clown(&sp.s), STATUS_OK);
    // The cache is refilled with 257 points while the tree still describes 65. Its indices stop at
    // 64, so a search relying on it would see only the first quarter of the new cache.
    sp.s.point_cache_size = 257;
    ASSERT_EQ(grampa_abraham_simpson(&sp.s), STATUS_OK);
    point p = ref::pt(1.7, 0.1, 0.3);
    EXPECT_EQ(groundskeeper_willie(&sp.s, &p), bruteForce(sp.s, p));
}

TEST(VolumeTree, PruningDropsFarLeavesOnly)
{
    Spline sp;
    ASSERT_EQ(sample::build_caches(&sp.s, sample::wave(5), 257), STATUS_OK);
    ASSERT_EQ(krusty_the_clown(&sp.s), STATUS_OK);
    ASSERT_EQ(sp.s.volume_tree.tree_size, 15);
    unsigned char* marks = nullptr;
    // The mask has one byte per node, starting at 0 for kept; pruning sets it to 1. The caller
    // frees it.
    ASSERT_EQ(alloc_tree_mask(&marks, &sp.s.volume_tree), STATUS_OK);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(marks[i], 0);
    // Near the start: the leaf holding the nearest segment stays, the far end goes.
    point p = ref::pt(0.1, 0.3, 0.5);
    prune_volume_tree(&sp.s.volume_tree, &p, marks);
    EXPECT_EQ(marks[0], 0);
    EXPECT_EQ(marks[7], 0);
    EXPECT_EQ(marks[14], 1);
    double t = bruteForce(sp.s, p);
    // t * 256 is the position in segments and 32 of them make a leaf; the leaves are nodes 7 to
    // 14. At t = 1 this would give 15, hence the limit of 14 in the next check.
    int leaf = 7 + static_cast<int>(t * 256 / 32);
    EXPECT_EQ(marks[std::min(leaf, 14)], 0);
    free(marks);
    box b{};
    b.min_point = ref::pt(0, 0, 0);
    b.max_point = ref::pt(2, 2, 2);
    vec3 q{1, 3, -1}, far{}, near{};
    // The farthest point takes the more distant face on each axis, while the nearest point is q
    // clamped to the box. For q = (1, 3, -1) that gives (2, 0, 2) and (1, 2, 0), with squared
    // distances 19 and 2.
    box_farthest_point(&far, &q, &b);
    box_nearest_point(&near, &q, &b);
    EXPECT_EQ(far.x, 2.0);  // a tie goes to max
    EXPECT_EQ(far.y, 0.0);
    EXPECT_EQ(far.z, 2.0);
    EXPECT_EQ(near.x, 1.0);
    EXPECT_EQ(near.y, 2.0);
    EXPECT_EQ(near.z, 0.0);
    EXPECT_EQ(box_far_distance_sq(&q, &b), 1.0 + 9.0 + 9.0);
    EXPECT_EQ(box_near_distance_sq(&q, &b), 0.0 + 1.0 + 1.0);
    // Children of node i are at 2i + 1 and 2i + 2. Node 7 would need index 16, past the 15 nodes,
    // and gets 0, which can mean no child because the root is never one.
    EXPECT_EQ(tree_left_child(&sp.s.volume_tree, 0), 1);
    EXPECT_EQ(tree_right_child(&sp.s.volume_tree, 6), 14);
    EXPECT_EQ(tree_right_child(&sp.s.volume_tree, 7), 0);
}

TEST(VolumeTree, EmptyTreeAndShortCacheBuildAndPruneNothing)
{
    // Fewer than 32 points give no level (log of 0), an empty tree none to prune.
    volume_node node;
    // Filling the node with a known pattern lets the later memcmp detect a write to any of its
    // bytes.
    std::memset(&node, 0x5a, sizeof(node));
    volume_node before = node;
    volume_tree tree{&node, 1};
    point pts[20];
    for (int i = 0; i < 20; ++i)
        pts[i] = ref::pt(i, 0, 0);
    EXPECT_EQ(build_volume_tree(&tree, pts, 20), STATUS_OK);
    EXPECT_EQ(std::memcmp(&node, &before, sizeof(node)), 0);
    volume_tree empty{nullptr, 0};
    unsigned char mark = 0;
    point p = ref::pt(1, 2, 3);
    prune_volume_tree(&empty, &p, &mark);
    EXPECT_EQ(mark, 0);
}

TEST(VolumeTree, CopyOfFullSplineOutlivesItsSource)
{
    std::vector<bezier> segs = sample::wave(3);
    // The source is allocated by hand so that the test can free it before the copy is used.
    _pws* source = static_cast<_pws*>(calloc(1, sizeof(_pws)));
    kent_brockman(source);
    ASSERT_EQ(sample::build_full(source, segs), STATUS_OK);
    point p = ref::pt(1.2, 0.4, 0.1);
    // The expected values are taken from the source now, since it no longer exists when the copy
    // is queried.
    double t = groundskeeper_willie(source, &p);
    frame f0{};
    spline_frame_at(&f0, source, 0.37);
    Spline copy;
    ASSERT_EQ(copy_spline(&copy.s, source), STATUS_OK);
    // A pointer shared with the source would dangle after the free below, so each of these arrays
    // must be the copy's own.
    EXPECT_NE(copy.s.volume_tree.tree, source->volume_tree.tree);
    EXPECT_NE(copy.s.frame_cache, source->frame_cache);
    EXPECT_NE(copy.s.frame_data, source->frame_data);
    EXPECT_NE(copy.s.joint_frame_adjustments, source->joint_frame_adjustments);
    free_spline(source);
    free(source);
    EXPECT_EQ(groundskeeper_willie(&copy.s, &p), t);
    frame f1{};
    spline_frame_at(&f1, &copy.s, 0.37);
    // This compares three vectors as one block, so it depends on tangent being followed directly
    // by two more vec3 members in frame.
    EXPECT_EQ(std::memcmp(&f0.tangent, &f1.tangent, 3 * sizeof(vec3)), 0);
    EXPECT_EQ(copy.s.joint_frame_adjustments[0], 0.0);
    EXPECT_EQ(copy.s.frame_data[2].param, 1.0);
}

}  // namespace
